#include "audio/output.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/synth.h"
#include "math/random.h"
#include "platform/audio_device.h"

namespace {

bool Running = false;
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

void UseOwnSequenceWhenAsked() {
  if (AudioOwnRandom) UseOwnRandomSequence(0x5EED0A0D);
}

// What the platform's feed calls: a top-up (frames < 0), or exactly the frames of one game frame
// in a fixed-step run, as the offline render mixes them.
void MixPump(int32_t frames) {
  if (frames < 0) {
    // Bounded, so that a device that takes nothing cannot hold the caller.
    for (int pass = 0; pass < 16 && (frames = FramesToQueue(QueuedAudioBytes())) > 0; ++pass) MixBlock(frames);
    return;
  }
  while (frames > 0) {
    int32_t block = frames < MaxBlockFrames ? frames : MaxBlockFrames;
    MixBlock(block);
    frames -= block;
  }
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

bool AudioRunning() { return Running; }

bool AudioOwnRandom = false;

bool StartAudio() {
  if (!OpenAudioDevice(OutputRate)) {
    std::fprintf(stderr, "no audio device: running silent (%s)\n", AudioDeviceError());
    std::fflush(stderr);
    return false;
  }
  StartAudioFeed(MixPump, UseOwnSequenceWhenAsked);
  Running = true;
  return true;
}

void StopAudio() {
  if (Running) StopAudioFeed();
  Running = false;
  CloseAudioDevice();
}
