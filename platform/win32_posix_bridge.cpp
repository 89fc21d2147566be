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
  // GetFinalPathNameByHandleW gives paths with the long-path prefix; dropping it and turning
  // backslashes into `/` gives the form the portable code expects.
  if (path.compare(0, 4, "\\\\?\\") == 0) path.erase(0, 4);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string FinalPathOf(HANDLE handle) {
  wchar_t buffer[32768];
  // A buffer too small makes n the size needed, so n at or above 32768 fails like n of 0, and the
  // empty result marks failure.
  DWORD n = GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= 32768) return {};
  return PlainPath(buffer);
}

// As POSIX readlink, no terminator is written and the text is cut to size: "C:/a" with size 2
// copies "C:" and returns 2. Empty text gives ENOENT.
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
  // No access rights are asked for, only a handle to read the final path from; backup semantics
  // let folders open as well.
  HANDLE handle = CreateFileW(WideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return nullptr;
  }
  std::string real = FinalPathOf(handle);
  CloseHandle(handle);
  // 4096 is PATH_MAX of posix_bridge.h, so a caller's PATH_MAX buffer always holds the path and
  // its terminator.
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
    // The counter, the process id in the high half and the attempt times a prime are mixed, so
    // attempts within one tick differ.
    uint64_t seed = uint64_t(now.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ uint64_t(attempt) * 7919u;
    // Each of the last six places takes the seed modulo 36 and divides it: seed 37 ends the name
    // in "bbaaaa".
    for (size_t i = length - 6; i < length; ++i) {
      pattern[i] = letters[seed % 36];
      seed /= 36;
    }
    // Shared for deletion, so that the finished file can be renamed into place while still open.
    HANDLE handle = CreateFileW(WideOf(pattern).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // CREATE_NEW refuses an existing name, which is tried again with new letters; any other
      // failure ends the call.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      errno = GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
      return -1;
    }
    // Only _O_NOINHERIT is taken from flags; on success the descriptor owns the handle, and on
    // failure it is closed here.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY | (flags & _O_NOINHERIT));
    if (fd < 0) CloseHandle(handle);
    return fd;
  }
  return -1;
}

int fchmod(int, unsigned) { return 0; }

int link(const char* from, const char* to) {
  // CreateHardLinkW takes the new name first, the reverse of link's order.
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

int kill(pid_t pid, int) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!process) {
    // An invalid parameter means no process has that id (ESRCH); other refusals mean one exists
    // but may not be opened (EPERM).
    errno = GetLastError() == ERROR_INVALID_PARAMETER ? ESRCH : EPERM;
    return -1;
  }
  DWORD code = 0;
  // A process that has ended can still be opened while handles to it remain, so its exit code
  // tells whether it runs.
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  if (running) return 0;
  errno = ESRCH;
  return -1;
}

namespace {
// The folders dirfd() has named, by number; a few are enough (each listing is used at once).
constexpr int FolderSlots = 8;
constexpr int FirstFolder = 1 << 20;
std::string Folders[FolderSlots];
int NextFolder = 0;
}  // namespace

int dirfd(DIR* listing) {
  // dd_name is the folder followed by "\*".
  std::string folder = listing->dd_name;
  if (folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "\\*") == 0) folder.resize(folder.size() - 2);
  // Slots are reused in turn: the ninth call takes slot 0 again, so a number stays good for the
  // next seven calls only.
  int slot = NextFolder++ % FolderSlots;
  Folders[slot] = folder;
  return FirstFolder + slot;
}

const char* OrvaFolderOf(int folder) {
  // Any other number, AT_FDCWD among them, gives "" and the name is taken as it stands.
  if (folder >= FirstFolder && folder < FirstFolder + FolderSlots) return Folders[folder - FirstFolder].c_str();
  return "";
}

int fstatat(int folder, const char* name, struct stat* info, int) {
  std::string base = OrvaFolderOf(folder);
  return stat((base.empty() ? std::string(name) : base + "/" + name).c_str(), info);
}

char* mkdtemp(char* pattern) {
  size_t length = std::strlen(pattern);
  if (length < 6) {
    errno = EINVAL;
    return nullptr;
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
    if (CreateDirectoryW(WideOf(pattern).c_str(), nullptr)) return pattern;
    // An existing folder is tried again with new letters, as in mkostemp.
    if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
    errno = GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return nullptr;
  }
  // A hundred taken names in a row end in EEXIST.
  errno = EEXIST;
  return nullptr;
}
