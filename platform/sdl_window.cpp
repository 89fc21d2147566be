#include "platform/window.h"

#include <SDL_syswm.h>

#include <malloc.h>
#include <sys/time.h>
#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl_context.h"
#include "platform/key_codes.h"
#include "platform/message_box.h"
#include "platform/sdl_calls.h"
#include "platform/sdl_gamepad.h"
#include "platform/sdl_window.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/x11_host_window.h"
#include "platform/window_messages.h"

int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
uint8_t IsFullscreen = 0;
uint64_t PreviewParent = 0;

namespace {
SDL_Window* MainWindow = nullptr;
SDL_GLContext MainGLContext = nullptr;
uint64_t TimerFrequency = 1;
uint64_t TimerStart = 0;
bool VideoUp = false;
bool Headless = false;
bool OpenGLES = false;
// The window is a host's (screen-saver frameworks); HostIsRoot: the display's root window.
bool HostWindow = false;
bool HostIsRoot = false;
void (*PresentHook)(void*) = nullptr;
void* PresentHookContext = nullptr;

// SDL falls back to a driver that draws into memory when no display can be reached. That
// driver is the right one only where it was asked for: headless runs, or SDL_VIDEODRIVER set
// by the user.
bool InvisibleDriverNotAsked() {
  const char* driver = Sdl.SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return !(asked && std::strstr(asked, driver));
}

bool BringUpVideo() {
  BindSdl();
  if (VideoUp) return true;
  VideoUp = Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // An X server busy with other clients (software rendering on a loaded machine) refuses a
  // connection now and then. A display that is named is tried again for two seconds, through
  // X11 alone so that SDL neither falls back nor reports its other drivers each time; then the
  // fallback stands, and opening a window says the display cannot be opened.
  const char* display = std::getenv("DISPLAY");
  if (VideoUp && display && display[0] && InvisibleDriverNotAsked()) {
    Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    VideoUp = false;
    for (int attempt = 0; attempt < 20 && !VideoUp; ++attempt) {
      Sdl.SDL_Delay(100);
      VideoUp = Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    Sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "");  // empty: no driver named
    if (!VideoUp) VideoUp = Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  return VideoUp;
}

unsigned long X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !Sdl.SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// Whether a box is to be shown, and if so, readies the process for it. Nobody could answer one
// inside a host's window (a preview, a desktop's screen-saver host, which may be gone), under a
// video driver that draws into memory, or without a display to show it on: the message is on
// standard error already, and the process then ends with 1 at once. While a box waits, SIGINT
// and SIGTERM (which otherwise end the game through its loop) end the process as usual.
bool ReadyForBox(const char* driver) {
  if (PreviewParent || HostWindow) return false;
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) return false;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return true;
}

// The "ORVA Error" box. A full-screen window would hide it, so the window leaves full screen
// first; the cursor comes back so the box can be clicked.
void ShowFatalBox(const char* message) {
  if (!ReadyForBox(Sdl.SDL_GetCurrentVideoDriver())) return;
  if (MainWindow && IsFullscreen) Sdl.SDL_SetWindowFullscreen(MainWindow, 0);
  Sdl.SDL_ShowCursor(SDL_ENABLE);
  ShowMessageBox("ORVA Error", message, X11WindowOf(MainWindow));
}

}  // namespace

// Without SDL nothing of the window layer is up: the box goes straight through the X library,
// and the driver that would have been used is the one asked for, if any.
void ShowFatalBoxWithoutSdl(const char* message) {
  if (ReadyForBox(std::getenv("SDL_VIDEODRIVER"))) ShowMessageBox("ORVA Error", message, 0);
}

