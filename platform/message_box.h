// A modal message box with one OK button, straight on X11. SDL's own box runs in a forked
// child that never shows its window once an OpenGL library has been loaded through SDL.
#pragma once

// Shows the box and waits for OK (Return, Escape, space, a click on OK or closing the box).
// `owner` is the X11 window it belongs to, 0 for none. False when no display can be opened.
bool ShowMessageBox(const char* caption, const char* message, unsigned long owner);
