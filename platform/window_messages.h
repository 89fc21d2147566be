// What the window back ends share beneath the window procedure: the mouse position packed into
// a message, and the quit message posted by an event that is not a window message.
#pragma once
#include <cstdint>

#include "platform/window.h"

uint32_t PackMousePoint(int32_t x, int32_t y);
void PostQuit();
// The point held inside the frame (ScreenWidth x ScreenHeight).
TMousePoint ClampToFrame(TMousePoint p);
