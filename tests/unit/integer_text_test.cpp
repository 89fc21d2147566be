/*
 * Checks IntegerText, which writes a float's integer part, truncated toward zero, into a caller
 * buffer of IntegerTextSize chars and returns the length. The table covers signs, negative zero,
 * the float limits, the infinities and NaN.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/integer_text.h"

TEST(IntegerText, TruncatesTowardZeroAndKeepsTheSign) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3.7f, "3"},
      {-2.5f, "-2"},
      {0, "0"},
      {-0.0f, "0"},   // not below 0
      {-0.5f, "-0"},  // below 0, truncated to 0
      {0.999f, "0"},
      {-1, "-1"},
      {123456.9f, "123456"},
      {16777217.0f, "16777216"},  // the nearest float
      {1e10f, "10000000000"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
      {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) {
    char text[IntegerTextSize];
    // Filling with 'x' first means a missing terminator shows up as extra characters in the string
    // comparison.
    std::memset(text, 'x', sizeof text);
    int32_t length = IntegerText(c.value, text);
    EXPECT_EQ(std::string(text), c.text) << c.value;
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.text))) << c.value;
  }
}
