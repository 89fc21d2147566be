// What the desktop's SDL window layer offers beyond window.h, for its own files and tests.
#pragma once
#include <cstdint>

// Virtual-key number of an SDL key code, 0 when the key has none.
uint8_t VirtualKeyOf(int32_t sdlKeycode);
