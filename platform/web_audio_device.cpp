// The sound device in the browser: an AudioContext at the output rate, fed 16-bit stereo blocks
// that are scheduled back to back. What is still queued is the schedule's lead over the
// context's clock. A browser starts the context only after a click or a key press; until then
// the page asks for one, and the schedule stays where it is.
#include <emscripten.h>

#include <cstdio>

#include "platform/audio_device.h"

namespace {
char LastError[256];
bool Open = false;
}  // namespace

// Module.orvaCapture, when the page sets it to an array, receives a copy of every block queued
// (the browser tests compare them with an offline render).
EM_JS(int, OrvaAudioOpen, (int rate), {
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return 0;
  try {
    var audio = new Context({sampleRate: rate});
  } catch (e) {
    return 0;
  }
  Module['orvaAudio'] = {context: audio, end: 0, rate: rate};
  var start = function() {
    audio.resume();
    if (Module['orvaSoundStarted']) Module['orvaSoundStarted']();
  };
  if (audio.state == 'running') start();
  else {
    if (Module['orvaNeedGesture']) Module['orvaNeedGesture']();
    var once = function() {
      window.removeEventListener('keydown', once, true);
      window.removeEventListener('mousedown', once, true);
      start();
    };
    window.addEventListener('keydown', once, true);
    window.addEventListener('mousedown', once, true);
  }
  return 1;
});

EM_JS(void, OrvaAudioClose, (), {
  var a = Module['orvaAudio'];
  if (a) a.context.close();
  Module['orvaAudio'] = null;
});

EM_JS(int, OrvaAudioQueued, (), {
  var a = Module['orvaAudio'];
  if (!a) return 0;
  var lead = a.end - a.context.currentTime;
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

// The web build mixes on the page's one thread, between frames: there is nothing to sleep.
void AudioSleep(int32_t) {}
void RaiseAudioThreadPriority() {}
