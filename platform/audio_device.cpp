/*
 * Opens one SDL audio output in queue mode and reports a failure as text rather than aborting.
 * OpenAudioDevice starts the audio subsystem, asks for a fixed sample format and stereo, checks
 * that the device took them unchanged, and unpauses it. A failure at any step stores SDL's reason
 * in LastError and calls CloseAudioDevice. That function undoes only the steps that succeeded,
 * which SubsystemStarted and Device track.
 */
#include "platform/audio_device.h"

#include <SDL.h>

#include <cstdio>

namespace {

bool SubsystemStarted = false;
SDL_AudioDeviceID Device = 0;

// SDL's own messages are at most 1024 bytes.
char LastError[1280];

bool AudioFailed(const char* what) {
  const char* reason = SDL_GetError();
  if (reason && reason[0])
    std::snprintf(LastError, sizeof LastError, "%s: %s", what, reason);
  else
    std::snprintf(LastError, sizeof LastError, "%s", what);
  CloseAudioDevice();
  return false;
}

}  // namespace

const char* AudioDeviceError() { return LastError; }

bool OpenAudioDevice(int32_t rate) {
  // Cleared so that after a successful open AudioDeviceError gives an empty text.
  LastError[0] = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AudioFailed("no audio driver");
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
  if (Device == 0) return AudioFailed("the output cannot be opened");
  if (have.freq != rate || have.format != AUDIO_S16LSB || have.channels != 2)
    return AudioFailed("the output refuses 22,050 Hz 16-bit stereo");
  // SDL opens devices paused, and unpausing starts playback of whatever is queued.
  SDL_PauseAudioDevice(Device, 0);
  return true;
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
