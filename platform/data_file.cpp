#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Shows at most the start of a name that is too long to be printed whole.
[[noreturn]] void Refuse(const char* name, const char* why) {
  size_t length = std::strlen(name);
  if (length > 120)
    FatalErrorF("Data file \"%.120s...\" (%zu bytes) %s", name, length, why);
  FatalErrorF("Data file \"%s\" %s", name, why);
}

bool HasParentPart(const char* name) {
  for (const char* part = name; *part;) {
    const char* end = std::strchr(part, '/');
    size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
    if (length == 2 && part[0] == '.' && part[1] == '.') return true;
    if (!end) break;
    part = end + 1;
  }
  return false;
}

// The folder with links resolved, ending in '/'.
std::string RealFolder(const char* folder) {
  char resolved[PATH_MAX];
  if (!realpath(folder, resolved)) FatalErrorF("Cannot find the folder \"%s\" of the data files", folder);
  std::string real = resolved;
  if (real.back() != '/') real += '/';
  return real;
}

// Where an open descriptor really leads.
std::string OpenedPath(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return {};
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace

TFileData ReadConfinedFile(const char* folder, const char* name) {
  if (!name || !*name) FatalError("A data file has no name");
  if (std::strlen(name) > static_cast<size_t>(DataFileNameMax)) Refuse(name, "has a name longer than 255 bytes");
  if (name[0] == '/') Refuse(name, "is refused: names are relative to the game's folder");
  if (HasParentPart(name)) Refuse(name, "is refused: a name may not contain \"..\"");

  std::string base = RealFolder(folder);
  std::string path = base + name;
  // Non-blocking, so that a name leading to a pipe cannot stall the game; regular files ignore it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FatalErrorF("Cannot read data file \"%s\" (%s): %s", name, path.c_str(), std::strerror(errno));
  // Checked on what was opened, not on the name, so that no link swapped in between escapes.
  std::string opened = OpenedPath(fd);
  if (opened.compare(0, base.size(), base) != 0) {
    close(fd);
    Refuse(name, "is refused: it leads outside the game's folder");
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > std::numeric_limits<int32_t>::max()) {
    close(fd);
    FatalErrorF("Cannot read data file \"%s\" (%s): not a regular file of at most 2 GiB", name, path.c_str());
  }
  int32_t size = static_cast<int32_t>(st.st_size);
  uint8_t* data = new uint8_t[size > 0 ? size : 1];
  int32_t done = 0;
  int readError = 0;
  while (done < size) {
    ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  close(fd);
  if (done != size) {
    delete[] data;
    FatalErrorF("Cannot read data file \"%s\" (%s): %s", name, path.c_str(),
                readError ? std::strerror(readError) : "it shrank while being read");
  }
  return {data, size};
}

namespace {
std::string DataFolder;
}  // namespace

void SetDataFolder(const char* folder) { DataFolder = folder ? folder : ""; }

TFileData ReadDataFile(const char* name) {
  if (!DataFolder.empty()) return ReadConfinedFile(DataFolder.c_str(), name);
  char* folder = ExeFileName();
  char* slash = std::strrchr(folder, '/');
  if (slash)
    slash[1] = 0;
  else
    std::strcpy(folder, ".");
  TFileData data = ReadConfinedFile(folder, name);
  delete[] folder;
  return data;
}
