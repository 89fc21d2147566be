#include "platform/audio_device.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/sdl_calls.h"
#include "platform/system.h"

namespace {

bool SubsystemStarted = false;
SDL_AudioDeviceID Device = 0;

// SDL's own messages are at most 1024 bytes.
char LastError[1280];

bool AudioFailed(const char* what) {
  const char* reason = Sdl.SDL_GetError();
  if (reason && reason[0])
    std::snprintf(LastError, sizeof LastError, "%s: %s", what, reason);
  else
    std::snprintf(LastError, sizeof LastError, "%s", what);
  CloseAudioDevice();
  return false;
}

// Sound libraries print their own lines while SDL tries one driver after another (ALSA's "cannot
// find card '0'", a sound server that is not running...). While the device opens, standard error
// goes to a memory file: on success what was printed is passed on, on failure it is dropped and
// the one line of the caller says why. Nothing else prints during start-up at that point.
class TQuietStderr {
 public:
  TQuietStderr() {
    std::fflush(stderr);
    Saved = dup(STDERR_FILENO);
    Capture = memfd_create("orva-audio-messages", MFD_CLOEXEC);
    if (Saved < 0 || Capture < 0 || dup2(Capture, STDERR_FILENO) < 0) Restore(false);
  }
  ~TQuietStderr() { Restore(false); }
  // Puts standard error back; with `passOn`, writes what was printed meanwhile to it.
  void Restore(bool passOn) {
    if (Saved >= 0) {
      std::fflush(stderr);
      dup2(Saved, STDERR_FILENO);
      close(Saved);
      Saved = -1;
      if (passOn && Capture >= 0 && lseek(Capture, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(Capture, buffer, sizeof buffer)) > 0)
          if (write(STDERR_FILENO, buffer, static_cast<size_t>(n)) != n) break;
      }
    }
    if (Capture >= 0) close(Capture);
    Capture = -1;
  }

 private:
  int Saved = -1;
  int Capture = -1;
};

bool OpenDevice(int32_t rate) {
  BindSdl();
  if (Sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AudioFailed("no audio driver");
  SubsystemStarted = true;

  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof want);
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 512;
  want.callback = nullptr;  // queue mode: the mixing thread pushes blocks
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware wants behind the queue.
  Device = Sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Device == 0) return AudioFailed("the output cannot be opened");
  if (have.freq != rate || have.format != AUDIO_S16LSB || have.channels != 2)
    return AudioFailed("the output refuses 22,050 Hz 16-bit stereo");
  Sdl.SDL_PauseAudioDevice(Device, 0);
  return true;
}

}  // namespace

const char* AudioDeviceError() { return LastError; }

bool OpenAudioDevice(int32_t rate) {
  LastError[0] = 0;
  TQuietStderr quiet;
  bool opened = OpenDevice(rate);
  quiet.Restore(opened);
  return opened;
}

void CloseAudioDevice() {
  if (Device != 0) {
    Sdl.SDL_PauseAudioDevice(Device, 1);
    Sdl.SDL_CloseAudioDevice(Device);
    Device = 0;
  }
  if (SubsystemStarted) {
    Sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SubsystemStarted = false;
  }
}

uint32_t QueuedAudioBytes() { return Sdl.SDL_GetQueuedAudioSize(Device); }

void QueueAudio(const void* samples, uint32_t bytes) { Sdl.SDL_QueueAudio(Device, samples, bytes); }

// ---- the feed: a plain thread of our own that tops the queue up every few milliseconds

namespace {
constexpr uint32_t FeedSleepMilliseconds = 6;

pthread_t FeedThread;
bool FeedRunning = false;
std::atomic<uint8_t> StopFlag{0};
TAudioPump Pump = nullptr;
void (*OnFeedStart)() = nullptr;

void* FeedLoop(void*) {
  Sdl.SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  if (OnFeedStart) OnFeedStart();
  while (!StopFlag.load(std::memory_order_relaxed)) {
    Sdl.SDL_Delay(FeedSleepMilliseconds);
    Pump(-1);
  }
  return nullptr;
}
}  // namespace

void StartAudioFeed(TAudioPump pump, void (*onStart)()) {
  Pump = pump;
  OnFeedStart = onStart;
  StopFlag.store(0, std::memory_order_relaxed);
  // A plain thread, so that a failure to start comes back as a code rather than an exception.
  int failure = pthread_create(&FeedThread, nullptr, FeedLoop, nullptr);
  if (failure != 0) FatalErrorF("could not start the audio mixing thread (%s)", std::strerror(failure));
  FeedRunning = true;
}

void StopAudioFeed() {
  if (!FeedRunning) return;
  StopFlag.store(1, std::memory_order_relaxed);
  pthread_join(FeedThread, nullptr);
  FeedRunning = false;
}
