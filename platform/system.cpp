#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/text_format.h"

namespace {
TFatalBoxHook FatalBoxHook = nullptr;
TFatalHandler FatalHandler = nullptr;
std::string TheCommandLine;
int TheArgc = 0;
char** TheArgv = nullptr;
bool ScreensaverMode = false;
}  // namespace

void SetFatalBoxHook(TFatalBoxHook hook) { FatalBoxHook = hook; }
void SetFatalHandler(TFatalHandler handler) { FatalHandler = handler; }

void FatalError(const char* message) {
  if (FatalHandler) FatalHandler(message);
  // A message can carry a project's names: its control characters must not reach the terminal.
  std::string shown = EscapeControls(message);
  std::fprintf(stderr, "ORVA Error: %s\n", shown.c_str());
  std::fflush(stderr);
  // The hook may fail itself; it must never come back here.
  TFatalBoxHook hook = FatalBoxHook;
  FatalBoxHook = nullptr;
  if (hook) hook(shown.c_str());
  std::_Exit(1);
}

void FatalErrorF(const char* format, ...) {
  // Formatted whole, so that a message with long paths in it is not cut short.
  va_list args;
  va_start(args, format);
  std::string message;
  FormatTextV(&message, format, args);
  va_end(args);
  FatalError(message.c_str());
}

void SetCommandLine(int argc, char** argv) {
  TheArgc = argc;
  TheArgv = argv;
  TheCommandLine.clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) TheCommandLine += ' ';
    TheCommandLine += argv[i];
  }
}

const char* CommandLine() { return TheCommandLine.c_str(); }
int ArgumentCount() { return TheArgc; }
const char* Argument(int index) { return index >= 0 && index < TheArgc ? TheArgv[index] : nullptr; }

void SetScreensaverMode(bool on) { ScreensaverMode = on; }
#ifndef ORVA_PLAYERS_ONLY
#define ORVA_PLAYERS_ONLY 0
#endif
// A tree that builds only players (the size build) says so, and the screen saver's window code
// drops out of them.
bool IsScreensaverMode() { return ORVA_PLAYERS_ONLY ? false : ScreensaverMode; }

bool HasOption(char letter) {
  if (ScreensaverMode && (letter == 'f' || letter == 's')) return true;
  // The program path is not an option: a game under ~/my-sounds/ keeps its sound.
  for (int a = 1; a < TheArgc; ++a)
    for (const char* p = TheArgv[a]; p[0] && p[1]; ++p)
      if ((p[0] == '-' || p[0] == '/') && p[1] == letter) return true;
  return false;
}

static std::string ResolveName(const char* name, bool relativeToExe) {
  if (!relativeToExe) return name;
  char* exe = ExeFileName();
  const char* slash = std::strrchr(exe, '/');
  std::string path;
  FormatText(&path, "%.*s%s", static_cast<int>(slash ? slash + 1 - exe : std::strlen(exe)), exe, name);
  delete[] exe;
  return path;
}

TFileData TryReadFileToMemory(const char* name, bool relativeToExe) {
  std::string path = ResolveName(name, relativeToExe);
  std::string why;
  int fd = OpenRegularFile(path.c_str(), &why);
  if (fd < 0) return {nullptr, -1};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > std::numeric_limits<int32_t>::max()) {
    close(fd);
    return {nullptr, -1};
  }
  int32_t size = static_cast<int32_t>(st.st_size);
  uint8_t* data = new uint8_t[size > 0 ? size : 1];
  int32_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  close(fd);
  if (done != size) {
    delete[] data;
    return {nullptr, -1};
  }
  return {data, size};
}

TFileData ReadFileToMemory(const char* name, bool relativeToExe) {
  TFileData file = TryReadFileToMemory(name, relativeToExe);
  if (!file.Data) FatalErrorF("Cannot read file \"%s\"", ResolveName(name, relativeToExe).c_str());
  return file;
}
