// Text built like printf into a std::string. An error message made in one call costs a call; one
// made by chaining concatenations and number conversions costs code for every piece.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

// No argument may point into *out, which is replaced.
void FormatText(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments of a caller's own variadic function (which keeps owning `args`).
void FormatTextV(std::string* out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// `text` as it may be shown on a terminal: control characters (C0, DEL and the C1 range, which
// can move the cursor, retitle or clear a terminal) and bytes that are not UTF-8 become "\x1b"
// (or "\u009b" for a C1 character written in UTF-8); a backslash stays as it is, everything else
// too.
std::string EscapeControls(std::string_view text);
