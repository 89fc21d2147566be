// A bridge for the files that still make POSIX calls (outputs, data files, recordings, the
// programs' option handling): on Windows each call is carried out with the system's own calls
// (win32_posix_bridge.cpp; wide names at the system, UTF-8 with `/` inside). Force-included in
// the Windows build only. Files should move to back-end forms of their own over time.
#pragma once
#ifdef __cplusplus
#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <dirent.h>
#include <signal.h>
#include <pthread.h>
#include <time.h>

#define O_CLOEXEC _O_NOINHERIT
#define O_NOCTTY 0
#define O_NONBLOCK 0
#define F_GETFL 3
#define F_SETFL 4
#define SIGPIPE 13
#define M_MMAP_THRESHOLD (-3)
#define M_TRIM_THRESHOLD (-1)
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

// Signals: Windows delivers no SIGINT/SIGTERM inside a thread, so there is nothing to hold (the
// console control handler, win32_signals.cpp, runs on a thread of its own).
typedef _sigset_t sigset_t;
#define SIG_BLOCK 0
#define SIG_SETMASK 2
inline int sigemptyset(sigset_t* set) { return *set = 0, 0; }
inline int sigaddset(sigset_t*, int) { return 0; }
// Only kill(pid, 0), "does the process exist".
int kill(pid_t pid, int signal);
// File ownership is not POSIX's: every file is this user's (stat's st_uid is 0).
inline unsigned geteuid() { return 0; }
// Windows has no links a program sees (under Wine or otherwise): lstat is stat.
#define S_ISLNK(mode) 0
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
// File times in whole seconds; the one comparison the portable code makes (an output's
// left-over temporaries, older than the run) is found by argument-dependent lookup.
#define st_mtim st_mtime
inline bool Before(time_t a, const timespec& b) { return a < b.tv_sec; }
#define CLOCK_REALTIME_COARSE CLOCK_REALTIME
// A folder listing's "descriptor": a handle to its path for fstatat and RemoveTreeAt.
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
int dirfd(DIR* listing);
// The folder a dirfd() value stands for ("" for AT_FDCWD).
const char* OrvaFolderOf(int folder);
int fstatat(int folder, const char* name, struct stat* info, int flags);
// The data reaches the disk at fsync on Windows; nothing to start early.
#define SYNC_FILE_RANGE_WAIT_BEFORE 1
#define SYNC_FILE_RANGE_WRITE 2
#define SYNC_FILE_RANGE_WAIT_AFTER 4
inline int sync_file_range(int, off_t, off_t, unsigned) { return 0; }
// A new folder from a name ending in XXXXXX.
char* mkdtemp(char* pattern);

// The real path of a file or folder: its final path with drive letter, `/` separators.
char* realpath(const char* path, char* resolved);
// Only "/proc/self/fd/N" (what an open descriptor leads to) and "/proc/self/exe" are known.
ssize_t readlink(const char* path, char* target, size_t size);
// A new file from a name ending in XXXXXX, opened for reading and writing, binary.
int mkostemp(char* pattern, int flags);
// Windows' permissions are not POSIX modes: nothing to do.
int fchmod(int fd, unsigned mode);
// A hard link, which fails when `to` exists.
int link(const char* from, const char* to);
int fsync(int fd);
// Descriptor flags: nothing to set on Windows (no non-blocking files).
int fcntl(int fd, int command, ...);
int mallopt(int parameter, int value);
// Replaces an existing file too, and works on a file still open (the bridge opens files with
// FILE_SHARE_DELETE), as POSIX rename does.
extern "C" int OrvaRename(const char* from, const char* to);
#define rename OrvaRename
#endif
