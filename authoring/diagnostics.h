// Compile errors as values: a message with the file, line and column it is about.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TDiagnostic {
  std::string File;
  int Line = 0;  // 1-based; 0 when the message is about the whole file
  int Column = 0;
  std::string Message;
  bool Warning = false;  // a likely mistake that still builds (unless warnings are errors)
};

// "file:line:col: error: message" (or "warning:"), the form editors and build tools understand.
std::string FormatDiagnostic(const TDiagnostic& diagnostic);

// Turns byte offsets of a text into lines and columns. A line ends at "\n", "\r\n" or a lone
// "\r"; columns count characters (UTF-8 sequences), from 1.
class TSourceMap {
 public:
  explicit TSourceMap(std::string_view text);
  void Locate(size_t offset, int* line, int* column) const;

 private:
  std::string_view Text;
  std::vector<size_t> LineStarts;
};

// "; did you mean 'Position'?" when one of `known` is a likely misspelling of `word` (a few
// letters apart, ignoring case), else "".
std::string DidYouMean(std::string_view word, const std::vector<std::string>& known);

// "a Model", "an Application": a noun with its indefinite article, for messages.
std::string WithArticle(std::string_view noun);

class TDiagnostics {
 public:
  static constexpr size_t MaxErrors = 200;  // a broken file should not bury the first errors

  TDiagnostics(std::string file, const TSourceMap* map) : File(std::move(file)), Map(map) {}
  void Error(size_t offset, std::string message);
  void ErrorWithoutPosition(std::string message);
  void Warn(size_t offset, std::string message);
  bool Any() const { return !Errors.empty(); }
  // Orders both lists by line and column (a stable sort: messages at one place keep their
  // order); with `warningsAreErrors` the warnings join the errors.
  void Finish(bool warningsAreErrors);

  std::string File;
  const TSourceMap* Map;
  std::vector<TDiagnostic> Errors;
  std::vector<TDiagnostic> Warnings;
};
