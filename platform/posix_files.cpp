// The program path and opening files, with POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system.h"

char* ExeFileName() {
  // The buffer grows until the whole path fits: a program installed deep in a tree would
  // otherwise look for its project and data files under a cut-off name.
  for (size_t size = 256;; size *= 2) {
    char* name = new char[size];
    ssize_t n = readlink("/proc/self/exe", name, size);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < size) {
      name[n] = 0;
      return name;
    }
    delete[] name;
  }
}

int OpenRegularFile(const char* path, std::string* why) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file (a pipe or a device)";
    close(fd);
    return -1;
  }
  // Reads of a regular file never wait; the flag only mattered while opening.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
