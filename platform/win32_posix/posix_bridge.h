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
