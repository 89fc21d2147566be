// Scalar helpers shared by geometry, expressions and the synthesizer. All results are 32-bit
// floats; NaN handling is fixed by the comparisons each helper makes.
#pragma once
#include <cstdint>

// b if a >= b, else a (so a NaN in either gives a).
inline float MinF(float a, float b) { return a >= b ? b : a; }
// a if a > b, else b (so a NaN in either gives b).
inline float MaxF(float a, float b) { return a > b ? a : b; }
// low unless x >= low (a NaN x gives low); then high if x > high; else x.
inline float ClampF(float x, float low, float high) {
  if (!(x >= low)) return low;
  if (x > high) return high;
  return x;
}
float SmoothStep(float edge0, float edge1, float x);
// base to an integral power by repeated squaring; the reciprocal for n < 0.
float PowerInt(float base, int32_t n);
float PowerF(float base, float exponent);
float TanF(float x);
float ArcTan2F(float y, float x);
void SinCosF(float angle, float& outSin, float& outCos);
// Turns (1.0 = one revolution) to radians.
float TurnsToRadians(float x);
