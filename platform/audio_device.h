// The sound device: one output in queue mode, signed 16-bit little-endian stereo. The mixing
// thread of the audio layer keeps it topped up; how much is still queued stands in for a play
// cursor. A machine without a sound device is common (servers, containers, remote sessions), so
// a failure to open is answered, with the system's reason, rather than fatal.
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
// Sleeps the calling thread.
void AudioSleep(int32_t milliseconds);
// Asks for above-normal priority for the calling thread; running without it is fine.
void RaiseAudioThreadPriority();
