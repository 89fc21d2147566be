// The sound device in the browser: an AudioContext at the output rate, fed 16-bit stereo blocks
// that are scheduled back to back. What is still queued is the schedule's lead over the
// context's clock. A browser starts a context only after a click or a key press, and warns
// about one made before: until the page has had one, no context exists, the page asks for a
// gesture, and the blocks mixed so far wait (as many as a started schedule would hold), to be
// played from their start when the sound begins.
#include <emscripten.h>

#include <cstdio>

#include "platform/audio_device.h"
#include "platform/web_window.h"

namespace {
char LastError[256];
bool Open = false;
}  // namespace

// Module.orvaCapture, when the page sets it to an array, receives a copy of every block queued
// (the browser tests compare them with an offline render). Module.orvaAudioContext, when the
// page sets it, lends the page's own context: orvaAudioContext(false) answers it or null if
// there is none yet, orvaAudioContext(true) makes it if needed. A page that starts one game
// after another (the playground) so keeps one context, already running after its first gesture;
// the game never closes a lent context nor leaves a listener on it.
EM_JS(int, OrvaAudioOpen, (int rate), {
  var Context = window.AudioContext || window.webkitAudioContext;
  var lend = Module['orvaAudioContext'];
  if (!Context && !lend) return 0;
  var a = {context: null, end: 0, rate: rate, waiting: [], waitingFrames: 0, lent: !!lend};
  a.play = function(pcm) {
    var frames = pcm.length / 2;
    var buffer = a.context.createBuffer(2, frames, a.rate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (var i = 0; i < frames; i++) {
      left[i] = pcm[2 * i] / 32768;
      right[i] = pcm[2 * i + 1] / 32768;
    }
    var source = a.context.createBufferSource();
    source.buffer = buffer;
    source.connect(a.context.destination);
    var now = a.context.currentTime;
    // A schedule that fell behind the clock (the tab slept, the context was suspended) starts
    // again at the clock.
    if (a.end < now) a.end = now;
    source.start(a.end);
    a.end += frames / a.rate;
  };
  // navigator.userActivation says whether the page has had its gesture; a browser without it
  // gets its context at once, as before that existed.
  var activation = navigator.userActivation;
  var mayStart = function() {
    var lent = lend && lend(false);
    if (lent && lent.state == 'running') return true;
    return !activation || activation.isActive || activation.hasBeenActive;
  };
  var started = false;
  var stopListening = function() {
    window.removeEventListener('keydown', gesture, true);
    window.removeEventListener('mousedown', gesture, true);
  };
  var running = function() {
    if (started || !a.context || a.context.state != 'running') return;
    started = true;
    stopListening();
    if (Module['orvaSoundStarted']) Module['orvaSoundStarted']();
  };
  // False when the browser refuses the context.
  var begin = function() {
    if (!a.context) {
      try {
        a.context = lend ? lend(true) : new Context({sampleRate: rate});
      } catch (e) {
        return false;
      }
      if (!a.context) return false;
      if (!lend) a.context.onstatechange = running;
      a.waiting.forEach(a.play);
      a.waiting = [];
      a.waitingFrames = 0;
    }
    running();
    if (!started) a.context.resume().then(running, function() {});
    return true;
  };
  var gesture = function() {
    if (!mayStart() || begin()) return;
    stopListening();
    Module['orvaAudio'] = null;
    err('no audio device: running silent (this browser offers no Web Audio at ' + rate + ' Hz)');
    if (Module['orvaSoundStarted']) Module['orvaSoundStarted']();
  };
  if (mayStart() && !begin()) return 0;
  Module['orvaAudio'] = a;
  if (!started) {
    if (Module['orvaNeedGesture']) Module['orvaNeedGesture']();
    window.addEventListener('keydown', gesture, true);
    window.addEventListener('mousedown', gesture, true);
  }
  return 1;
});

EM_JS(void, OrvaAudioClose, (), {
  var a = Module['orvaAudio'];
  if (a && a.context && !a.lent) a.context.close();
  Module['orvaAudio'] = null;
});

EM_JS(int, OrvaAudioQueued, (), {
  var a = Module['orvaAudio'];
  if (!a) return 0;
  var lead = a.context ? a.end - a.context.currentTime : a.waitingFrames / a.rate;
  // The page's main thread can stall for a frame or two (a slow frame, a collection): the
  // schedule keeps this much beyond what the mixer asks for, unreported.
  lead -= 0.1;
  return lead > 0 ? Math.floor(lead * a.rate) * 4 : 0;
});

EM_JS(void, OrvaAudioQueue, (const short* samples, int frames), {
  var a = Module['orvaAudio'];
  if (!a || frames <= 0) return;
  var pcm = HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2);
  if (Module['orvaCapture']) Module['orvaCapture'].push(Int16Array.from(pcm));
  if (a.context) return a.play(pcm);
  a.waiting.push(Int16Array.from(pcm));
  a.waitingFrames += frames;
  // A fixed-step run mixes whether or not anything plays: what waits is held to two seconds.
  while (a.waitingFrames > 2 * a.rate) a.waitingFrames -= a.waiting.shift().length / 2;
});

bool OpenAudioDevice(int32_t rate) {
  LastError[0] = 0;
  if (!OrvaAudioOpen(rate)) {
    std::snprintf(LastError, sizeof LastError, "this browser offers no Web Audio at %d Hz", rate);
    return false;
  }
  Open = true;
  return true;
}

const char* AudioDeviceError() { return LastError; }

void CloseAudioDevice() {
  if (Open) OrvaAudioClose();
  Open = false;
}

uint32_t QueuedAudioBytes() { return Open ? static_cast<uint32_t>(OrvaAudioQueued()) : 0; }

void QueueAudio(const void* samples, uint32_t bytes) {
  if (Open) OrvaAudioQueue(static_cast<const short*>(samples), static_cast<int>(bytes / 4));
}

// The page has one thread: the window layer pumps between frames and from a timer instead.
void StartAudioFeed(TAudioPump pump, void (*onStart)()) {
  if (onStart) onStart();
  SetAudioPump(pump);
}

void StopAudioFeed() { SetAudioPump(nullptr); }
