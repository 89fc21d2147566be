// The decimal text of a float's integer part, as text and file names show numbers.
#pragma once
#include <string>

// The integer part of `value` (truncated towards zero) in decimal, without leading zeros, with a
// minus sign whenever value < 0, also when the integer part is 0 (-0.5 gives "-0"). No decimal
// point, no grouping. Integer parts beyond the 32-bit range show the nearest 32-bit value
// (-2147483648 or 2147483647); NaN shows "0".
std::string IntegerText(float value);
