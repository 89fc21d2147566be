// The folder is read with the getdents64 system call itself: the C library's directory streams
// allocate, which a signal handler that interrupted an allocation must not do.
#include "platform/remove_tree.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr int MaxDepth = 24;

void RemoveTreeAt(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno != EISDIR) return;
  int fd = depth < MaxDepth ? openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd >= 0) {
    struct TEntry {
      uint64_t Inode;
      int64_t Offset;
      unsigned short Length;
      unsigned char Type;
      char Name[1];
    };
    alignas(8) char buffer[2048];
    // Entries removed while the folder is read may hide others from that reading: read it
    // again from its start until a reading removes nothing.
    for (int pass = 0; pass < 8; ++pass) {
      bool removed = false;
      lseek(fd, 0, SEEK_SET);
      long n;
      while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const TEntry*>(buffer + at);
          at += entry->Length;
          const char* child = entry->Name;
          if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
          RemoveTreeAt(fd, child, depth + 1);
          removed = true;
        }
      }
      if (!removed) break;
    }
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void RemoveTreeAt(int parent, const char* name) { RemoveTreeAt(parent, name, 0); }