namespace {
// Teardown problems are reported and never stop the teardown.
void TeardownBox(const char* message) {
  std::fprintf(stderr, "Error: %s\n", message);
  ShowMessageBox("Error", message, 0);
}

// Fixed message plus the window system's reason, when it gave one.
[[noreturn]] void WindowFailure(const char* message) {
  const char* reason = Sdl.SDL_GetError();
  if (reason && reason[0]) FatalErrorF("%s (%s)", message, reason);
  FatalError(message);
}

// A game would otherwise run with nothing on the screen.
void RefuseInvisibleDriver() {
  if (!InvisibleDriverNotAsked()) return;
  const char* display = std::getenv("DISPLAY");
  if (display && display[0])
    FatalErrorF("Unable to create window. (the display \"%s\" cannot be opened)", display);
  FatalError("Unable to create window. (no display: DISPLAY is not set)");
}

// SDL passes the host's X11 events on only as raw system events.
void WatchPreviewHost() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Sdl.SDL_GetWindowWMInfo(MainWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
  WatchHostWindow(info.info.x11.display, PreviewParent, !HostWindow);
}

bool IsPreviewDestroyed(const SDL_Event& event) {
  if (!PreviewParent || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  return IsHostDestroyed(event.syswm.msg->msg.x11.event, PreviewParent);
}

TWindowMessage Translate(const SDL_Event& event) {
  TWindowMessage m = {MsgNone, 0, 0};
  switch (event.type) {
    case SDL_QUIT:
      m.Kind = MsgClose;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) m.Kind = MsgClose;
      // Gaining the focus is part of opening the window; only losing it is a change of
      // activation that the screen saver reacts to.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m.Kind = MsgActivate;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      m.Kind = event.type == SDL_KEYDOWN ? MsgKeyDown : MsgKeyUp;
      m.WParam = VirtualKeyOf(event.key.keysym.sym);
      break;
    case SDL_MOUSEMOTION:
      m.Kind = MsgMouseMove;
      m.LParam = PackMousePoint(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) m.Kind = down ? MsgLButtonDown : MsgLButtonUp;
      if (event.button.button == SDL_BUTTON_RIGHT) m.Kind = down ? MsgRButtonDown : MsgRButtonUp;
      break;
    }
    case SDL_SYSWMEVENT:
      if (IsPreviewDestroyed(event)) m.Kind = MsgDestroy;
      break;
    default:
      break;
  }
  return m;
}

// Takes a waiting message, if any: a posted quit first, then window-system events.
bool PeekSdlMessage(TWindowMessage* message) {
  if (TermSignalled()) {
    *message = {MsgQuit, 0, 0};
    return true;
  }
  if (TakeHostWindowLost()) {
    *message = {MsgDestroy, 0, 0};
    return true;
  }
  if (TakeQuitMessage()) {
    *message = {MsgQuit, 0, 0};
    return true;
  }
  if (TakeGamepadMessage(message)) return true;
  SDL_Event event;
  if (!Sdl.SDL_PollEvent(&event)) return false;
  if (HandleGamepadEvent(&event)) {
    if (!TakeGamepadMessage(message)) *message = {MsgNone, 0, 0};
    return true;
  }
  *message = Translate(event);
  return true;
}

// No version and no profile: the classic creation path, which gives a compatibility context.
// OpenGL ES 3.0 asks for its profile; SDL then takes EGL, or GLX where it offers ES contexts.
void SetContextProfile() {
  if (!OpenGLES) return;
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

void SetPixelFormat(int32_t colorDepth) {
  int red = 8, green = 8, blue = 8;
  if (colorDepth < 24) {
    red = 5;
    green = colorDepth == 16 ? 6 : 5;
    blue = 5;
  }
  Sdl.SDL_GL_ResetAttributes();
  Sdl.SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
  Sdl.SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
  Sdl.SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
  Sdl.SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, colorDepth == 32 ? 8 : 0);
  Sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  Sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SetContextProfile();
}

// Bits per pixel of the desktop as the display reports them (a 24-bit colour desktop stored in
// 32-bit pixels counts as 32).
int32_t DesktopDepth() {
  SDL_DisplayMode mode;
  if (Sdl.SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int32_t bits = SDL_BYTESPERPIXEL(mode.format) * 8;
  return bits > 0 ? bits : 32;
}

uint32_t PixelFormatFor(int32_t colorDepth) {
  if (colorDepth >= 24) return SDL_PIXELFORMAT_RGB888;
  if (colorDepth == 16) return SDL_PIXELFORMAT_RGB565;
  return SDL_PIXELFORMAT_RGB555;
}

TMousePoint CursorInClient() {
  int gx = 0, gy = 0, wx = 0, wy = 0;
  Sdl.SDL_GetGlobalMouseState(&gx, &gy);
  if (MainWindow) Sdl.SDL_GetWindowPosition(MainWindow, &wx, &wy);
  return {gx - wx, gy - wy};
}
}  // namespace

// ---- start-up

