// Process-level services every subsystem may call: fatal errors, command-line options and the
// two whole-file helpers.
#pragma once
#include <cstdint>
#include <string>

// Ends the process at once: shows the "ORVA Error" box when a display hook is installed,
// writes "ORVA Error: <message>" to standard error and exits with status 1.
[[noreturn]] void FatalError(const char* message);
// printf-style variant for messages that carry a name or an offset.
[[noreturn]] void FatalErrorF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installed by the window layer to show the message box; tests leave it unset.
using TFatalBoxHook = void (*)(const char* message);
void SetFatalBoxHook(TFatalBoxHook hook);

// A handler that FatalError calls first. Fuzz targets leave it by throwing or jumping back to
// the target, so that one input's fatal error does not end the whole run; the player returns
// from it after finishing a recording. When it returns, FatalError carries on and ends the
// process as usual.
using TFatalHandler = void (*)(const char* message);
void SetFatalHandler(TFatalHandler handler);

// Command line. The whole line is the program path and the arguments joined by spaces.
void SetCommandLine(int argc, char** argv);
const char* CommandLine();
int ArgumentCount();
const char* Argument(int index);  // 0 is the program path; nullptr past the end
// True when an argument holds '-' or '/' immediately followed by `letter` (case-sensitive),
// anywhere in it ("-fw"). The program path is not an argument and is never read.
// The screen saver answers true for 'f' and 's' without looking.
bool HasOption(char letter);
void SetScreensaverMode(bool on);
bool IsScreensaverMode();

// The executable's full path in a new 256-byte block (owned by the caller, free with delete[]).
char* ExeFileName();

// Opens a file for reading only when it is a regular file: a pipe or a device is refused
// without waiting on it, a folder with a message that says so. Answers the descriptor, or -1 with
// the reason in `why` ("it is a folder").
int OpenRegularFile(const char* path, std::string* why);

struct TFileData {
  uint8_t* Data;  // new[] block owned by the caller
  int32_t Size;
};
// Reads a whole file; `relativeToExe` puts the name behind the executable's folder.
// A file that cannot be opened or read is a fatal error naming it.
TFileData ReadFileToMemory(const char* name, bool relativeToExe);
// Same, but answers {nullptr, -1} instead of failing.
TFileData TryReadFileToMemory(const char* name, bool relativeToExe);
