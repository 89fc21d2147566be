// The window layer on Windows: a window class and window, the message loop, WM_KEYDOWN/WM_KEYUP
// and the mouse messages into KeyState (Windows' virtual-key codes are the engine's own), the
// display-mode switch for full screen, a WGL context with the pixel format the engine asks for,
// the high-resolution counter, and the error box. OpenGL 1.1 itself is bound by name from
// opengl32.dll through the gl table; only the wgl calls are linked.
//
//   state          globals of window.h and of this file
//   messages       the window procedure and the queue of translated messages
//   start-up       StartPlatform, the error box
//   window         OpenWindow, CloseWindow, the hidden context
//   loops          WaitHandlingMessages, MessageLoop
#include "platform/win32_window.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/gl_context.h"
#include "platform/message_box.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/win32_gamepad.h"
#include "platform/win32_text.h"
#include "platform/window.h"
#include "platform/window_messages.h"

// ---- state

int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
uint8_t IsFullscreen = 0;
uint64_t PreviewParent = 0;

namespace {
constexpr const wchar_t* ClassName = L"ORVA";
HINSTANCE Instance = nullptr;
HWND MainWindow = nullptr;
HDC MainDeviceContext = nullptr;
HGLRC MainContext = nullptr;
bool ClassRegistered = false;
bool DisplaySwitched = false;
bool HostWindow = false;
bool Headless = false;
LARGE_INTEGER TimerFrequency = {};
LARGE_INTEGER TimerStart = {};
void (*PresentHook)(void*) = nullptr;
void* PresentHookContext = nullptr;
// Messages the window procedure translated, waiting for the loop.
std::deque<TWindowMessage> Pending;
}  // namespace

HWND MainWindowHandle() { return MainWindow; }

// ---- messages

namespace {
void Queue(TMessageKind kind, uint32_t wParam, uint32_t lParam) { Pending.push_back({kind, wParam, lParam}); }

LRESULT CALLBACK WindowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Queue(MsgClose, 0, 0);
      return 0;
    case WM_DESTROY:
      // A preview's host closing its window destroys ours with it.
      if (window == MainWindow) Queue(MsgDestroy, 0, 0);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Queue(MsgKeyDown, uint32_t(wParam & 0xFF), 0);
      // Alt+F4 still closes the window.
      if (message == WM_SYSKEYDOWN && wParam == VK_F4) break;
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Queue(MsgKeyUp, uint32_t(wParam & 0xFF), 0);
      return 0;
    case WM_MOUSEMOVE:
      Queue(MsgMouseMove, 0, uint32_t(lParam) & 0xFFFFFFFFu);
      return 0;
    case WM_LBUTTONDOWN:
      Queue(MsgLButtonDown, 0, 0);
      return 0;
    case WM_LBUTTONUP:
      Queue(MsgLButtonUp, 0, 0);
      return 0;
    case WM_RBUTTONDOWN:
      Queue(MsgRButtonDown, 0, 0);
      return 0;
    case WM_RBUTTONUP:
      Queue(MsgRButtonUp, 0, 0);
      return 0;
    case WM_ACTIVATEAPP:
      // Only losing the focus is a change the screen saver reacts to.
      if (!wParam) Queue(MsgActivate, 0, 0);
      return 0;
    case WM_SYSCOMMAND:
      // No screen saver or monitor power-off while a game runs full screen.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Takes a waiting message, if any: a posted quit first, then what the window procedure queued.
bool PeekOne(TWindowMessage* message) {
  if (TermSignalled() || TakeQuitMessage()) {
    *message = {MsgQuit, 0, 0};
    return true;
  }
  // A host's window takes no input of ours; headless runs are replayed.
  if (Pending.empty() && !HostWindow && !Headless) PollGamepads(&Pending);
  if (Pending.empty()) {
    MSG msg;
    while (Pending.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        *message = {MsgQuit, 0, 0};
        return true;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (Pending.empty()) return false;
  *message = Pending.front();
  Pending.pop_front();
  return true;
}

TMousePoint CursorInClient() {
  POINT p = {0, 0};
  GetCursorPos(&p);
  if (MainWindow) ScreenToClient(MainWindow, &p);
  return {int32_t(p.x), int32_t(p.y)};
}
}  // namespace

// ---- start-up

namespace {
// The "ORVA Error" box. A full-screen display mode would hide it, so the display goes back
// first. Nobody could answer one in a preview, nor in a run without a display.
void ShowFatalBox(const char* message) {
  if (PreviewParent || HostWindow || Headless) return;
  if (DisplaySwitched) {
    ChangeDisplaySettingsW(nullptr, 0);
    DisplaySwitched = false;
  }
  ShowCursor(TRUE);
  ShowMessageBox("ORVA Error", message, reinterpret_cast<uint64_t>(MainWindow));
}
}  // namespace

void StartPlatform() {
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
  Instance = GetModuleHandleW(nullptr);
  QueryPerformanceFrequency(&TimerFrequency);
  QueryPerformanceCounter(&TimerStart);
  FillKeyMap(KeyMap);
  std::memset(KeyState, 0, sizeof KeyState);
  if (!Headless) SetFatalBoxHook(ShowFatalBox);
}

void StopPlatform() { SetFatalBoxHook(nullptr); }

// ---- timer and input

float GetTime() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return float(double(now.QuadPart - TimerStart.QuadPart) / double(TimerFrequency.QuadPart ? TimerFrequency.QuadPart : 1));
}

TMousePoint GetMousePosition() {
  if (IsFullscreen) return LastMousePoint;
  return ClampToFrame(CursorInClient());
}

void PresentFrame() {
  if (PresentHook) PresentHook(PresentHookContext);
  if (MainDeviceContext) SwapBuffers(MainDeviceContext);
}

void SetPresentHook(void (*hook)(void* context), void* context) {
  PresentHook = hook;
  PresentHookContext = context;
}

// ---- window

namespace {
void RegisterWindowClass() {
  if (ClassRegistered) return;
  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = WindowMessages;
  windowClass.hInstance = Instance ? Instance : GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WINLOGO));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = ClassName;
  if (!RegisterClassW(&windowClass)) FatalError("Failed to register window class");
  ClassRegistered = true;
}

