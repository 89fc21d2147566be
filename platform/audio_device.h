// The sound device: one output in queue mode, signed 16-bit little-endian stereo. The feed
// below keeps it topped up through the audio layer's pump; how much is still queued stands in
// for a play cursor. A machine without a sound device is common (servers, containers, remote
// sessions), so a failure to open is answered, with the system's reason, rather than fatal.
#pragma once
#include <cstdint>

// Opens and starts the default output at `rate` frames per second. On failure nothing stays
// open and AudioDeviceError names the reason.
bool OpenAudioDevice(int32_t rate);
const char* AudioDeviceError();
// Stops and closes what OpenAudioDevice opened; only what exists is released.
void CloseAudioDevice();
// Bytes queued and not yet played.
uint32_t QueuedAudioBytes();
// Appends `bytes` bytes of samples to the queue. A failure (a lost device) drops them.
void QueueAudio(const void* samples, uint32_t bytes);

// Keeps the queue fed by calling `pump` on the back end's own schedule: from a thread of its own
// every few milliseconds (run at raised priority where the system allows; `onStart` first runs
// there), or between frames where there are no threads (the page). `pump` with -1 tops the queue
// up; with a count it mixes exactly that many frames (the page's fixed-step runs). A feed that
// cannot be started is fatal.
using TAudioPump = void (*)(int32_t frames);
void StartAudioFeed(TAudioPump pump, void (*onStart)());
// Ends the feed; `pump` is not called once this answers.
void StopAudioFeed();
