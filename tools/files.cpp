// File helpers and error printing shared by the commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "authoring/compiler.h"
#include "authoring/diagnostics.h"
#include "tools/commands.h"

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "cannot read '" + path + "': not a regular file";
    close(fd);
    return false;
  }
  data->clear();
  uint8_t buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, unsigned mode, std::string* error) {
  std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot write '" + path + "': " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The mode given to open is reduced by the umask; an executable must stay executable.
  if (fchmod(fd, mode) != 0 || close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write '" + path + "': " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

int ReportErrors(const std::vector<TDiagnostic>& errors) {
  for (const TDiagnostic& error : errors) std::fprintf(stderr, "%s\n", FormatDiagnostic(error).c_str());
  if (errors.size() >= TDiagnostics::MaxErrors) std::fprintf(stderr, "orva: too many errors; stopped reporting\n");
  return errors.empty() ? ExitOk : ExitInputError;
}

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
