// The desktop's screen-saver hosts on X11: a preview drawn into a window another program owns
// (a settings dialog, a desktop's screen-saver framework, the root window). SDL draws into it;
// what SDL does not pass on about such a window is asked of X11 here.
#pragma once
#include <cstdint>

#include <X11/Xlib.h>

// Whether the window exists on the default display. SDL treats a bad window id as a fatal X11
// error of its own; asking first gives a clear message.
bool HostWindowExists(uint64_t id);
// The default display's root window; false when there is no display.
bool RootWindowId(uint64_t* id);
// Asks X11, on SDL's own connection, for the host's destruction (and, with `input`, its keys,
// mouse moves and focus changes, which SDL does not listen to on a window it did not make);
// errors about the host window once it is gone are taken as its loss.
void WatchHostWindow(Display* display, uint64_t host, bool input);
// Whether an X11 event reports the host's destruction.
bool IsHostDestroyed(const XEvent& event, uint64_t host);
// Whether the watched host was lost through an error (a frame on its way to the vanished
// window); taking it clears it.
bool TakeHostWindowLost();