void StartPlatform() {
  BindSdl();
  if (IsScreensaverMode()) {
    if (HasOption('p') && !HostWindow) {
      const char* args[64];
      int count = ArgumentCount() < 64 ? ArgumentCount() : 64;
      for (int i = 0; i < count; ++i) args[i] = Argument(i);
      PreviewParent = FindPreviewParent(count, args);
    }
    // Configure and about requests: nothing has been opened yet, so the process just ends.
    if (HasOption('c') || HasOption('a')) std::exit(0);
  }
#ifdef __GLIBC__
  // Mesa's software renderer frees its binned frame (several MB in 64 KB blocks) when the next
  // frame starts; with glibc's default, adaptive thresholds each of those frees hands the top of
  // the heap back to the kernel and the next frame takes it again, a page-table flush on every
  // core each time (a quarter of a frame of the Blobs demo). Fixed thresholds keep that memory
  // in the heap for reuse, whichever OpenGL back end draws; blocks above 16 MB still get
  // mappings of their own.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  TimerFrequency = Sdl.SDL_GetPerformanceFrequency();
  TimerStart = Sdl.SDL_GetPerformanceCounter();
  FillKeyMap(KeyMap);
  std::memset(KeyState, 0, sizeof KeyState);
  // Without a display the programs can still report errors on standard error; the window
  // itself then fails with a message when it is opened.
  if (BringUpVideo()) {
    Sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (!Headless) SetFatalBoxHook(ShowFatalBox);
  }
  // Headless runs are fixed-step and replayed; a host's window takes no input of ours.
  if (!Headless && !HostWindow) StartGamepads();
}

void StopPlatform() {
  SetFatalBoxHook(nullptr);
  StopGamepads();
  if (VideoUp) Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
  VideoUp = false;
  // Nothing of SDL's to end when it was never loaded (an error before the platform started).
  if (Sdl.SDL_Quit) Sdl.SDL_Quit();
}

// ---- timer and input

float GetTime() {
  BindSdl();
  uint64_t ticks = Sdl.SDL_GetPerformanceCounter() - TimerStart;
  return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(TimerFrequency));
}

TMousePoint GetMousePosition() {
  if (IsFullscreen) return LastMousePoint;
  TMousePoint p = {0, 0};
  if (MainWindow && Sdl.SDL_GetMouseFocus() == MainWindow)
    Sdl.SDL_GetMouseState(&p.X, &p.Y);
  else
    p = CursorInClient();
  return ClampToFrame(p);
}

void PresentFrame() {
  if (PresentHook) PresentHook(PresentHookContext);
  if (MainWindow) Sdl.SDL_GL_SwapWindow(MainWindow);
}

void SetPresentHook(void (*hook)(void* context), void* context) {
  PresentHook = hook;
  PresentHookContext = context;
}

