// Text built like printf into a std::string. An error message made in one call costs a call; one
// made by chaining concatenations and number conversions costs code for every piece.
#pragma once
#include <cstdarg>
#include <string>

// No argument may point into *out, which is replaced.
void FormatText(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments of a caller's own variadic function (which keeps owning `args`).
void FormatTextV(std::string* out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
