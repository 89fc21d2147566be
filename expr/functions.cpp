// The built-in functions of TExpFuncCall: arguments come off the stack last first, the result
// goes back as one 32-bit float in the slot of the first argument.
#include <cmath>

#include "expr/cells.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "math/random.h"
#include "math/scalar.h"

namespace {
inline float Arg(const TNuArrayList* stack, int32_t base, int32_t i) { return CellFloat(stack->Items[base + i]); }
}  // namespace

void TExpFuncCall::Perform() {
  TNuArrayList* stack = ExpressionStack;
  int32_t base;  // slot of the first argument, which receives the result
  float result;
  switch (Kind) {
    case FuncSin:
      base = OperandBase(stack, 1);
      result = static_cast<float>(std::sin(static_cast<double>(Arg(stack, base, 0))));
      break;
    case FuncSqrt:
      base = OperandBase(stack, 1);
      result = static_cast<float>(std::sqrt(static_cast<double>(Arg(stack, base, 0))));
      break;
    case FuncCos:
      base = OperandBase(stack, 1);
      result = static_cast<float>(std::cos(static_cast<double>(Arg(stack, base, 0))));
      break;
    case FuncAbs:
      base = OperandBase(stack, 1);
      result = std::fabs(Arg(stack, base, 0));
      break;
    case FuncRnd:
      stack->PushFloat(RandomFloat());
      return;
    case FuncRandom:  // both arguments come off before the draw
      base = OperandBase(stack, 2);
      result = RandomAround(Arg(stack, base, 0), Arg(stack, base, 1));
      break;
    case FuncAtan2:
      base = OperandBase(stack, 2);
      result = ArcTan2F(Arg(stack, base, 0), Arg(stack, base, 1));
      break;
    case FuncNoise2:
      base = OperandBase(stack, 2);
      result = Noise2(Arg(stack, base, 0), Arg(stack, base, 1));
      break;
    case FuncNoise3:
      base = OperandBase(stack, 3);
      result = Noise3(Arg(stack, base, 0), Arg(stack, base, 1), Arg(stack, base, 2));
      break;
    case FuncFrac: {
      base = OperandBase(stack, 1);
      double x = Arg(stack, base, 0);
      result = static_cast<float>(x - std::trunc(x));
      break;
    }
    case FuncExp:
      base = OperandBase(stack, 1);
      result = static_cast<float>(std::exp(static_cast<double>(Arg(stack, base, 0))));
      break;
    case FuncClamp:
      base = OperandBase(stack, 3);
      result = ClampF(Arg(stack, base, 0), Arg(stack, base, 1), Arg(stack, base, 2));
      break;
    case FuncTan:
      base = OperandBase(stack, 1);
      result = TanF(Arg(stack, base, 0));
      break;
    case FuncPow:
      base = OperandBase(stack, 2);
      result = PowerF(Arg(stack, base, 0), Arg(stack, base, 1));
      break;
    default:  // unknown functions take nothing and give 0
      stack->PushFloat(0.0f);
      return;
  }
  // Pop the arguments, push the result: it takes the first argument's slot.
  stack->Items[base] = FloatCell(result);
  stack->Count = base + 1;
}
