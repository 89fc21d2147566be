// The message box of Windows itself.
#include <windows.h>

#include "platform/message_box.h"
#include "platform/win32_text.h"

// The owner carries a window handle as an integer, zero for none; false means the box could not be
// shown.
bool ShowMessageBox(const char* caption, const char* message, uint64_t owner) {
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(owner));
  return MessageBoxW(window, WideOf(message).c_str(), WideOf(caption).c_str(), MB_OK | MB_ICONERROR) != 0;
}
