/*
 * Formats printf-style text into a std::string and escapes bytes that could act on a terminal.
 * FormatText gathers its arguments and hands them to FormatTextV, which first measures the output
 * and then writes it. EscapeControls walks the text, using Utf8Length to tell whole UTF-8
 * sequences, which are copied, from stray bytes, which are escaped.
 */
#include "platform/text_format.h"

#include <cstdarg>
#include <cstdio>

void FormatTextV(std::string* out, const char* format, va_list args) {
  va_list again;
  // The measuring call consumes args, so the writing call needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  // A format error gives a negative length, and the result is then an empty string.
  if (length < 0) length = 0;
  out->resize(static_cast<size_t>(length));
  // The string's buffer holds one more character for the terminating zero.
  std::vsnprintf(out->data(), static_cast<size_t>(length) + 1, format, again);
  va_end(again);
}

void FormatText(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextV(out, format, args);
  va_end(args);
}

namespace {
// Length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes), or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = at(i);
  // Lead 0xE3 gives 3 and 0xC5 gives 2; 0x80 to 0xC1 give 0.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && at(i + 1) < 0xA0) return 0;
  if (lead == 0xED && at(i + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && at(i + 1) < 0x90) return 0;
  if (lead == 0xF4 && at(i + 1) >= 0x90) return 0;
  return length;
}
}  // namespace

std::string EscapeControls(std::string_view text) {
  static const char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = c >= 0x80 ? Utf8Length(text, i) : 0;
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      unsigned char code = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out += Hex[code >> 4];
      out += Hex[code & 15];
    } else if (length > 0) {
      out.append(text.substr(i, length));
    } else {
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 15];
      length = 1;
    }
    i += length;
  }
  return out;
}
