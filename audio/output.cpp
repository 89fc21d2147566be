#include "audio/output.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/synth.h"
#include "platform/system.h"

namespace {

bool SubsystemStarted = false;
SDL_AudioDeviceID Device = 0;
std::thread* MixThread = nullptr;
std::atomic<uint8_t> StopFlag{0};
// The thread's fixed buffers: one block of the largest size.
int32_t MixBuffer[MaxBlockFrames * 2];
int16_t PcmBuffer[MaxBlockFrames * 2];

void MixLoop() {
  // Above-normal priority where the system allows it; running without it is fine.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  while (!StopFlag.load(std::memory_order_relaxed)) {
    SDL_Delay(MixSleepMilliseconds);
    int32_t frames = FramesToQueue(SDL_GetQueuedAudioSize(Device));
    if (frames == 0) continue;
    std::memset(MixBuffer, 0, static_cast<size_t>(frames) * 8);
    {
      std::lock_guard<std::recursive_mutex> lock(SynthLock);
      MixFrames(MixBuffer, frames);
    }
    ConvertToPcm16(MixBuffer, PcmBuffer, frames * 2);
    // A failed queue (a lost device) just drops this block; the next pass tries again.
    SDL_QueueAudio(Device, PcmBuffer, static_cast<Uint32>(frames) * 4);
  }
}

[[noreturn]] void AudioFailed(const char* message) { FatalErrorF("%s (%s)", message, SDL_GetError()); }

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

bool AudioRunning() { return MixThread != nullptr; }

void StartAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) AudioFailed("coult not load dsound.dll");
  SubsystemStarted = true;

  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = OutputRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 512;
  want.callback = nullptr;  // queue mode: the mixing thread pushes blocks
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware wants behind the queue.
  Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Device == 0) AudioFailed("dsound failed");
  if (have.freq != OutputRate || have.format != AUDIO_S16LSB || have.channels != 2)
    AudioFailed("setprimary format failed");

  SDL_PauseAudioDevice(Device, 0);

  StopFlag.store(0, std::memory_order_relaxed);
  try {
    MixThread = new std::thread(MixLoop);
  } catch (const std::system_error& error) {
    FatalErrorF("could not start the audio mixing thread (%s)", error.what());
  }
}

void StopAudio() {
  if (MixThread) {
    StopFlag.store(1, std::memory_order_relaxed);
    MixThread->join();
    delete MixThread;
    MixThread = nullptr;
  }
  if (Device != 0) {
    SDL_PauseAudioDevice(Device, 1);
    SDL_CloseAudioDevice(Device);
    Device = 0;
  }
  if (SubsystemStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SubsystemStarted = false;
  }
}
