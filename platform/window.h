// The window with its OpenGL context, the message loops of both programs, key and mouse state,
// and the timer: what every back end's window layer provides (sdl_window.cpp on the desktop,
// web_window.cpp in the page). The window procedure and the key state behind it are shared by
// all of them (window_messages.cpp); the context's OpenGL side is gl_context.h, ending on a
// signal signals.h.
#pragma once
#include <cstdint>

struct TMousePoint {
  int32_t X;
  int32_t Y;
};

// Size of the frame in pixels: the screen-size table entry, or a preview host's client size.
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
// 1 while a key is down, by virtual-key number; 123 also holds the left mouse button and 125
// the right one.
extern uint8_t KeyState[256];
// Character code to KeyState index.
extern uint8_t KeyMap[256];
// The window runs full screen.
extern uint8_t IsFullscreen;
// Screen saver preview host (an X11 window id), 0 when there is none.
extern uint64_t PreviewParent;
// Position carried by the last mouse-move message, client pixels.
extern TMousePoint LastMousePoint;

// Start-up work of the platform: fills KeyMap, starts the timer, brings up video and installs
// the error box; in the screen saver also reads "p" and ends at once on "c" or "a".
void StartPlatform();
void StopPlatform();

// Every entry maps to itself, letters to their upper-case key, "^ _ < >" to the arrow keys.
void FillKeyMap(uint8_t* keyMap);
// The largest window id of the window system (X11's are 32 bits, Windows' handles 64).
extern const uint64_t LargestWindowId;
// A window id: the whole text a decimal number, or hexadecimal after 0x; not 0, at most
// LargestWindowId.
bool ParseWindowId(const char* text, uint64_t* id);
// Reads the preview host from the program arguments: the first one that starts with a digit,
// which must be a whole window id; 0 when there is none or it is not one.
uint64_t FindPreviewParent(int argc, const char* const* argv);

// Seconds since start-up.
float GetTime();
uint8_t IsKeyDown(uint8_t character);
// Mouse in client pixels, Y down.
TMousePoint GetMousePosition();
void PresentFrame();

// Opens the window; width and height are in-out (a preview replaces them by the host's size).
void OpenWindow(int32_t* width, int32_t* height, bool fullscreen, const char* caption);
void CloseWindow();
// A hidden window with an OpenGL context, for benchmarks and tools that draw without showing
// anything. Answers false (leaving nothing open) when there is no display.
bool OpenHiddenContext(int32_t width, int32_t height);
void CloseHiddenContext();
// Waits `seconds` (nothing when not positive) while handling window messages as the message
// loop does. False at once when a quit message arrives (a close, Escape, SIGTERM or SIGINT),
// which stays posted for the loop.
bool WaitHandlingMessages(float seconds);
// Runs until the quit message, or until step(context) answers false.
void MessageLoop(bool (*step)(void*), void* context);

// Called by PresentFrame with the finished frame still in the back buffer, just before the swap
// (frames written as pictures); none by default.
void SetPresentHook(void (*hook)(void* context), void* context);
// Gives the open window to the next project after a reload: its client size and title change
// to the new project's (a full-screen window keeps its size). Answers the size in use.
void ReuseWindow(int32_t* width, int32_t* height, const char* caption);

// Before start-up: a context that needs no display at all (SDL's offscreen video driver through
// EGL on the desktop), and no error box (errors go to standard error only).
void UseHeadlessVideo();

// Screen-saver frameworks of X11 desktops start their programs with -root, -window-id ID or
// XSCREENSAVER_WINDOW set: the program draws into a window the host owns, full size, takes no
// input from it, and ends on SIGTERM. Before start-up; `id` 0 names the display's root window.
void UseHostWindow(uint64_t id);
bool UsesHostWindow();

// The messages of the window procedure, translated from window-system events.
enum TMessageKind : uint8_t {
  MsgNone,
  MsgCreate,
  MsgClose,
  MsgDestroy,
  MsgKeyDown,
  MsgKeyUp,
  MsgMouseMove,
  MsgLButtonDown,
  MsgLButtonUp,
  MsgRButtonDown,
  MsgRButtonUp,
  MsgActivate,
  MsgQuit,
};

struct TWindowMessage {
  TMessageKind Kind;
  uint32_t WParam;  // virtual-key number for key messages
  uint32_t LParam;  // mouse moves: x in the low 16 bits, y in the high 16 bits
};

// Handles one message: key and mouse state, and the quit message on close or Escape release.
void WindowProcedure(const TWindowMessage& message);
// What a back end with a window of its own gives the shared loops (native_message_loops.cpp):
// takes a waiting message, if any (a posted quit first), and sleeps.
bool PeekWindowMessage(TWindowMessage* message);
void SleepMilliseconds(int milliseconds);
// Called when a frame has read its input: a key (or mouse button) pressed and let go since the
// previous frame has been down for this one frame and is let go now. Until then a release that
// follows a press no frame has read leaves KeyState down, so no tap is lost however far apart
// the frames are; a key held across frames is let go at once, as it always was.
void SettleKeys();
// Whether a quit message waits (posted by WindowProcedure); taking it clears it.
bool QuitPosted();
bool TakeQuitMessage();
// Screen saver outside a preview: whether this message ends the loop (a key press, a focus
// change, a mouse move of more than 5 pixels from the previous one).
bool EndsScreensaver(const TWindowMessage& message);
