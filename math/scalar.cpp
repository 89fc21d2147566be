/*
 * Scalar math: a clamped smoothstep, integer and real powers, and trig helpers that evaluate in
 * double and round once to float. PowerF sends integral exponents to PowerInt's repeated squaring
 * and all others through exp and log.
 */
#include "math/scalar.h"

#include <cmath>

float SmoothStep(float edge0, float edge1, float x) {
  // A NaN x fails this test and gives 0.
  if (!(x >= edge0)) return 0.0f;
  if (x >= edge1) return 1.0f;
  float t = (x - edge0) / (edge1 - edge0);
  return t * t * (3.0f - 2.0f * t);
}

// For n = 5 (binary 101), result takes base, square becomes base squared and then base to the
// fourth, and result ends as base to the fifth.
float PowerInt(float base, int32_t n) {
  // The magnitude as unsigned, so that n = INT32_MIN has one.
  uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  float result = 1.0f;
  float square = base;
  while (bits) {
    if (bits & 1u) result *= square;
    bits >>= 1;
    if (bits) square *= square;
  }
  return n < 0 ? 1.0f / result : result;
}

float PowerF(float base, float exponent) {
  if (exponent == 0.0f) return 1.0f;
  if (base == 0.0f && exponent > 0.0f) return 0.0f;
  // Compared in double: 2147483647 has no exact float, and 2^31 must not reach the integer path.
  if (std::trunc(exponent) == exponent && std::fabs(static_cast<double>(exponent)) <= 2147483647.0)
    return PowerInt(base, static_cast<int32_t>(exponent));
  // A negative base reaches this line only with a non-integral or very large exponent, and its log
  // is NaN.
  return static_cast<float>(std::exp(static_cast<double>(exponent) * std::log(static_cast<double>(base))));
}

float TanF(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }

float ArcTan2F(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

void SinCosF(float angle, float& outSin, float& outCos) {
  double a = angle;
  outSin = static_cast<float>(std::sin(a));
  outCos = static_cast<float>(std::cos(a));
}

float TurnsToRadians(float x) { return static_cast<float>(static_cast<double>(x) * 6.283185307179586); }
