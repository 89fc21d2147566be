#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/path_names.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  *error = "cannot write " + Quoted(path) + ": " + why;
  return false;
}

unsigned CurrentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

TOutputFile::~TOutputFile() { Abandon(); }

bool TOutputFile::Open(const std::string& path, const TOutputOptions& options, std::string* error) {
  Abandon();
  Options = options;
  Shown = path;
  IsDirect = false;
  if (path.empty()) return Fail(error, path, "no name given");
  unsigned mode = options.Mode & ~CurrentUmask() & 07777;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (options.NoReplace) return Fail(error, path, "it exists; it is left as it is");
    if (S_ISDIR(info.st_mode)) return Fail(error, path, "it is a folder");
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe is written into, never replaced. A pipe without a reader yet is
      // opened for reading too, so that opening it never waits for one.
      Fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (Fd < 0 && errno == ENXIO && S_ISFIFO(info.st_mode)) Fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      if (Fd < 0) return Fail(error, path, std::strerror(errno));
      fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
      IsDirect = true;
      return true;
    }
    // An existing file that this user may not write stays as it is, as it would for open().
    if (access(path.c_str(), W_OK) != 0) return Fail(error, path, std::strerror(errno));
    char real[PATH_MAX];
    // Through a link, the file it leads to is replaced and the link stays.
    Target = realpath(path.c_str(), real) ? std::string(real) : path;
    mode = (info.st_mode & 07777) | (options.Mode & 0111 & ~CurrentUmask());
  } else if (errno == ENOENT) {
    Target = path;
  } else {
    return Fail(error, path, std::strerror(errno));
  }
  // Made exclusively (O_EXCL: never an existing file, never through a link), in the target's own
  // folder so that the rename is a single step.
  std::string pattern = FolderOf(Target) + "/." + BaseName(Target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  Fd = mkostemp(name.data(), O_CLOEXEC);
  if (Fd < 0) return Fail(error, path, std::strerror(errno));
  Temporary = name.data();
  if (fchmod(Fd, mode) != 0) {
    int failure = errno;
    Abandon();
    return Fail(error, path, std::strerror(failure));
  }
  return true;
}

bool TOutputFile::Write(const void* data, size_t size, std::string* error) {
  if (Fd < 0) return Fail(error, Shown, "it is not open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(Fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, Shown, n < 0 ? std::strerror(errno) : "nothing was written");
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TOutputFile::Finish(bool keepOpen, std::string* error) {
  if (Fd < 0) return Fail(error, Shown, "it is not open");
  if (!Temporary.empty()) {
    // The data reaches the disk before the name does, so a crash never leaves an empty file
    // where the old one was.
    if (fsync(Fd) != 0) {
      int failure = errno;
      Abandon();
      return Fail(error, Shown, std::strerror(failure));
    }
    int placed = Options.NoReplace ? link(Temporary.c_str(), Target.c_str()) : rename(Temporary.c_str(), Target.c_str());
    if (placed != 0) {
      int failure = errno;
      Abandon();
      return Fail(error, Shown, failure == EEXIST ? "it exists; it is left as it is" : std::strerror(failure));
    }
    if (Options.NoReplace) unlink(Temporary.c_str());
    Temporary.clear();
  }
  if (keepOpen) return true;
  int closed = close(Fd);
  Fd = -1;
  if (closed != 0) return Fail(error, Shown, std::strerror(errno));
  return true;
}

bool TOutputFile::Commit(std::string* error) { return Finish(false, error); }
bool TOutputFile::CommitAndKeepOpen(std::string* error) { return Finish(true, error); }

void TOutputFile::Abandon() {
  if (Fd >= 0) close(Fd);
  Fd = -1;
  if (!Temporary.empty()) unlink(Temporary.c_str());
  Temporary.clear();
}

bool WriteOutputFile(const std::string& path, const void* data, size_t size, const TOutputOptions& options,
                     std::string* error) {
  TOutputFile file;
  return file.Open(path, options, error) && file.Write(data, size, error) && file.Commit(error);
}

namespace {
// A file that may not exist yet, named by its real folder and its own name.
std::string PlaceOf(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(FolderOf(path).c_str(), real)) return {};
  return std::string(real) + "/" + BaseName(path);
}
}  // namespace

bool CheckOutputIsNoInput(const std::string& output, const std::vector<TNamedInput>& inputs, std::string* error) {
  if (output.empty()) return true;
  struct stat out;
  bool outExists = stat(output.c_str(), &out) == 0;
  for (const TNamedInput& input : inputs) {
    if (input.Path.empty()) continue;
    struct stat in;
    bool same;
    if (stat(input.Path.c_str(), &in) == 0)
      same = outExists && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    else  // neither exists yet (another output of the same run): the same place is the same file
      same = !outExists && !PlaceOf(output).empty() && PlaceOf(output) == PlaceOf(input.Path);
    if (same) {
      *error = "refusing to write " + Quoted(output) + ": it is the same file as " + input.Role + " " +
               Quoted(input.Path);
      return false;
    }
  }
  return true;
}

std::string OwnProgramPath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}
