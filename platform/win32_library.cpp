// The shared-library loader of Windows, and the UTF-8/UTF-16 conversions of the back end.
#include <windows.h>

#include <cstdio>

#include "platform/library_calls.h"
#include "platform/win32_text.h"

// A first call with no buffer measures the result, terminator included (the -1 length reads up to
// the NUL); zero means failure and gives an empty string. For "ab" n is 3, and the resize drops
// the terminator, leaving 2.
std::wstring WideOf(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// Measures, converts and trims the terminator as WideOf does, in the other direction.
std::string Utf8Of(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n - 1));
  return utf8;
}

namespace {
// Text of the last failed OpenLibrary; empty until one fails.
char LastError[512];

void RecordError(const char* name) {
  DWORD code = GetLastError();
  char reason[400] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, reason,
                 sizeof reason, nullptr);
  // The system's text ends in a line break.
  for (char* p = reason; *p; ++p)
    if (*p == '\r' || *p == '\n') *p = 0;
  // When the system has no text for the code, the message reads "not loaded".
  std::snprintf(LastError, sizeof LastError, "%s: %s (error %lu)", name, reason[0] ? reason : "not loaded",
                static_cast<unsigned long>(code));
}
}  // namespace

void* OpenLibrary(const char* name) {
  // The UTF-8 name reaches the system as UTF-16.
  HMODULE library = LoadLibraryW(WideOf(name).c_str());
  if (!library) RecordError(name);
  return reinterpret_cast<void*>(library);
}

void* LibraryEntry(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// Reports the latest failure, which stays even after later loads succeed.
const char* LibraryCallsError() { return LastError[0] ? LastError : "no reason given"; }
