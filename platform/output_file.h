// The one way every program writes an output file. A regular (or missing) target is replaced
// at once through a temporary file made exclusively beside it, so a failed run leaves the old
// file whole; a target that exists and is not a regular file (a device, a pipe) is written into
// and never replaced, so "-o /dev/null" works. A link is written through to the file it leads
// to; a link that leads nowhere is refused. Outputs are checked against a command's inputs
// first: writing one over a file the command reads is refused before anything is written.
//
// A temporary file is named ".NAME.orvaPID.XXXXXX" (NAME cut short where the whole name would
// pass 255 bytes). A signal handler removes those of the outputs open now with
// RemoveTemporaryOutputs; opening an output removes those that an earlier run which has ended
// left beside it.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct TOutputOptions {
  // Permission bits of a new file (the umask applies); an existing file keeps its own, plus the
  // execute bits asked for here.
  unsigned Mode = 0644;
  // Refuse a target that exists instead of replacing it (orva new).
  bool NoReplace = false;
};

class TOutputFile {
 public:
  TOutputFile() = default;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  ~TOutputFile();  // abandons an output that was not committed

  // Opens the output for writing; false with a message naming the file.
  bool Open(const std::string& path, const TOutputOptions& options, std::string* error);
  bool Write(const void* data, size_t size, std::string* error);
  // Puts the written file in place: renames the temporary file over the target now.
  bool Commit(std::string* error);
  // Puts a file in place at once, before anything but its start is written, and keeps it open:
  // a recording that grows while the game runs survives a crash of the game.
  bool CommitAndKeepOpen(std::string* error);
  // Removes the temporary file (an output written straight into a device stays as it is).
  void Abandon();
  int Descriptor() const { return Fd; }
  // True when the target is written in place (a device or a pipe).
  bool Direct() const { return IsDirect; }

 private:
  bool Finish(bool keepOpen, std::string* error);
  int Fd = -1;
  bool IsDirect = false;
  TOutputOptions Options;
  std::string Target;     // where the file goes (links to a regular file followed)
  std::string Temporary;  // empty when writing directly
  std::string Shown;      // the name the user gave, for messages
};

// Removes the temporary files and folders of every output open now. Async-signal-safe: for a
// signal handler that then ends the process.
void RemoveTemporaryOutputs();

// SIGINT and SIGTERM wait while one lives (this thread's mask): for steps that must not be cut
// in two, such as making a temporary and entering it in the handler's table.
class TSignalsHeld {
 public:
  TSignalsHeld();
  ~TSignalsHeld();
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t Before;
};

// A new empty folder beside `target`, named as the temporary files are, which the signal
// handler removes with everything in it (and a later run does, once this one has ended). Empty
// on failure, with errno saying why.
std::string MakeTemporaryFolder(const std::string& target);
// Removes a temporary folder and everything in it, links as links.
void RemoveTemporaryFolder(const std::string& path);

// The whole file at once through TOutputFile.
bool WriteOutputFile(const std::string& path, const void* data, size_t size, const TOutputOptions& options,
                     std::string* error);

// One input of a command, with what to call it in a message ("the project", "the recording").
struct TNamedInput {
  std::string Path;
  std::string Role;
};

// False with a message when `output` is the same file as one of `inputs` (links and other names
// of one file included). An output that does not exist yet is no input's.
bool CheckOutputIsNoInput(const std::string& output, const std::vector<TNamedInput>& inputs, std::string* error);

// The running program's own file, as an input of the commands that write files.
std::string OwnProgramPath();
