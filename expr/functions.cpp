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
      return PowerF(args[0], args[1]);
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
