// A stand-in for the display settings' preview: a window of its own that starts the screen saver
// with /p and its handle, checks that the saver draws inside it, then closes it and expects the
// saver to end with status 0.
//   orva_preview_host SAVER.scr
// Prints one line and exits 0 when all of that holds, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
void Pump(DWORD milliseconds) {
  DWORD end = GetTickCount() + milliseconds;
  while (GetTickCount() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

int Fail(const char* what) {
  std::printf("FAIL: %s\n", what);
  return 1;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return Fail("usage: orva_preview_host SAVER.scr");
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"PreviewHost";
  RegisterClassW(&windowClass);
  HWND host = CreateWindowExW(0, L"PreviewHost", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 336, 278,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!host) return Fail("no host window");
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " + std::to_wstring(reinterpret_cast<uintptr_t>(host));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("the screen saver did not start");
  // The saver maps its window within seconds (Wine is slow on a loaded machine).
  HWND preview = nullptr;
  for (int i = 0; i < 300 && !preview; ++i) {
    Pump(100);
    preview = FindWindowExW(host, nullptr, L"ORVA", nullptr);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return Fail("the screen saver ended before drawing");
  }
  if (!preview) return Fail("no preview window inside the host");
  RECT inner, outer;
  GetClientRect(preview, &inner);
  GetClientRect(host, &outer);
  if (inner.right != outer.right || inner.bottom != outer.bottom) return Fail("the preview does not fill the host");
  Pump(1500);
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return Fail("the screen saver ended while previewing");
  DestroyWindow(host);
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    return Fail("the screen saver did not end when its host closed");
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  if (status != 0) return Fail("the screen saver ended with a status other than 0");
  std::printf("preview %ldx%ld inside the host; ended with 0 when the host closed\n", inner.right, inner.bottom);
  return 0;
}
