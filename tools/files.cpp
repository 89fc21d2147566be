// File helpers and error printing shared by the commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include <pugixml.hpp>

#include "app/application.h"
#include "app/files.h"
#include "app/startup.h"
#include "authoring/compiler.h"
#include "authoring/diagnostics.h"
#include "core/reader.h"
#include "platform/output_file.h"
#include "platform/path_names.h"
#include "platform/system.h"
#include "tools/commands.h"

// Opens the path with OpenRegularFile, whose reason goes into the message on failure, then appends
// 64 KiB blocks to *data until read returns 0. *data is cleared only after the open succeeds, so a
// failed open leaves it untouched, while a failed read leaves the bytes read so far.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
  std::string why;
  int fd = OpenRegularFile(path.c_str(), &why);
  if (fd < 0) {
    *error = "cannot read '" + path + "': " + why;
    return false;
  }
  data->clear();
  uint8_t buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried instead of being reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read '" + path + "': " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    data->insert(data->end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

// Only the permission mode is set among the output options: pack passes 0755 for the runnable
// game, and pack --web passes 0644 for each file of the site.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, unsigned mode, std::string* error) {
  TOutputOptions options;
  options.Mode = mode;
  return WriteOutputFile(path, data.data(), data.size(), options, error);
}

// Lists what a command reads: the project first, then one entry per element with a File attribute,
// joined to the project's folder. For example, "games/a.xml" holding File="snd/x.wav" adds
// "games/snd/x.wav". A project that cannot be opened or parsed yields only its own entry.
std::vector<TNamedInput> ProjectInputs(const std::string& project) {
  std::vector<TNamedInput> inputs = {{project, "the project"}};
  // Only a regular file is parsed here; the compiler reports anything else.
  std::string why;
  int fd = OpenRegularFile(project.c_str(), &why);
  // The descriptor only decides whether to parse; it is closed at once, and pugixml opens the path
  // on its own.
  if (fd < 0) return inputs;
  close(fd);
  std::string folder = FolderOf(project);
  pugi::xml_document document;
  if (!document.load_file(project.c_str())) return inputs;
  for (pugi::xpath_node found : document.select_nodes("//*[@File]"))
    inputs.push_back({folder + "/" + found.node().attribute("File").value(), "a file the project names"});
  return inputs;
}

TDataFiles GameDataFiles(const std::string& project, const std::vector<uint8_t>& image) {
  TDataFiles files{FolderOf(project), {}};
  // The stream takes its length as int32_t, so an empty image, or one over 0x7FFFFFFF bytes, gives
  // the folder with no names.
  if (image.empty() || image.size() > 0x7FFFFFFF) return files;
  StartEngine(false);
  // The image read as the player reads it, so that both find the same File components.
  auto* stream = new TNuInputStream(image.data(), static_cast<int32_t>(image.size()), false);
  TNuComponent* root = ReadProject(stream, &TNuApplication::Class, project.c_str());
  // The stream is freed once the tree is read, and the tree is destroyed after its file names are
  // taken out.
  delete stream;
  files.Names = GameDataFileNames(root);
  root->Destroy();
  return files;
}

// The && short-circuits, so the data-file check runs only when no input matched. Only the message
// of the first failing check is printed, prefixed with "orva COMMAND:".
bool OutputIsNoInput(const char* command, const std::string& output, const std::vector<TNamedInput>& inputs,
                     const TDataFiles* data) {
  std::string error;
  if (CheckOutputIsNoInput(output, inputs, &error) && (!data || CheckOutputIsNoDataFile(output, *data, &error)))
    return true;
  std::fprintf(stderr, "orva %s: %s\n", command, error.c_str());
  return false;
}

int ReportErrors(const std::vector<TDiagnostic>& errors) {
  for (const TDiagnostic& error : errors) std::fprintf(stderr, "%s\n", FormatDiagnostic(error).c_str());
  // The list holds at most MaxErrors entries once reporting stopped, so reaching that count is
  // taken to mean some errors went unprinted.
  if (errors.size() >= TDiagnostics::MaxErrors) std::fprintf(stderr, "orva: too many errors; stopped reporting\n");
  return errors.empty() ? ExitOk : ExitInputError;
}

// Warnings and errors are printed as one list, ordered by line and then by column. stable_sort
// keeps warnings ahead of errors at the same place. Only errors decide the exit status: warnings
// alone give ExitOk.
int ReportResult(const TCompileResult& result) {
  std::vector<TDiagnostic> all = result.Warnings;
  all.insert(all.end(), result.Errors.begin(), result.Errors.end());
  std::stable_sort(all.begin(), all.end(), [](const TDiagnostic& a, const TDiagnostic& b) {
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
  });
  for (const TDiagnostic& diagnostic : all) std::fprintf(stderr, "%s\n", FormatDiagnostic(diagnostic).c_str());
  if (result.Errors.size() >= TDiagnostics::MaxErrors) std::fprintf(stderr, "orva: too many errors; stopped reporting\n");
  return result.Errors.empty() ? ExitOk : ExitInputError;
}
