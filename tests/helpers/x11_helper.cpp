// Stands in for the desktop around the programs in end-to-end tests.
//   host <seconds>   makes a window (as a screen saver dialog does for its preview), prints its
//                    id in decimal, keeps it for the given time, then destroys it
//   close <id>       asks a window to close, as a window manager's close button does
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int Host(Display* display, double seconds) {
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 320, 240, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("%lu\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  usleep(static_cast<useconds_t>(seconds * 1e6));
  XDestroyWindow(display, window);
  XSync(display, False);
  usleep(500000);
  return 0;
}

int Close(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11_helper host <seconds> | close <window-id>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_helper: no display\n");
    return 2;
  }
  int status = 2;
  if (std::strcmp(argv[1], "host") == 0) status = Host(display, std::atof(argv[2]));
  if (std::strcmp(argv[1], "close") == 0) status = Close(display, std::strtoul(argv[2], nullptr, 0));
  XCloseDisplay(display);
  return status;
}
