// The built-in functions of TExpFuncCall: arguments come off the stack last first, the result
// goes back as one 32-bit float in the slot of the first argument.
#include <cmath>

#include "expr/cells.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "math/random.h"
#include "math/scalar.h"

int32_t FunctionArgumentCount(uint8_t kind) {
  switch (kind) {
    case FuncRnd:
      return 0;
    case FuncRandom:
    case FuncAtan2:
    case FuncNoise2:
    case FuncPow:
      return 2;
    case FuncNoise3:
    case FuncClamp:
      return 3;
    default:
      return kind <= FuncPow ? 1 : 0;
  }
}

float PowerFast(float base, float exponent) {
  // A positive base to a half-integer power n + 1/2 is base^n * sqrt(base), a few roundings of
  // double from the exact value; exp(e * log(base)) in double, PowerF's way, is within about
  // (|e * log(base)| + 2) ulp of it. Where both stay inside a band of 2^-40 around the exact
  // value and the whole band rounds to one float, that float is PowerF's; elsewhere (about one
  // case in 65,000) PowerF answers itself.
  if (base > 0.0f && exponent >= -16.5f && exponent <= 16.5f) {
    const float twice = exponent + exponent;
    const int32_t n2 = static_cast<int32_t>(twice);
    if (static_cast<float>(n2) == twice && (n2 & 1)) {
      const double b = base;
      // b^n, or for a negative exponent b^(-n), which divides.
      double power = n2 < 0 ? b : 1.0;
      for (int32_t n = (n2 < 0 ? -n2 - 1 : n2 - 1) / 2; n > 0; --n) power *= b;
      const double y = n2 < 0 ? std::sqrt(b) / power : power * std::sqrt(b);
      // Normal doubles only: a subnormal would lose the precision the band counts on.
      if (power > 0x1p-1000 && power < 0x1p1000 && y > 0x1p-1000 && y < 0x1p1000) {
        const float low = static_cast<float>(y * (1.0 - 0x1p-40)), high = static_cast<float>(y * (1.0 + 0x1p-40));
        if (low == high) return low;
      }
    }
  }
  return PowerF(base, exponent);
}

float CallFunction(uint8_t kind, const float* args) {
  switch (kind) {
    case FuncSin:
      return static_cast<float>(std::sin(static_cast<double>(args[0])));
    case FuncSqrt:
      return static_cast<float>(std::sqrt(static_cast<double>(args[0])));
    case FuncCos:
      return static_cast<float>(std::cos(static_cast<double>(args[0])));
    case FuncAbs:
      return std::fabs(args[0]);
    case FuncRnd:
      return RandomFloat();
    case FuncRandom:  // both arguments come off before the draw
      return RandomAround(args[0], args[1]);
    case FuncAtan2:
      return ArcTan2F(args[0], args[1]);
    case FuncNoise2:
      return Noise2(args[0], args[1]);
    case FuncNoise3:
      return Noise3(args[0], args[1], args[2]);
    case FuncFrac: {
      double x = args[0];
      return static_cast<float>(x - std::trunc(x));
    }
    case FuncExp:
      return static_cast<float>(std::exp(static_cast<double>(args[0])));
    case FuncClamp:
      return ClampF(args[0], args[1], args[2]);
    case FuncTan:
      return TanF(args[0]);
    case FuncPow:
      return PowerFast(args[0], args[1]);
    default:  // unknown functions take nothing and give 0
      return 0.0f;
  }
}

void** TExpFuncCall::Perform(void** top) {
  const int32_t count = FunctionArgumentCount(Kind);
  // The first argument's slot receives the result; with no arguments it is a new cell.
  void** args = Operands(top, count);
  float values[3] = {0, 0, 0};
  for (int32_t i = 0; i < count; ++i) values[i] = CellFloat(args[i]);
  const float result = CallFunction(Kind, values);
  if (count == 0) return PushCell(top, FloatCell(result));
  args[0] = FloatCell(result);
  return args + 1;
}
