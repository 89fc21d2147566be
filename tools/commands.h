// The orva subcommands. Each lives in its own file and is listed once in main.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_file.h"
#include "platform/output_file.h"

// Exit codes: 0 done, 1 something is wrong with the input (or it cannot be read or written),
// 2 the command line itself is wrong.
enum : int { ExitOk = 0, ExitInputError = 1, ExitUsage = 2 };

struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string Output;  // -o
  std::string Player;  // --player
  // Options a command declares in ValueOptions, with their values, in command-line order.
  std::vector<std::pair<std::string, std::string>> Values;
  // Commands with "x" in Options: every argument, in order, for the command to read itself
  // (orva run hands the player options on).
  std::vector<std::string> Rest;
  // Options a command declares in FlagOptions that were given, in command-line order.
  std::vector<std::string> Flags;
  bool Help = false;
  bool WarningsAreErrors = false;  // --Werror, for commands with "w" in Options
};

struct TCommandInfo {
  const char* Name;
  const char* Usage;    // arguments after the command name
  const char* Summary;  // one line for the overview
  // Which options the command takes: "o" for -o, "p" for --player, "w" for --Werror, "x" reads
  // its own.
  const char* Options;
  int (*Run)(const TCommandLine& line);
  // Further options that take a value, space-separated ("--music --seconds"), and their help lines.
  const char* ValueOptions = "";
  const char* OptionHelp = "";
  // Options without a value, space-separated ("--web --single-file"); their help is in OptionHelp.
  const char* FlagOptions = "";
};

int RunBuild(const TCommandLine& line);
int RunDump(const TCommandLine& line);
int RunCheck(const TCommandLine& line);
int RunPack(const TCommandLine& line);
int RunAudio(const TCommandLine& line);
int RunClasses(const TCommandLine& line);
int RunRun(const TCommandLine& line);
int RunShot(const TCommandLine& line);
int RunNew(const TCommandLine& line);

// Help lines of the commands that have their own files.
extern const char RunHelp[];
extern const char ShotHelp[];
extern const char NewHelp[];

// Shared helpers of the commands.
// Ctrl-C and SIGTERM end any command at once: its temporary files are removed, the player of
// orva run (named with EndWithCommand; 0 for none) is ended, and orva dies of the signal.
void EndOnSignals();
void EndWithCommand(int player);
int UsageError(const char* command, const std::string& message);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error);
// Writes an output the one safe way (platform/output_file.h): a failed run leaves no
// half-written output, a device is written into, never replaced.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, unsigned mode, std::string* error);
// What compiling a text project reads: itself and the files its File attributes name (relative
// to its folder).
std::vector<TNamedInput> ProjectInputs(const std::string& project);
// What the compiled game reads at run time: the data files of its File components, relative to
// the project's folder, found in the image as the player finds them.
TDataFiles GameDataFiles(const std::string& project, const std::vector<uint8_t>& image);
// False, with the refusal printed as "orva COMMAND: ...", when `output` is one of `inputs` or a
// data file of `data`.
bool OutputIsNoInput(const char* command, const std::string& output, const std::vector<TNamedInput>& inputs,
                     const TDataFiles* data = nullptr);
// Prints compile errors to standard error; answers the exit code.
int ReportErrors(const std::vector<struct TDiagnostic>& errors);
// Prints a compile's warnings and errors in line order; answers the exit code.
int ReportResult(const struct TCompileResult& result);
