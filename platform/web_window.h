// What the browser's window layer offers beyond window.h: the page's frame loop cannot return
// to its caller the way a desktop message loop does, so its end, the sound pump and the page's
// messages are hooks. Only built by the web runtime.
#pragma once
#include <cstdint>

#include "platform/audio_device.h"  // TAudioPump

// Called once when the frame loop has ended (the game quit or its step answered false); the
// stack of the code that started the loop is gone by then.
void SetLoopEndHandler(void (*handler)(void* context), void* context);

// The sound layer's pump: tops the output up (frames < 0), or mixes exactly `frames` frames
// (a fixed-step run, so that the samples follow the game frames as an offline render does).
// Called before every frame and from a timer while the page is visible.
void SetAudioPump(TAudioPump pump);
void PumpAudio(int32_t frames);
// In a fixed-step run the frame driver alone pumps, with exact counts; the top-ups stop.
void SetFixedAudioSteps(bool on);

// Sets the page's status line (empty hides it).
void ShowPageStatus(const char* text);
