// What the window back ends share beneath the window procedure: the mouse position packed into
// a message, and the quit message posted by an event that is not a window message.
#pragma once
#include <cstdint>

uint32_t PackMousePoint(int32_t x, int32_t y);
void PostQuit();
