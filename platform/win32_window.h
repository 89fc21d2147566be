// What the Win32 window layer offers its own back end beyond window.h.
#pragma once
#include <windows.h>

// The main window, or null before it opens (the sound device's cooperative level needs it).
HWND MainWindowHandle();
