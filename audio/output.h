// Audio output: the platform's sound device in queue mode (22,050 Hz, signed 16-bit stereo), kept
// topped up by the platform's feed (a mixing thread of its own on the desktop), which runs the
// synthesizer under SynthLock.
#pragma once
#include <cstdint>

constexpr int32_t OutputQueueBytes = 4408;   // what the thread keeps queued: 1,102 frames, 50 ms
constexpr int32_t MinBlockFrames = 22;
constexpr int32_t MaxBlockFrames = 1102;

// Opens the device and starts the mixing thread. Without a usable sound device it prints
// "no audio device: running silent (reason)" on standard error and answers false: the game then
// runs as if silent. A thread that cannot be started is fatal.
bool StartAudio();
// Ends the thread and closes what StartAudio opened; only what exists is released.
void StopAudio();
// The feed runs.
bool AudioRunning();
// When set before StartAudio, the mixing thread draws its random numbers (noise, random LFOs)
// from a sequence of its own, so that the game's sequence depends on the game alone: recorded
// runs and their replays need that. Otherwise both share the one sequence.
extern bool AudioOwnRandom;

// Frames the thread mixes on a pass that finds `queuedBytes` still queued: enough to bring the
// queue back to OutputQueueBytes, or 0 when that is fewer than MinBlockFrames.
int32_t FramesToQueue(uint32_t queuedBytes);
// Mix values to 16-bit samples: divided by 256 toward zero, then clipped.
void ConvertToPcm16(const int32_t* mix, int16_t* out, int32_t valueCount);
