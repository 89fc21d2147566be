#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/path_names.h"
#include "platform/remove_tree.h"

namespace {

// ---- temporary files

// The temporary files of the outputs open now, in a fixed table that a signal handler can read
// without allocating: a slot's name is whole before Used is set. A slot is taken back when its
// file is gone (renamed into place or removed), which the next Open looks at; until then the
// handler's unlink finds nothing there, since the name holds this process's id and no other
// file can have it.
constexpr int TemporarySlots = 16;
struct TTemporarySlot {
  volatile sig_atomic_t Used;
  volatile sig_atomic_t Folder;  // a temporary folder, removed with everything in it
  char Path[PATH_MAX];
};
TTemporarySlot Temporaries[TemporarySlots];

// Enters a temporary file or folder in the table; its name must already exist. Called with
// the signals held.
void EnterTemporary(const std::string& path, bool folder) {
  for (TTemporarySlot& slot : Temporaries)
    if (slot.Used && access(slot.Path, F_OK) != 0) slot.Used = 0;
  for (TTemporarySlot& slot : Temporaries)
    if (!slot.Used && path.size() < PATH_MAX) {
      std::memcpy(slot.Path, path.c_str(), path.size() + 1);
      slot.Folder = folder;
      slot.Used = 1;
      break;
    }
}


constexpr size_t NameMax = 255;

// ".NAME.orvaPID.", the start of this process's temporary files for `target`.
std::string TemporaryStart(const std::string& target) {
  std::string tag = ".orva" + std::to_string(getpid()) + ".";
  std::string name = BaseName(target);
  // Room for the tag, the leading dot and the six random letters.
  size_t room = NameMax - tag.size() - 1 - 6;
  if (name.size() > room) name.resize(room);
  return "." + name + tag;
}

// When the first output of this run was opened: temporary files older than that are left over.
timespec RunStart() {
  static const timespec start = [] {
    timespec now{};
    // The coarse clock is the one file times are taken from.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
  }();
  return start;
}

bool Before(const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec; }

// Removes the temporary files that runs which have ended (stopped by a power cut or SIGKILL)
// left in `folder`: named as this code names them, regular files or folders of this user, older than this
// run, made by a process that no longer exists. Each folder is looked at once per run.
void RemoveStaleTemporaries(const std::string& folder) {
  static std::vector<std::string> cleaned;
  for (const std::string& seen : cleaned)
    if (seen == folder) return;
  cleaned.push_back(folder);
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  const timespec run = RunStart();
  while (dirent* entry = readdir(listing)) {
    // ".NAME.orvaPID.XXXXXX"
    std::string name = entry->d_name;
    if (name.size() < 15 || name[0] != '.' || name[name.size() - 7] != '.') continue;
    size_t tag = name.rfind(".orva", name.size() - 8);
    if (tag == std::string::npos || tag == 0) continue;
    std::string digits = name.substr(tag + 5, name.size() - 7 - tag - 5);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::atol(digits.c_str()));
    // Alive (or another user's): not ours to remove.
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat info;
    if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) || info.st_uid != geteuid() || !Before(info.st_mtim, run))
      continue;
    RemoveTreeAt(dirfd(listing), name.c_str());
  }
  closedir(listing);
}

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
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // As cp does: a link that leads nowhere is not written through, nor replaced by a file.
      char target[PATH_MAX];
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      return Fail(error, path,
                  "it is a link to '" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0) +
                      "', which does not exist; not writing through it");
    }
    Target = path;
  } else {
    return Fail(error, path, std::strerror(errno));
  }
  // Made exclusively (O_EXCL: never an existing file, never through a link), in the target's own
  // folder so that the rename is a single step.
  RemoveStaleTemporaries(FolderOf(Target));
  TSignalsHeld held;
  std::string pattern = FolderOf(Target) + "/" + TemporaryStart(Target) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  Fd = mkostemp(name.data(), O_CLOEXEC);
  if (Fd < 0) return Fail(error, path, std::strerror(errno));
  Temporary = name.data();
  EnterTemporary(Temporary, false);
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
    // In pieces: a signal is handled between two writes, and a large write to a file runs to
    // its end before any handler is.
    ssize_t n = write(Fd, bytes + done, std::min<size_t>(size - done, 1 << 20));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, Shown, n < 0 ? std::strerror(errno) : "nothing was written");
    // A large file goes to the disk as it is written, at most a piece behind, so that the
    // closing fsync, which no signal cuts short, has little left to do.
    if (!Temporary.empty() && n == 1 << 20) {
      off_t end = lseek(Fd, 0, SEEK_CUR);
      sync_file_range(Fd, end - n, n, SYNC_FILE_RANGE_WRITE);
      if (end > n)
        sync_file_range(Fd, 0, end - n, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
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

void RemoveTemporaryOutputs() {
  for (TTemporarySlot& slot : Temporaries) {
    if (!slot.Used) continue;
    if (slot.Folder)
      RemoveTreeAt(AT_FDCWD, slot.Path);
    else
      unlink(slot.Path);
  }
}

TSignalsHeld::TSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &Before);
}

TSignalsHeld::~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Before, nullptr); }

std::string MakeTemporaryFolder(const std::string& target) {
  RemoveStaleTemporaries(FolderOf(target));
  TSignalsHeld held;
  std::string pattern = FolderOf(target) + "/" + TemporaryStart(target) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) return {};
  EnterTemporary(name.data(), true);
  return name.data();
}

void RemoveTemporaryFolder(const std::string& path) {
  TSignalsHeld held;
  RemoveTreeAt(AT_FDCWD, path.c_str());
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
