#include "authoring/diagnostics.h"

#include <algorithm>

std::string FormatDiagnostic(const TDiagnostic& diagnostic) {
  std::string text = diagnostic.File;
  if (diagnostic.Line > 0) text += ":" + std::to_string(diagnostic.Line) + ":" + std::to_string(diagnostic.Column);
  return text + ": error: " + diagnostic.Message;
}

TSourceMap::TSourceMap(std::string_view text) : Text(text) {
  LineStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') LineStarts.push_back(i + 1);
  }
}

void TSourceMap::Locate(size_t offset, int* line, int* column) const {
  offset = std::min(offset, Text.size());
  size_t index = std::upper_bound(LineStarts.begin(), LineStarts.end(), offset) - LineStarts.begin() - 1;
  *line = static_cast<int>(index) + 1;
  int col = 1;
  for (size_t i = LineStarts[index]; i < offset; ++i)
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80) ++col;
  *column = col;
}

void TDiagnostics::Error(size_t offset, std::string message) {
  if (Errors.size() >= MaxErrors) return;
  TDiagnostic diagnostic;
  diagnostic.File = File;
  if (Map) Map->Locate(offset, &diagnostic.Line, &diagnostic.Column);
  diagnostic.Message = std::move(message);
  Errors.push_back(std::move(diagnostic));
}

void TDiagnostics::ErrorWithoutPosition(std::string message) {
  if (Errors.size() >= MaxErrors) return;
  Errors.push_back({File, 0, 0, std::move(message)});
}

std::string WithArticle(std::string_view noun) {
  bool vowel = !noun.empty() && std::string_view("AEIOUaeiou").find(noun[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}