uint8_t VirtualKeyOf(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint8_t>(VkA + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint8_t>(Vk0 + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint8_t>(VkF1 + (key - SDLK_F1));
  if (key >= SDLK_F13 && key <= SDLK_F24) return static_cast<uint8_t>(VkF13 + (key - SDLK_F13));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<uint8_t>(VkNumpad0 + 1 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_BACKSPACE: return VkBack;
    case SDLK_TAB: return VkTab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VkReturn;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VkShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return VkControl;
    case SDLK_LALT: case SDLK_RALT: return VkMenu;
    case SDLK_PAUSE: return VkPause;
    case SDLK_CAPSLOCK: return VkCapital;
    case SDLK_ESCAPE: return VkEscape;
    case SDLK_SPACE: return VkSpace;
    case SDLK_PAGEUP: return VkPrior;
    case SDLK_PAGEDOWN: return VkNext;
    case SDLK_END: return VkEnd;
    case SDLK_HOME: return VkHome;
    case SDLK_LEFT: return VkLeft;
    case SDLK_UP: return VkUp;
    case SDLK_RIGHT: return VkRight;
    case SDLK_DOWN: return VkDown;
    case SDLK_PRINTSCREEN: return VkSnapshot;
    case SDLK_INSERT: return VkInsert;
    case SDLK_DELETE: return VkDelete;
    case SDLK_LGUI: return VkLeftWindows;
    case SDLK_RGUI: return VkRightWindows;
    case SDLK_APPLICATION: return VkApps;
    case SDLK_KP_0: return VkNumpad0;
    case SDLK_KP_MULTIPLY: return VkMultiply;
    case SDLK_KP_PLUS: return VkAdd;
    case SDLK_KP_MINUS: return VkSubtract;
    case SDLK_KP_PERIOD: return VkDecimal;
    case SDLK_KP_DIVIDE: return VkDivide;
    case SDLK_NUMLOCKCLEAR: return VkNumLock;
    case SDLK_SCROLLLOCK: return VkScroll;
    case SDLK_SEMICOLON: return VkSemicolon;
    case SDLK_EQUALS: return VkEquals;
    case SDLK_COMMA: return VkComma;
    case SDLK_MINUS: return VkMinus;
    case SDLK_PERIOD: return VkPeriod;
    case SDLK_SLASH: return VkSlash;
    case SDLK_BACKQUOTE: return VkBackquote;
    case SDLK_LEFTBRACKET: return VkLeftBracket;
    case SDLK_BACKSLASH: return VkBackslash;
    case SDLK_RIGHTBRACKET: return VkRightBracket;
    case SDLK_QUOTE: return VkQuote;
    default: return 0;
  }
}

// ---- window procedure

// ---- window

void OpenWindow(int32_t* width, int32_t* height, bool fullscreen, const char* caption) {
  BindSdl();
  if (HostIsRoot && IsScreensaverMode() && PreviewParent == 0) {
    if (!RootWindowId(&PreviewParent)) FatalError("Unable to create window. (no X display for -root)");
  }
  bool preview = IsScreensaverMode() && PreviewParent != 0;
  IsFullscreen = fullscreen && !preview;
  int32_t colorDepth = 32;
  if (!IsFullscreen) {
    int32_t desktop = DesktopDepth();
    if (desktop < colorDepth) colorDepth = desktop;
  }
  if (!BringUpVideo()) WindowFailure("Failed to register window class");
  if (!Headless) SetFatalBoxHook(ShowFatalBox);
  RefuseInvisibleDriver();
  Sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // The profile decides which library SDL loads, so it is set before the library too.
  SetContextProfile();
  if (Sdl.SDL_GL_LoadLibrary(nullptr) != 0) WindowFailure("Unable to find a suitable pixel format");
  SetPixelFormat(colorDepth);

  // The window system may change the floating-point environment; the engine's holds.
  std::fenv_t fpu;
  std::fegetenv(&fpu);
  if (preview) {
    if (!HostWindowExists(PreviewParent))
      FatalErrorF("Unable to create window. (no window %llu to show the preview in)",
                  static_cast<unsigned long long>(PreviewParent));
    Sdl.SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    MainWindow = Sdl.SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(PreviewParent)));
    if (MainWindow) {
      int w = 0, h = 0;
      Sdl.SDL_GetWindowSize(MainWindow, &w, &h);
      *width = w;
      *height = h;
      WatchPreviewHost();
    }
  } else {
    int position = IsFullscreen ? 0 : SDL_WINDOWPOS_CENTERED;
    // A window on an X server gets the largest depth buffer its visuals offer (32 bits under
    // Mesa's software renderer), EGL the smallest that fits. Headless frames ask for that same
    // 32 bits, so that a headless replay draws exactly what the window showed: with a coarser
    // depth buffer, surfaces close together in depth resolve differently.
    if (Headless) Sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 32);
    MainWindow = Sdl.SDL_CreateWindow(caption ? caption : "", position, position, *width, *height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!MainWindow && Headless) {
      Sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
      MainWindow = Sdl.SDL_CreateWindow(caption ? caption : "", position, position, *width, *height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
  }
  std::fesetenv(&fpu);
  if (!MainWindow) {
    const char* reason = Sdl.SDL_GetError();
    if (reason && (std::strstr(reason, "visual") || std::strstr(reason, "pixel format")))
      WindowFailure("Unable to find a suitable pixel format");
    WindowFailure("Unable to create window.");
  }

  MainGLContext = Sdl.SDL_GL_CreateContext(MainWindow);
  if (!MainGLContext) WindowFailure("Unable to create an OpenGL rendering context");
  if (Sdl.SDL_GL_MakeCurrent(MainWindow, MainGLContext) != 0) WindowFailure("Unable to activate OpenGL rendering context");

  if (!preview) {
    Sdl.SDL_ShowWindow(MainWindow);
    if (IsFullscreen) {
      // The display takes the closest mode at least this large. When it has none, it stays in
      // its own mode, like a refused mode switch; only a switch that fails outright is an error.
      SDL_DisplayMode wanted = {PixelFormatFor(colorDepth), *width, *height, 0, nullptr};
      SDL_DisplayMode mode;
      int display = Sdl.SDL_GetWindowDisplayIndex(MainWindow);
      if (!Sdl.SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &mode))
        Sdl.SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode);
      Sdl.SDL_SetWindowDisplayMode(MainWindow, &mode);
      if (Sdl.SDL_SetWindowFullscreen(MainWindow, SDL_WINDOW_FULLSCREEN) != 0) WindowFailure("Unable to switch to fullscreen.");
    }
    Sdl.SDL_RaiseWindow(MainWindow);
    Sdl.SDL_SetWindowInputFocus(MainWindow);
  }
  if (!preview) Sdl.SDL_ShowCursor(SDL_DISABLE);
  if (IsFullscreen) Sdl.SDL_Delay(500);
  if (IsScreensaverMode()) LastMousePoint = CursorInClient();
  ScreenWidth = *width;
  ScreenHeight = *height;
}

