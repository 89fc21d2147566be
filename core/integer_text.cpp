#include "core/integer_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int32_t IntegerText(float value, char* out) {
  int32_t length = 0;
  if (value < 0.0f) out[length++] = '-';
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 4);
    return 3;
  }
  // Every float of magnitude 2^23 and above is already whole, and the double holds it exactly,
  // so the printed digits are exact even for the largest floats.
  double whole = std::trunc(std::fabs(static_cast<double>(value)));
  int written = std::isinf(whole) ? std::snprintf(out + length, IntegerTextSize - length, "inf")
                                  : std::snprintf(out + length, IntegerTextSize - length, "%.0f", whole);
  return length + written;
}
