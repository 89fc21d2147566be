// The sound device: one output in queue mode, signed 16-bit little-endian stereo. The mixing
// thread of the audio layer keeps it topped up; how much is still queued stands in for a play
// cursor. Every failure to open is fatal, with the system's reason appended.
#pragma once
#include <cstdint>

// Opens and starts the default output at `rate` frames per second.
void OpenAudioDevice(int32_t rate);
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
