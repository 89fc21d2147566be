// The POSIX calls of posix_bridge.h with Windows' own calls.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32_text.h"

namespace {
// "\\?\C:\a\b" gives "C:/a/b".
std::string PlainPath(const wchar_t* final) {
  std::string path = Utf8Of(final);
  if (path.compare(0, 4, "\\\\?\\") == 0) path.erase(0, 4);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string FinalPathOf(HANDLE handle) {
  wchar_t buffer[32768];
  DWORD n = GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= 32768) return {};
  return PlainPath(buffer);
}

ssize_t CopyOut(const std::string& text, char* target, size_t size) {
  if (text.empty()) {
    errno = ENOENT;
    return -1;
  }
  size_t n = text.size() < size ? text.size() : size;
  std::memcpy(target, text.data(), n);
  return ssize_t(n);
}
}  // namespace

char* realpath(const char* path, char* resolved) {
  HANDLE handle = CreateFileW(WideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return nullptr;
  }
  std::string real = FinalPathOf(handle);
  CloseHandle(handle);
  if (real.empty() || real.size() >= 4096) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (!resolved) resolved = static_cast<char*>(std::malloc(real.size() + 1));
  std::memcpy(resolved, real.c_str(), real.size() + 1);
  return resolved;
}

ssize_t readlink(const char* path, char* target, size_t size) {
  int fd = -1;
  if (std::sscanf(path, "/proc/self/fd/%d", &fd) == 1) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return CopyOut(handle == INVALID_HANDLE_VALUE ? std::string() : FinalPathOf(handle), target, size);
  }
  if (std::strcmp(path, "/proc/self/exe") == 0) {
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return CopyOut(n ? PlainPath(buffer) : std::string(), target, size);
  }
  errno = EINVAL;
  return -1;
}

int mkostemp(char* pattern, int flags) {
  size_t length = std::strlen(pattern);
  if (length < 6) {
    errno = EINVAL;
    return -1;
  }
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t seed = uint64_t(now.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ uint64_t(attempt) * 7919u;
    for (size_t i = length - 6; i < length; ++i) {
      pattern[i] = letters[seed % 36];
      seed /= 36;
    }
    // Shared for deletion, so that the finished file can be renamed into place while still open.
    HANDLE handle = CreateFileW(WideOf(pattern).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      errno = GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
      return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY | (flags & _O_NOINHERIT));
    if (fd < 0) CloseHandle(handle);
    return fd;
  }
  return -1;
}

int fchmod(int, unsigned) { return 0; }

int link(const char* from, const char* to) {
  if (CreateHardLinkW(WideOf(to).c_str(), WideOf(from).c_str(), nullptr)) return 0;
  errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
  return -1;
}

int fsync(int fd) { return _commit(fd); }

int fcntl(int, int, ...) { return 0; }

int mallopt(int, int) { return 1; }

extern "C" int OrvaRename(const char* from, const char* to) {
  if (MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  DWORD code = GetLastError();
  errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
  return -1;
}
