// The shortest text that reads back as the same float, for the compiler built by emscripten,
// whose C++ library has std::to_chars for integers only. Forced into the compiler's sources
// there (-include), it gives the form the full library gives: the digits of the shortest
// round trip, written fixed or with an exponent, whichever is shorter (fixed on a tie).
#pragma once
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace std {

inline to_chars_result to_chars(char* first, char* last, float value) {
  char text[48];
  if (value != value) {
    std::strcpy(text, std::signbit(value) ? "-nan" : "nan");
  } else if (value == __builtin_inff() || value == -__builtin_inff()) {
    std::strcpy(text, value < 0 ? "-inf" : "inf");
  } else if (value == 0) {
    std::strcpy(text, std::signbit(value) ? "-0" : "0");
  } else {
    char scientific[32];
    int digits = 1;
    for (; digits < 9; ++digits) {
      std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
      if (std::strtof(scientific, nullptr) == value) break;
    }
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
    // scientific: [-]d[.ddd]e±XX; its digits and exponent give the fixed form.
    const char* p = scientific;
    std::string sign = *p == '-' ? (++p, "-") : "";
    std::string mantissa;
    for (; *p != 'e'; ++p)
      if (*p != '.') mantissa += *p;
    int exponent = std::atoi(p + 1);
    std::string fixed;
    int point = exponent + 1;  // digits before the point
    if (point <= 0) {
      fixed = "0." + std::string(static_cast<size_t>(-point), '0') + mantissa;
    } else if (point >= static_cast<int>(mantissa.size())) {
      fixed = mantissa + std::string(static_cast<size_t>(point) - mantissa.size(), '0');
    } else {
      fixed = mantissa.substr(0, static_cast<size_t>(point)) + "." + mantissa.substr(static_cast<size_t>(point));
    }
    bool exponentShorter = std::strlen(scientific) - sign.size() < fixed.size();
    std::string shortest = sign + (exponentShorter ? std::string(scientific + sign.size()) : fixed);
    std::snprintf(text, sizeof text, "%s", shortest.c_str());
  }
  size_t size = std::strlen(text);
  if (static_cast<size_t>(last - first) < size) return {last, errc::value_too_large};
  std::memcpy(first, text, size);
  return {first + size, errc{}};
}

}  // namespace std
