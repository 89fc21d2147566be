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

namespace {

pthread_t MixThread;
bool MixThreadRunning = false;
std::atomic<uint8_t> StopFlag{0};
// The thread's fixed buffers: one block of the largest size.
int32_t MixBuffer[MaxBlockFrames * 2];
int16_t PcmBuffer[MaxBlockFrames * 2];

void* MixLoop(void*) {
  RaiseAudioThreadPriority();
  if (AudioOwnRandom) UseOwnRandomSequence(0x5EED0A0D);
  while (!StopFlag.load(std::memory_order_relaxed)) {
    AudioSleep(MixSleepMilliseconds);
    int32_t frames = FramesToQueue(QueuedAudioBytes());
    if (frames == 0) continue;
    std::memset(MixBuffer, 0, static_cast<size_t>(frames) * 8);
    {
      std::lock_guard<std::recursive_mutex> lock(SynthLock);
      MixFrames(MixBuffer, frames);
    }
    ConvertToPcm16(MixBuffer, PcmBuffer, frames * 2);
    // A failed queue (a lost device) just drops this block; the next pass tries again.
    QueueAudio(PcmBuffer, static_cast<uint32_t>(frames) * 4);
  }
  return nullptr;
}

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

  StopFlag.store(0, std::memory_order_relaxed);
  // A plain thread, so that a failure to start comes back as a code rather than an exception.
  int failure = pthread_create(&MixThread, nullptr, MixLoop, nullptr);
  if (failure != 0) FatalErrorF("could not start the audio mixing thread (%s)", std::strerror(failure));
  MixThreadRunning = true;
  return true;
}

void StopAudio() {
  if (MixThreadRunning) {
    StopFlag.store(1, std::memory_order_relaxed);
    pthread_join(MixThread, nullptr);
    MixThreadRunning = false;
  }
  CloseAudioDevice();
}
