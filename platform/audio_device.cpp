#include "platform/audio_device.h"

#include <SDL.h>

#include "platform/system.h"

namespace {

bool SubsystemStarted = false;
SDL_AudioDeviceID Device = 0;

[[noreturn]] void AudioFailed(const char* message) { FatalErrorF("%s (%s)", message, SDL_GetError()); }

}  // namespace

void OpenAudioDevice(int32_t rate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) AudioFailed("coult not load dsound.dll");
  SubsystemStarted = true;

  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 512;
  want.callback = nullptr;  // queue mode: the mixing thread pushes blocks
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware wants behind the queue.
  Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Device == 0) AudioFailed("dsound failed");
  if (have.freq != rate || have.format != AUDIO_S16LSB || have.channels != 2)
    AudioFailed("setprimary format failed");
  SDL_PauseAudioDevice(Device, 0);
}

void CloseAudioDevice() {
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

uint32_t QueuedAudioBytes() { return SDL_GetQueuedAudioSize(Device); }

void QueueAudio(const void* samples, uint32_t bytes) { SDL_QueueAudio(Device, samples, bytes); }

void AudioSleep(int32_t milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds)); }

void RaiseAudioThreadPriority() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); }
