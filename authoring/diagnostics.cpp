/*
 * Turns byte offsets into file:line:column messages and collects them. `TSourceMap` records line
 * starts once, and `Locate` answers each offset from that index. `TDiagnostics` stores errors and
 * warnings up to a cap, locating each one through the map when it has one. `Finish` must run after
 * the last message: it merges warnings under --Werror and sorts both lists. `DidYouMean` and
 * `WithArticle` help compose message text.
 */
#include "authoring/diagnostics.h"

#include <algorithm>

#include "platform/text_format.h"

std::string FormatDiagnostic(const TDiagnostic& diagnostic) {
  // Names and text from the project reach the terminal here: their control characters are
  // shown escaped.
  std::string text = EscapeControls(diagnostic.File);
  if (diagnostic.Line > 0) text += ":" + std::to_string(diagnostic.Line) + ":" + std::to_string(diagnostic.Column);
  return text + (diagnostic.Warning ? ": warning: " : ": error: ") + EscapeControls(diagnostic.Message);
}

TSourceMap::TSourceMap(std::string_view text) : Text(text) {
  LineStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    // For "\r\n" the index moves onto the "\n", so the pair records one line start, not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') LineStarts.push_back(i + 1);
  }
}

void TSourceMap::Locate(size_t offset, int* line, int* column) const {
  offset = std::min(offset, Text.size());
  size_t index = std::upper_bound(LineStarts.begin(), LineStarts.end(), offset) - LineStarts.begin() - 1;
  *line = static_cast<int>(index) + 1;
  int col = 1;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a multi-byte character adds one
  // column.
  for (size_t i = LineStarts[index]; i < offset; ++i)
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80) ++col;
  *column = col;
}

void TDiagnostics::Error(size_t offset, std::string message) {
  // Past the cap, further errors are silently dropped.
  if (Errors.size() >= MaxErrors) return;
  TDiagnostic diagnostic;
  diagnostic.File = File;
  // Without a map, line and column stay 0 and the message prints with the file name only.
  if (Map) Map->Locate(offset, &diagnostic.Line, &diagnostic.Column);
  diagnostic.Message = std::move(message);
  Errors.push_back(std::move(diagnostic));
}

void TDiagnostics::Warn(size_t offset, std::string message) {
  if (Warnings.size() >= MaxErrors) return;
  TDiagnostic diagnostic;
  diagnostic.File = File;
  if (Map) Map->Locate(offset, &diagnostic.Line, &diagnostic.Column);
  diagnostic.Message = std::move(message);
  diagnostic.Warning = true;
  Warnings.push_back(std::move(diagnostic));
}

void TDiagnostics::Finish(bool warningsAreErrors) {
  if (warningsAreErrors) {
    for (TDiagnostic& warning : Warnings) {
      warning.Warning = false;
      warning.Message += " [--Werror]";
      // Converted warnings also obey the cap; any beyond it are lost.
      if (Errors.size() < MaxErrors) Errors.push_back(std::move(warning));
    }
    Warnings.clear();
  }
  auto before = [](const TDiagnostic& a, const TDiagnostic& b) {
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
  };
  std::stable_sort(Errors.begin(), Errors.end(), before);
  std::stable_sort(Warnings.begin(), Warnings.end(), before);
}

void TDiagnostics::ErrorWithoutPosition(std::string message) {
  if (Errors.size() >= MaxErrors) return;
  Errors.push_back({File, 0, 0, std::move(message)});
}

namespace {

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring case; stops counting
// past `limit`.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
  // When the lengths alone differ by more than the limit, no edit path can fit, so the table is
  // skipped.
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Counts swapping two neighbouring letters as one edit. Example: "Postiion" against
      // "Position" costs 1, where plain edit distance would cost 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string DidYouMean(std::string_view word, const std::vector<std::string>& known) {
  if (word.empty() || word.size() > 64) return "";
  // One edit for short words, up to a third of the letters for longer ones.
  size_t limit = std::max<size_t>(1, word.size() / 3);
  const std::string* best = nullptr;
  size_t bestDistance = limit + 1;
  for (const std::string& candidate : known) {
    // An exact match is skipped so a correctly spelt word never suggests itself.
    if (candidate == word) continue;
    size_t distance = EditDistance(word, candidate, limit);
    // The strict `<` keeps the earliest of several equally close candidates.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &candidate;
    }
  }
  return best ? "; did you mean '" + *best + "'?" : "";
}

std::string WithArticle(std::string_view noun) {
  // The article is chosen by the first letter alone, not by how the word sounds.
  bool vowel = !noun.empty() && std::string_view("AEIOUaeiou").find(noun[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}
