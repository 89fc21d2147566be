/*
 * Builds an output folder in full beside its target and then moves it into place. Open checks the
 * target: an existing folder must hold only owned names at its top and none of the inputs, while a
 * missing one gets its parent folders made. Open then makes the temporary folder that Path
 * returns, giving it the old folder's permissions, or 0755 less the umask. Commit swaps the two
 * with one exchange rename, or with two renames where exchange is unsupported, then removes the
 * old tree. Abandon, called by the destructor and on every failure, deletes the temporary tree, so
 * an output never committed leaves the target as it was.
 */
#include "tools/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/path_names.h"

namespace {

// Returns an empty string when realpath fails, for example on a missing path; such an input never
// matches the target's prefix in Open.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// "out//" becomes "out", while "/" is kept as it is.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Records a failure from the nftw callback, since that callback returns 0 to keep walking.
// RemoveTree resets it at the start of each call.
bool RemoveFailed = false;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) != 0) RemoveFailed = true;
  return 0;
}

}  // namespace

// Returns false when the walk itself fails, for example on a missing path, or when any entry could
// not be removed. The 16 caps how many descriptors nftw keeps open.
bool RemoveTree(const std::string& path) {
  RemoveFailed = false;
  // Depth first, links as links, never into another file system mounted below.
  if (nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) return false;
  return !RemoveFailed;
}

TOutputFolder::~TOutputFolder() { Abandon(); }

// Can be called repeatedly: once Temporary is cleared, a second call does nothing.
void TOutputFolder::Abandon() {
  if (!Temporary.empty()) RemoveTree(Temporary);
  Temporary.clear();
}

bool TOutputFolder::Open(const std::string& target, const std::vector<std::string>& owned,
                         const std::vector<TNamedInput>& inputs, std::string* error) {
  // Drops any earlier open temporary folder before a new target is checked.
  Abandon();
  Shown = target;
  Target = WithoutTrailingSlashes(target);
  struct stat info;
  // stat follows links, so a path where lstat succeeds but stat fails is a link to nothing.
  TargetExists = stat(Target.c_str(), &info) == 0;
  if (!TargetExists && lstat(Target.c_str(), &info) == 0) {
    *error = "'" + Shown + "' is a link to nothing";
    return false;
  }
  mode_t mode = 0;
  if (TargetExists) {
    if (!S_ISDIR(info.st_mode)) {
      *error = "'" + Shown + "' is not a folder";
      return false;
    }
    // The real path is used from here on, so the rename replaces the folder a link names rather
    // than the link itself.
    Target = Resolved(Target);
    mode = info.st_mode & 07777;
    DIR* listing = opendir(Target.c_str());
    if (!listing) {
      *error = "cannot read the folder '" + Shown + "': " + std::strerror(errno);
      return false;
    }
    std::string foreign;
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      // Only top-level names are checked: anything below an owned name such as "game" is replaced
      // without a look.
      if (name == "." || name == ".." || std::find(owned.begin(), owned.end(), name) != owned.end()) continue;
      foreign = name;
      break;
    }
    closedir(listing);
    if (!foreign.empty()) {
      *error = "refusing to replace the folder '" + Shown + "': it holds '" + foreign +
               "', which this command did not write there (the folder is replaced whole; give a new or empty folder)";
      return false;
    }
    // The trailing '/' keeps an input in "site2/x" from matching the target "site".
    std::string inside = Target + "/";
    for (const TNamedInput& input : inputs) {
      std::string path = Resolved(input.Path);
      if (path.compare(0, inside.size(), inside) == 0) {
        *error = "refusing to replace the folder '" + Shown + "': it holds " + input.Role + " ('" + input.Path +
                 "'), which the new folder would not keep";
        return false;
      }
    }
  } else {
    if (!MakeFolderPath(FolderOf(Target), error)) return false;
    // umask can only be read by setting it, so it is set and then restored. A mask of 022 gives
    // 0755, and 077 gives 0700.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0755 & ~mask;
  }
  Temporary = MakeTemporaryFolder(Target);
  if (Temporary.empty()) {
    *error = "cannot make a temporary folder beside '" + Shown + "' in '" + FolderOf(Target) + "': " + std::strerror(errno) +
             " (the folder is written beside its place and then put there whole)";
    return false;
  }
  // Permissions are set explicitly, so the new folder carries the old folder's mode, or the
  // umask-based one, after the swap.
  if (chmod(Temporary.c_str(), mode) != 0) {
    *error = "cannot set the permissions of '" + Temporary + "': " + std::strerror(errno);
    Abandon();
    return false;
  }
  return true;
}

bool TOutputFolder::Commit(std::string* error) {
  std::string old;
  // No signal between the steps of the swap: the handler removes the temporary folders, and
  // one of them may hold the old folder while the new one is not yet in place.
  {
    TSignalsHeld held;
    if (!TargetExists) {
      if (rename(Temporary.c_str(), Target.c_str()) != 0) {
        *error = "cannot put the folder '" + Shown + "' in place: " + std::strerror(errno);
        Abandon();
        return false;
      }
    } else if (renameat2(AT_FDCWD, Temporary.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE) == 0) {
      old = Temporary;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system that cannot swap two names: the old folder steps aside, the new one takes
      // its place, and the old one comes back if that fails.
      old = MakeTemporaryFolder(Target);
      if (old.empty() || rename(Target.c_str(), old.c_str()) != 0) {
        *error = "cannot move the old folder '" + Shown + "' aside: " + std::strerror(errno);
        // The folder just made to hold the old one is still empty here, so rmdir is enough.
        if (!old.empty()) rmdir(old.c_str());
        Abandon();
        return false;
      }
      if (rename(Temporary.c_str(), Target.c_str()) != 0) {
        *error = "cannot put the folder '" + Shown + "' in place: " + std::strerror(errno);
        // Moves the old folder back to its name, so the failure leaves the target as it was.
        rename(old.c_str(), Target.c_str());
        Abandon();
        return false;
      }
    } else {
      *error = "cannot put the folder '" + Shown + "' in place: " + std::strerror(errno);
      Abandon();
      return false;
    }
  }
  // Cleared before the old tree is removed, so Abandon and the destructor never touch the folder
  // now in place.
  Temporary.clear();
  // Leftovers of the old folder only set a message; the commit still returns true.
  if (!old.empty() && !RemoveTree(old)) *error = "the old folder's contents, moved to '" + old + "', could not all be removed";
  return true;
}

// Makes every prefix that ends before a '/', and then the whole path: "a/b/c" makes "a", "a/b" and
// "a/b/c". Starting at 1 skips the empty prefix of an absolute path, an existing entry counts as
// success, and an empty path makes nothing and returns true.
bool MakeFolderPath(const std::string& path, std::string* error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make the folder '" + part + "': " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
