#include "platform/text_format.h"

#include <cstdarg>
#include <cstdio>

void FormatTextV(std::string* out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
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
