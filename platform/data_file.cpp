#include "platform/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/path_names.h"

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

// Why a name is refused before anything is opened, or null.
const char* NameRefusal(const char* name) {
  if (std::strlen(name) > static_cast<size_t>(DataFileNameMax)) return "has a name longer than 255 bytes";
  if (name[0] == '/') return "is refused: names are relative to the game's folder";
  if (HasParentPart(name)) return "is refused: a name may not contain \"..\"";
  return nullptr;
}

const char OutsideRefusal[] = "is refused: it leads outside the game's folder";

// Opens `path`, a name in the real folder `base` (ending in '/'), as ReadConfinedFile does: the
// descriptor, -1 with errno when it cannot be opened, -2 when it leads outside the folder.
int OpenInFolder(const std::string& base, const std::string& path) {
  // Non-blocking, so that a name leading to a pipe cannot stall the game; regular files ignore it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  // Checked on what was opened, not on the name, so that no link swapped in between escapes.
  if (OpenedPath(fd).compare(0, base.size(), base) != 0) {
    close(fd);
    return -2;
  }
  return fd;
}

}  // namespace

// The player's own reading, which GatherDataFiles follows step by step (apart here, as the
// runtime that games are packed with is kept small).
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

// ---- the whole set, for the tools and the output checks

bool IsNumberedName(const std::string& name, const std::string& stem) {
  if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  std::string number = name.substr(stem.size());
  if (number == "inf" || number == "-inf" || number == "nan") return true;
  size_t digits = number[0] == '-' ? 1 : 0;
  if (digits == number.size() || (number[digits] == '0' && number.size() > digits + 1)) return false;
  return std::all_of(number.begin() + static_cast<long>(digits), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// "sub/lvl" gives "sub/" and "lvl".
void SplitName(const std::string& name, std::string* sub, std::string* stem) {
  size_t slash = name.find_last_of('/');
  *sub = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  *stem = name.substr(sub->size());
}

// The names in `folder` that the numbered name `stem` can become.
std::vector<std::string> NumberedNames(const std::string& folder, const std::string& stem) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (dirent* entry = readdir(listing))
      if (IsNumberedName(entry->d_name, stem)) names.push_back(entry->d_name);
    closedir(listing);
  }
  return names;
}

std::string DataFileMessage(const std::string& name, const char* why) { return "Data file \"" + name + "\" " + why; }

// Where a file is or would be made: its real path, or its real folder and its own name.
std::string ResolvedPlace(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return real;
  if (!realpath(FolderOf(path).c_str(), real)) return {};
  std::string folder = real;
  return (folder == "/" ? std::string() : folder) + "/" + BaseName(path);
}

}  // namespace

bool GatherDataFiles(const TDataFiles& files, std::vector<TDataFileBytes>* found, std::vector<std::string>* missing,
                     std::string* error) {
  char resolved[PATH_MAX];
  if (!realpath(files.Folder.c_str(), resolved)) {
    *error = "cannot find the game's folder '" + files.Folder + "': " + std::strerror(errno);
    return false;
  }
  std::string base = resolved;
  if (base.back() != '/') base += '/';
  std::vector<std::string> names;
  for (const TDataFileName& entry : files.Names) {
    if (const char* why = NameRefusal(entry.Name.c_str())) {
      *error = DataFileMessage(entry.Name, why);
      return false;
    }
    if (!entry.Numbered) {
      names.push_back(entry.Name);
      continue;
    }
    std::string sub, stem;
    SplitName(entry.Name, &sub, &stem);
    for (const std::string& name : NumberedNames(base + sub, stem)) names.push_back(sub + name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    if (const char* why = NameRefusal(name.c_str())) {
      *error = DataFileMessage(name, why);
      return false;
    }
    int fd = OpenInFolder(base, base + name);
    if (fd == -2) {
      *error = DataFileMessage(name, OutsideRefusal);
      return false;
    }
    if (fd < 0 && errno == ENOENT) {
      missing->push_back(name);
      continue;
    }
    std::string cannot = "Cannot read data file \"" + name + "\" (" + base + name + "): ";
    if (fd < 0) {
      *error = cannot + std::strerror(errno);
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > std::numeric_limits<int32_t>::max()) {
      close(fd);
      *error = cannot + "not a regular file of at most 2 GiB";
      return false;
    }
    TDataFileBytes file{name, {}};
    file.Data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < file.Data.size()) {
      // In pieces, so that a signal is handled between them.
      ssize_t n = read(fd, file.Data.data() + done, std::min<size_t>(file.Data.size() - done, 1 << 20));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = cannot + (n < 0 ? std::strerror(errno) : "it shrank while being read");
        close(fd);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    close(fd);
    found->push_back(std::move(file));
  }
  return true;
}

bool CheckOutputIsNoDataFile(const std::string& output, const TDataFiles& files, std::string* error) {
  if (output.empty() || files.Names.empty()) return true;
  std::string place = ResolvedPlace(output);
  char real[PATH_MAX];
  if (place.empty() || !realpath(files.Folder.c_str(), real)) return true;
  std::string base = real;
  std::string outFolder = FolderOf(place), outName = BaseName(place);
  struct stat out, outPlace;
  bool outExists = stat(output.c_str(), &out) == 0;
  if (stat(outFolder.c_str(), &outPlace) != 0) return true;
  for (const TDataFileName& entry : files.Names) {
    std::string sub, stem;
    SplitName(entry.Name, &sub, &stem);
    char folder[PATH_MAX];
    if (!realpath((base + "/" + sub).c_str(), folder)) continue;
    // The same folder by identity, so that one reached through a bind mount is the same too.
    struct stat place;
    bool sameFolder = stat(folder, &place) == 0 && place.st_dev == outPlace.st_dev && place.st_ino == outPlace.st_ino;
    std::string hit;
    if (sameFolder && (outName == stem || (entry.Numbered && IsNumberedName(outName, stem)))) hit = sub + outName;
    // Another name of a file the game reads (a hard link) is that file too.
    std::vector<std::string> present = entry.Numbered ? NumberedNames(folder, stem) : std::vector<std::string>{stem};
    for (size_t i = 0; outExists && hit.empty() && i < present.size(); ++i) {
      struct stat in;
      if (stat((std::string(folder) + "/" + present[i]).c_str(), &in) == 0 && in.st_dev == out.st_dev &&
          in.st_ino == out.st_ino)
        hit = sub + present[i];
    }
    if (!hit.empty()) {
      *error = "refusing to write '" + output + "': it " + (outExists ? "is the same file as" : "would be") +
               " a data file the game reads, '" + hit + "'";
      return false;
    }
  }
  return true;
}
