// Game controllers on Windows through XInput, loaded at run time (xinput1_4.dll, else
// xinput1_3.dll, else xinput9_1_0.dll; none: no gamepads, games run without). They press the keys
// the desktop's gamepads press: the d-pad and the left stick the arrows, A Space, B and Start
// Return, Back Escape.
#pragma once
#include <deque>

#include "platform/window.h"

// Reads the controllers (at most every 8 ms; absent ones once a second) and queues key
// messages for what changed.
void PollGamepads(std::deque<TWindowMessage>* queue);
