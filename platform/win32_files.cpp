// The program path and opening files, with Windows' own calls: wide names at the system, UTF-8
// with `/` inside (Windows takes either separator), binary mode always.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system.h"
#include "platform/win32_text.h"

char* ExeFileName() {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    wide.resize(wide.size() * 2);
  }
  std::string path = Utf8Of(wide.c_str());
  for (char& c : path)
    if (c == '\\') c = '/';
  // The caller's block is at least 256 bytes, as elsewhere.
  char* name = new char[path.size() + 256];
  std::memcpy(name, path.c_str(), path.size() + 1);
  return name;
}

int OpenRegularFile(const char* path, std::string* why) {
  std::wstring wide = WideOf(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "it is a folder, not a file";
    return -1;
  }
  int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0 || !(info.st_mode & _S_IFREG)) {
    *why = "it is not a regular file (a pipe or a device)";
    _close(fd);
    return -1;
  }
  return fd;
}