// The pixel format the engine asks for: RGBA, double-buffered, the colour depth, 8 alpha bits
// at 32 bits, a 16-bit depth buffer.
void SetPixelFormatOf(HDC dc, int32_t colorDepth) {
  PIXELFORMATDESCRIPTOR format = {};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = BYTE(colorDepth);
  format.cAlphaBits = colorDepth == 32 ? 8 : 0;
  format.cDepthBits = 16;
  format.iLayerType = PFD_MAIN_PLANE;
  int chosen = ChoosePixelFormat(dc, &format);
  if (!chosen) FatalError("Unable to find a suitable pixel format");
  if (!SetPixelFormat(dc, chosen, &format)) FatalError("Unable to set the pixel format");
}

HGLRC MakeContext(HDC dc) {
  HGLRC context = wglCreateContext(dc);
  if (!context) FatalError("Unable to create an OpenGL rendering context");
  if (!wglMakeCurrent(dc, context)) FatalError("Unable to activate OpenGL rendering context");
  return context;
}

int32_t DesktopDepth() {
  HDC screen = GetDC(nullptr);
  int32_t bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 32;
  if (screen) ReleaseDC(nullptr, screen);
  return bits > 0 ? bits : 32;
}
}  // namespace

void OpenWindow(int32_t* width, int32_t* height, bool fullscreen, const char* caption) {
  if (!Instance) Instance = GetModuleHandleW(nullptr);
  bool preview = IsScreensaverMode() && PreviewParent != 0;
  IsFullscreen = fullscreen && !preview;
  int32_t colorDepth = 32;
  if (!IsFullscreen) {
    int32_t desktop = DesktopDepth();
    if (desktop < colorDepth) colorDepth = desktop;
  }
  RegisterWindowClass();
  // The window system may change the floating-point environment; the engine's holds.
  std::fenv_t fpu;
  std::fegetenv(&fpu);
  std::wstring title = WideOf(caption ? caption : "");
  if (preview) {
    HWND host = reinterpret_cast<HWND>(static_cast<uintptr_t>(PreviewParent));
    if (!IsWindow(host))
      FatalErrorF("Unable to create window. (no window %llu to show the preview in)",
                  static_cast<unsigned long long>(PreviewParent));
    RECT client;
    GetClientRect(host, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    MainWindow = CreateWindowExW(0, ClassName, title.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 0, 0, *width, *height, host, nullptr, Instance, nullptr);
  } else {
    if (IsFullscreen) {
      // The refresh rate is left to the system; a refused mode leaves the display as it is.
      DEVMODEW mode = {};
      mode.dmSize = sizeof mode;
      mode.dmPelsWidth = DWORD(*width);
      mode.dmPelsHeight = DWORD(*height);
      mode.dmBitsPerPel = DWORD(colorDepth);
      mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
      LONG result = ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
      if (result == DISP_CHANGE_FAILED) FatalError("Unable to switch to fullscreen.");
      DisplaySwitched = result == DISP_CHANGE_SUCCESSFUL;
    }
    DWORD style = IsFullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    DWORD extended = IsFullscreen ? WS_EX_APPWINDOW | WS_EX_TOPMOST : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    RECT frame = {0, 0, *width, *height};
    AdjustWindowRectEx(&frame, style, FALSE, extended);
    int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    int x = IsFullscreen ? 0 : (GetSystemMetrics(SM_CXSCREEN) - frameWidth) / 2;
    int y = IsFullscreen ? 0 : (GetSystemMetrics(SM_CYSCREEN) - frameHeight) / 2;
    MainWindow = CreateWindowExW(extended, ClassName, title.c_str(), style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 x < 0 ? 0 : x, y < 0 ? 0 : y, frameWidth, frameHeight, nullptr, nullptr, Instance,
                                 nullptr);
  }
  if (!MainWindow) FatalError("Unable to create window.");
  MainDeviceContext = GetDC(MainWindow);
  if (!MainDeviceContext) FatalError("Unable to create a GL device context");
  SetPixelFormatOf(MainDeviceContext, colorDepth);
  MainContext = MakeContext(MainDeviceContext);
  std::fesetenv(&fpu);
  if (!preview) {
    ShowWindow(MainWindow, SW_SHOW);
    SetForegroundWindow(MainWindow);
    SetFocus(MainWindow);
    ShowCursor(FALSE);
  }
  if (IsScreensaverMode()) LastMousePoint = CursorInClient();
  ScreenWidth = *width;
  ScreenHeight = *height;
}

void CloseWindow() {
  if (DisplaySwitched) {
    ChangeDisplaySettingsW(nullptr, 0);
    ShowCursor(TRUE);
    DisplaySwitched = false;
  }
  if (MainContext) {
    if (!wglMakeCurrent(nullptr, nullptr)) {
      ShowMessageBox("Error", "Release of DC and RC failed!", 0);
    }
    wglDeleteContext(MainContext);
  }
  MainContext = nullptr;
  if (MainDeviceContext) ReleaseDC(MainWindow, MainDeviceContext);
  MainDeviceContext = nullptr;
  HWND window = MainWindow;
  MainWindow = nullptr;  // its WM_DESTROY is ours, not a quit
  if (window && IsWindow(window)) DestroyWindow(window);
  if (ClassRegistered) UnregisterClassW(ClassName, Instance);
  ClassRegistered = false;
  Pending.clear();
  IsFullscreen = 0;
}

void ReuseWindow(int32_t* width, int32_t* height, const char* caption) {
  if (!MainWindow) return;
  bool foreign = IsScreensaverMode() && PreviewParent != 0;
  if (!IsFullscreen && !foreign) {
    RECT frame = {0, 0, *width, *height};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(MainWindow, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(MainWindow, GWL_EXSTYLE)));
    SetWindowPos(MainWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(MainWindow, WideOf(caption ? caption : "").c_str());
  } else {
    *width = ScreenWidth;
    *height = ScreenHeight;
  }
  ScreenWidth = *width;
  ScreenHeight = *height;
}

namespace {
HWND HiddenWindow = nullptr;
HDC HiddenDeviceContext = nullptr;
HGLRC HiddenContext = nullptr;
}  // namespace

bool OpenHiddenContext(int32_t width, int32_t height) {
  if (!Instance) Instance = GetModuleHandleW(nullptr);
  RegisterWindowClass();
  HiddenWindow = CreateWindowExW(0, ClassName, L"orva", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                                 Instance, nullptr);
  if (HiddenWindow) HiddenDeviceContext = GetDC(HiddenWindow);
  PIXELFORMATDESCRIPTOR format = {};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cAlphaBits = 8;
  format.cDepthBits = 16;
  int chosen = HiddenDeviceContext ? ChoosePixelFormat(HiddenDeviceContext, &format) : 0;
  if (chosen && SetPixelFormat(HiddenDeviceContext, chosen, &format)) HiddenContext = wglCreateContext(HiddenDeviceContext);
  if (!HiddenContext || !wglMakeCurrent(HiddenDeviceContext, HiddenContext)) {
    CloseHiddenContext();
    return false;
  }
  return true;
}

void CloseHiddenContext() {
  if (HiddenContext) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(HiddenContext);
  }
  if (HiddenDeviceContext) ReleaseDC(HiddenWindow, HiddenDeviceContext);
  if (HiddenWindow) DestroyWindow(HiddenWindow);
  HiddenContext = nullptr;
  HiddenDeviceContext = nullptr;
  HiddenWindow = nullptr;
}

// ---- context kind, headless runs, host windows

// A preview's handle comes as a decimal number of up to 64 bits.
const uint64_t LargestWindowId = ~uint64_t(0);

const char* const OpenGLLibraryName = "opengl32.dll";
// WGL offers no OpenGL ES context: the engine draws through the system's OpenGL 1.1.
void UseOpenGLES(bool) {}
bool UsesOpenGLES() { return false; }
void* OpenGLESEntryPoint(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }
bool OpenGLESClientArrays() { return true; }

// Windows always has a display; a headless run only shows no box.
void UseHeadlessVideo() { Headless = true; }

// A host's window (a screen-saver framework's) is a preview that takes no input.
void UseHostWindow(uint64_t id) {
  HostWindow = true;
  PreviewParent = id;
}

bool UsesHostWindow() { return HostWindow; }

// ---- what the shared message loops ask of the back end

bool PeekWindowMessage(TWindowMessage* message) { return PeekOne(message); }
void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