void CloseWindow() {
  if (IsFullscreen && MainWindow) {
    Sdl.SDL_SetWindowFullscreen(MainWindow, 0);
    Sdl.SDL_ShowCursor(SDL_ENABLE);
  }
  if (MainGLContext && Sdl.SDL_GL_MakeCurrent(MainWindow, nullptr) != 0) TeardownBox("Release of DC and RC failed!");
  if (MainGLContext) Sdl.SDL_GL_DeleteContext(MainGLContext);
  MainGLContext = nullptr;
  // A preview host's window stays with its host; the window layer only lets go of it.
  if (MainWindow) Sdl.SDL_DestroyWindow(MainWindow);
  MainWindow = nullptr;
  IsFullscreen = 0;
}

// ---- reuse after a reload

void ReuseWindow(int32_t* width, int32_t* height, const char* caption) {
  if (!MainWindow) return;
  bool foreign = IsScreensaverMode() && PreviewParent != 0;
  if (!IsFullscreen && !foreign) {
    int w = 0, h = 0;
    Sdl.SDL_GetWindowSize(MainWindow, &w, &h);
    if (w != *width || h != *height) {
      Sdl.SDL_SetWindowSize(MainWindow, *width, *height);
      Sdl.SDL_SetWindowPosition(MainWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    Sdl.SDL_SetWindowTitle(MainWindow, caption ? caption : "");
  } else {
    // Full screen and previews keep the size they have.
    *width = ScreenWidth;
    *height = ScreenHeight;
  }
  ScreenWidth = *width;
  ScreenHeight = *height;
}

// X11 window ids are 32 bits.
const uint64_t LargestWindowId = 0xFFFFFFFFu;

// ---- context kind

const char* const OpenGLLibraryName = "libGL.so.1";
void UseOpenGLES(bool on) { OpenGLES = on; }
bool UsesOpenGLES() { return OpenGLES; }
void* OpenGLESEntryPoint(const char* name) { return Sdl.SDL_GL_GetProcAddress(name); }
// OpenGL ES 3.0 still reads vertices and indices from the program's memory, as OpenGL 1.1 does.
bool OpenGLESClientArrays() { return true; }

// ---- headless runs, host windows

void UseHeadlessVideo() {
  Headless = true;
  // The offscreen driver renders through EGL into a buffer of its own: no X server is needed,
  // and none is touched even when DISPLAY is set.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

void UseHostWindow(uint64_t id) {
  HostWindow = true;
  HostIsRoot = id == 0;
  PreviewParent = id;
}

bool UsesHostWindow() { return HostWindow; }

// ---- hidden context

namespace {
SDL_Window* HiddenWindow = nullptr;
SDL_GLContext HiddenContext = nullptr;
}  // namespace

bool OpenHiddenContext(int32_t width, int32_t height) {
  BindSdl();
  if (Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  Sdl.SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SetContextProfile();
  HiddenWindow = Sdl.SDL_CreateWindow("orva", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (HiddenWindow) HiddenContext = Sdl.SDL_GL_CreateContext(HiddenWindow);
  if (!HiddenContext) {
    CloseHiddenContext();
    return false;
  }
  return true;
}

void CloseHiddenContext() {
  if (HiddenContext) Sdl.SDL_GL_DeleteContext(HiddenContext);
  if (HiddenWindow) Sdl.SDL_DestroyWindow(HiddenWindow);
  HiddenContext = nullptr;
  HiddenWindow = nullptr;
  Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- what the shared message loops ask of the back end

bool PeekWindowMessage(TWindowMessage* message) { return PeekSdlMessage(message); }
void SleepMilliseconds(int milliseconds) { Sdl.SDL_Delay(static_cast<uint32_t>(milliseconds)); }
