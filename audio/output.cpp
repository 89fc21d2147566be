#include "audio/output.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/synth.h"
#include "math/random.h"
#include "platform/audio_device.h"
#include "platform/system.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_window.h"
#endif

namespace {

pthread_t MixThread;
bool MixThreadRunning = false;
std::atomic<uint8_t> StopFlag{0};
// The thread's fixed buffers: one block of the largest size.
int32_t MixBuffer[MaxBlockFrames * 2];
int16_t PcmBuffer[MaxBlockFrames * 2];

void MixBlock(int32_t frames) {
  std::memset(MixBuffer, 0, static_cast<size_t>(frames) * 8);
  {
    std::lock_guard<std::recursive_mutex> lock(SynthLock);
    MixFrames(MixBuffer, frames);
  }
  ConvertToPcm16(MixBuffer, PcmBuffer, frames * 2);
  // A failed queue (a lost device) just drops this block; the next pass tries again.
  QueueAudio(PcmBuffer, static_cast<uint32_t>(frames) * 4);
}

void* MixLoop(void*) {
  RaiseAudioThreadPriority();
  if (AudioOwnRandom) UseOwnRandomSequence(0x5EED0A0D);
  while (!StopFlag.load(std::memory_order_relaxed)) {
    AudioSleep(MixSleepMilliseconds);
    int32_t frames = FramesToQueue(QueuedAudioBytes());
    if (frames == 0) continue;
    MixBlock(frames);
  }
  return nullptr;
}

#ifdef __EMSCRIPTEN__
// The page has one thread: the window layer calls this between frames instead. A fixed-step run
// asks for exactly the frames of one game frame, as the offline render mixes them.
void MixPump(int32_t frames) {
  if (frames < 0) {
    // Bounded, so that a device that takes nothing cannot hold the page.
    for (int pass = 0; pass < 16 && (frames = FramesToQueue(QueuedAudioBytes())) > 0; ++pass) MixBlock(frames);
    return;
  }
  while (frames > 0) {
    int32_t block = frames < MaxBlockFrames ? frames : MaxBlockFrames;
    MixBlock(block);
    frames -= block;
  }
}
#endif

}  // namespace

int32_t FramesToQueue(uint32_t queuedBytes) {
  if (queuedBytes >= static_cast<uint32_t>(OutputQueueBytes)) return 0;
  int32_t frames = (OutputQueueBytes - static_cast<int32_t>(queuedBytes)) / 4;
  if (frames < MinBlockFrames) return 0;
  return frames > MaxBlockFrames ? MaxBlockFrames : frames;
}

void ConvertToPcm16(const int32_t* mix, int16_t* out, int32_t valueCount) {
  for (int32_t i = 0; i < valueCount; ++i) {
    int32_t w = mix[i] / 256;
    if (w > 32767) w = 32767;
    if (w < -32768) w = -32768;
    out[i] = static_cast<int16_t>(w);
  }
}

bool AudioRunning() { return MixThreadRunning; }

bool AudioOwnRandom = false;

bool StartAudio() {
  if (!OpenAudioDevice(OutputRate)) {
    std::fprintf(stderr, "no audio device: running silent (%s)\n", AudioDeviceError());
    std::fflush(stderr);
    return false;
  }

#ifdef __EMSCRIPTEN__
  SetAudioPump(MixPump);
  MixThreadRunning = true;
  return true;
#endif
  StopFlag.store(0, std::memory_order_relaxed);
  // A plain thread, so that a failure to start comes back as a code rather than an exception.
  int failure = pthread_create(&MixThread, nullptr, MixLoop, nullptr);
  if (failure != 0) FatalErrorF("could not start the audio mixing thread (%s)", std::strerror(failure));
  MixThreadRunning = true;
  return true;
}

void StopAudio() {
#ifdef __EMSCRIPTEN__
  SetAudioPump(nullptr);
  MixThreadRunning = false;
#endif
  if (MixThreadRunning) {
    StopFlag.store(1, std::memory_order_relaxed);
    pthread_join(MixThread, nullptr);
    MixThreadRunning = false;
  }
  CloseAudioDevice();
}
