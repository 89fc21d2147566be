// The message box straight on X11. SDL's own box runs in a forked child that never shows its
// window once an OpenGL library has been loaded through SDL.
#include "platform/message_box.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/x11_calls.h"

namespace {
// Space in pixels around the text and the button on every side.
constexpr int Margin = 16;
constexpr int ButtonWidth = 72;
// Lines longer than this many characters are broken at any character, not only at spaces.
constexpr size_t WrapColumn = 80;

// A line is a stretch of the message, which outlives the box.
struct TLine {
  const char* Text;
  int Length;
};

// Splits at each newline and after every 80 characters: an 85-character line gives lines of 80 and
// 5, and a trailing newline leaves a last empty line.
std::vector<TLine> WrapLines(const char* message) {
  std::vector<TLine> lines;
  TLine line{message, 0};
  for (const char* p = message; *p; ++p) {
    if (*p == '\n' || static_cast<size_t>(line.Length) >= WrapColumn) {
      lines.push_back(line);
      // A newline is dropped, while a wrap keeps the current character as the first of the next
      // line.
      line = {*p == '\n' ? p + 1 : p, 0};
      if (*p == '\n') continue;
    }
    ++line.Length;
  }
  lines.push_back(line);
  return lines;
}

// What Draw needs, laid out once by ShowMessageBox before the window is mapped.
struct TBox {
  Display* Dpy;
  Window Win;
  GC Gc;
  XFontStruct* Font;
  std::vector<TLine> Lines;
  int Width, Height;
  int ButtonX, ButtonY, ButtonHeight;
};

// Repaints the whole box: line i has its baseline at Margin plus the ascent plus i line heights,
// and OK is centred in its button.
void Draw(const TBox& box) {
  X.XClearWindow(box.Dpy, box.Win);
  int lineHeight = box.Font->ascent + box.Font->descent;
  for (size_t i = 0; i < box.Lines.size(); ++i)
    X.XDrawString(box.Dpy, box.Win, box.Gc, Margin, Margin + box.Font->ascent + static_cast<int>(i) * lineHeight,
                box.Lines[i].Text, box.Lines[i].Length);
  X.XDrawRectangle(box.Dpy, box.Win, box.Gc, box.ButtonX, box.ButtonY, ButtonWidth, box.ButtonHeight);
  int textWidth = X.XTextWidth(box.Font, "OK", 2);
  X.XDrawString(box.Dpy, box.Win, box.Gc, box.ButtonX + (ButtonWidth - textWidth) / 2,
              box.ButtonY + (box.ButtonHeight + box.Font->ascent - box.Font->descent) / 2, "OK", 2);
  X.XFlush(box.Dpy);
}
}  // namespace

// Answers false when the library, a display or a font is missing, and true once the box is
// dismissed; it blocks until then.
bool ShowMessageBox(const char* caption, const char* message, uint64_t owner) {
  if (!BindX11()) return false;
  Display* display = X.XOpenDisplay(nullptr);
  if (!display) return false;
  int screen = DefaultScreen(display);
  TBox box{};
  box.Dpy = display;
  box.Lines = WrapLines(message ? message : "");
  box.Font = X.XLoadQueryFont(display, "fixed");
  bool fontLoaded = box.Font != nullptr;
  // Without the fixed font, the default GC's font is used; fontLoaded decides both whether
  // XSetFont is called and how the font is freed.
  if (!fontLoaded) box.Font = X.XQueryFont(display, X.XGContextFromGC(DefaultGC(display, screen)));
  if (!box.Font) {
    X.XCloseDisplay(display);
    return false;
  }
  int textWidth = 0;
  for (const TLine& line : box.Lines) textWidth = std::max(textWidth, X.XTextWidth(box.Font, line.Text, line.Length));
  int lineHeight = box.Font->ascent + box.Font->descent;
  box.ButtonHeight = lineHeight + 10;
  box.Width = std::max(textWidth, ButtonWidth) + 2 * Margin;
  // With a 13-pixel line and two lines: 16 + 26 + 16 + 23 + 16 = 97, so the button starts at 58.
  box.Height = Margin + static_cast<int>(box.Lines.size()) * lineHeight + Margin + box.ButtonHeight + Margin;
  box.ButtonX = (box.Width - ButtonWidth) / 2;
  box.ButtonY = box.Height - Margin - box.ButtonHeight;

  Window root = RootWindow(display, screen);
  int x = (DisplayWidth(display, screen) - box.Width) / 2;
  int y = (DisplayHeight(display, screen) - box.Height) / 2;
  box.Win = X.XCreateSimpleWindow(display, root, x, y, box.Width, box.Height, 1, BlackPixel(display, screen),
                                WhitePixel(display, screen));
  X.XStoreName(display, box.Win, caption);
  XSizeHints hints{};
  hints.flags = PPosition | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.min_width = hints.max_width = box.Width;
  // Equal minimum and maximum keep the window manager from resizing the fixed layout.
  hints.min_height = hints.max_height = box.Height;
  X.XSetWMNormalHints(display, box.Win, &hints);
  if (owner) X.XSetTransientForHint(display, box.Win, static_cast<Window>(owner));
  Atom deleteWindow = X.XInternAtom(display, "WM_DELETE_WINDOW", False);
  // The window manager's close then arrives as a ClientMessage instead of ending the connection.
  X.XSetWMProtocols(display, box.Win, &deleteWindow, 1);
  X.XSelectInput(display, box.Win, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  box.Gc = X.XCreateGC(display, box.Win, 0, nullptr);
  if (fontLoaded) X.XSetFont(display, box.Gc, box.Font->fid);
  X.XSetForeground(display, box.Gc, BlackPixel(display, screen));
  X.XMapRaised(display, box.Win);

  for (bool open = true; open;) {
    XEvent event;
    X.XNextEvent(display, &event);
    switch (event.type) {
      case MapNotify:
        // Focus can only go to a viewable window, so it waits for the map.
        X.XSetInputFocus(display, box.Win, RevertToParent, CurrentTime);
        break;
      case Expose:
        // Only the last Expose of a batch repaints, once for the whole window.
        if (event.xexpose.count == 0) Draw(box);
        break;
      case KeyPress: {
        KeySym key = X.XLookupKeysym(&event.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) open = false;
        break;
      }
      case ButtonPress:
        // A half-open hit test against the OK button's rectangle.
        if (event.xbutton.x >= box.ButtonX && event.xbutton.x < box.ButtonX + ButtonWidth &&
            event.xbutton.y >= box.ButtonY && event.xbutton.y < box.ButtonY + box.ButtonHeight)
          open = false;
        break;
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) open = false;
        break;
      case DestroyNotify:
        open = false;
        break;
      default:
        break;
    }
  }
  // Freed before the connection closes, the font by the call that matches how it was obtained.
  X.XFreeGC(display, box.Gc);
  X.XDestroyWindow(display, box.Win);
  if (fontLoaded)
    X.XFreeFont(display, box.Font);
  else
    X.XFreeFontInfo(nullptr, box.Font, 0);
  X.XCloseDisplay(display);
  return true;
}
