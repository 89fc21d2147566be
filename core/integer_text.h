// The decimal text of a float's integer part, as text displays and data-file names show it.
#pragma once
#include <cstdint>

// Room for the longest text: a sign and the 39 digits of the largest float, and the end mark.
constexpr int32_t IntegerTextSize = 48;

// Writes the value truncated toward zero as decimal digits without leading zeros, with a minus
// sign in front when the value is below 0 (also when the truncated value is 0, so -0.5 gives
// "-0"). Infinities give "inf" and "-inf", NaN gives "nan". Answers the length written;
// `out` must hold IntegerTextSize bytes.
int32_t IntegerText(float value, char* out);
