// The X library is loaded when first needed instead of linked (see library_calls.h): the error
// box and the screen saver's host windows call it through `X`. A game that never fails never
// loads it, and a machine without it still starts the runtime (SDL finds its own way to a
// display or says why it cannot).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/library_calls.h"

#define ORVA_X11_CALLS(F) \
  F(XOpenDisplay) F(XCloseDisplay) F(XLoadQueryFont) F(XQueryFont) F(XGContextFromGC) \
  F(XTextWidth) F(XCreateSimpleWindow) F(XStoreName) F(XSetWMNormalHints) \
  F(XSetTransientForHint) F(XInternAtom) F(XSetWMProtocols) F(XSelectInput) F(XCreateGC) \
  F(XSetFont) F(XSetForeground) F(XMapRaised) F(XNextEvent) F(XSetInputFocus) F(XLookupKeysym) \
  F(XFreeGC) F(XDestroyWindow) F(XFreeFont) F(XFreeFontInfo) F(XClearWindow) F(XDrawString) \
  F(XDrawRectangle) F(XFlush) F(XSetErrorHandler) F(XGetWindowAttributes) F(XSync) F(XQueryExtension)

struct TX11Calls {
  ORVA_X11_CALLS(ORVA_LIBRARY_POINTER)
};
extern TX11Calls X;

// Loads the X library once; false when it cannot be loaded.
bool BindX11();
