#include "core/integer_text.h"

#include <cmath>
#include <cstdint>

std::string IntegerText(float value) {
  // Digits come from a 32-bit integer; a float outside its range (or NaN) would make the
  // conversion undefined, so it is clamped first.
  int64_t whole = 0;
  if (value >= 2147483647.0f)
    whole = INT32_MAX;
  else if (value <= -2147483648.0f)
    whole = INT32_MIN;
  else if (value == value)
    whole = static_cast<int32_t>(value);
  uint64_t magnitude = whole < 0 ? uint64_t(-whole) : uint64_t(whole);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  text.reserve(size_t(n) + 1);
  if (value < 0.0f) text.push_back('-');
  while (n > 0) text.push_back(digits[--n]);
  return text;
}
