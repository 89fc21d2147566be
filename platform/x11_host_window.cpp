#include "platform/x11_host_window.h"

#include "platform/system.h"
#include "platform/x11_calls.h"

namespace {
// The host of a preview may destroy its window at any time. The window layer asks X11 for
// DestroyNotify on it, which SDL passes on only as a raw system event. A frame already on its
// way to the vanished window makes X11 report an error instead; that error means the same.
uint64_t Watched = 0;
bool HostGone = false;
XErrorHandler PreviousXErrorHandler = nullptr;

int GlxBadDrawable = -1;

int HostXErrorHandler(Display* display, XErrorEvent* error) {
  bool missing = error->error_code == BadWindow || error->error_code == BadDrawable ||
                 error->error_code == GlxBadDrawable;
  if (Watched && missing && (HostGone || error->resourceid == static_cast<XID>(Watched))) {
    HostGone = true;
    return 0;
  }
  return PreviousXErrorHandler ? PreviousXErrorHandler(display, error) : 0;
}

bool XRequestFailed = false;
int RecordXError(Display*, XErrorEvent*) {
  XRequestFailed = true;
  return 0;
}
}  // namespace

bool HostWindowExists(uint64_t id) {
  if (!BindX11()) FatalError("The X library could not be loaded (Debian package libx11-6)");
  Display* display = X.XOpenDisplay(nullptr);
  if (!display) return false;
  XRequestFailed = false;
  XErrorHandler previous = X.XSetErrorHandler(RecordXError);
  XWindowAttributes attributes;
  bool exists = X.XGetWindowAttributes(display, static_cast<Window>(id), &attributes) != 0;
  X.XSync(display, False);
  X.XSetErrorHandler(previous);
  X.XCloseDisplay(display);
  return exists && !XRequestFailed;
}

bool RootWindowId(uint64_t* id) {
  Display* display = BindX11() ? X.XOpenDisplay(nullptr) : nullptr;
  if (!display) return false;
  *id = static_cast<uint64_t>(DefaultRootWindow(display));
  X.XCloseDisplay(display);
  return true;
}

void WatchHostWindow(Display* display, uint64_t host, bool input) {
  if (!BindX11()) return;
  Watched = host;
  int opcode, firstEvent, firstError;
  if (X.XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError)) GlxBadDrawable = firstError + 2;
  // Keys (for Escape) and mouse moves come to a preview like to any window; buttons are left to
  // the host, which may own them. A desktop's screen-saver host (often the root window) keeps
  // its input to itself: only its going away is watched.
  long wanted = input ? StructureNotifyMask | KeyPressMask | KeyReleaseMask | PointerMotionMask | FocusChangeMask |
                            EnterWindowMask | LeaveWindowMask
                      : StructureNotifyMask;
  XWindowAttributes attributes;
  if (X.XGetWindowAttributes(display, static_cast<Window>(host), &attributes))
    X.XSelectInput(display, static_cast<Window>(host), attributes.your_event_mask | wanted);
  PreviousXErrorHandler = X.XSetErrorHandler(HostXErrorHandler);
  X.XSync(display, False);
}

bool IsHostDestroyed(const XEvent& event, uint64_t host) {
  return event.type == DestroyNotify && event.xdestroywindow.window == static_cast<Window>(host);
}

bool TakeHostWindowLost() {
  bool gone = HostGone;
  HostGone = false;
  return gone;
}
