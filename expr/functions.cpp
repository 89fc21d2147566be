// The built-in functions of TExpFuncCall: arguments come off the stack last first, the result
// goes back as one 32-bit float in the slot of the first argument.
#include <cmath>

#include "expr/cells.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "math/random.h"
#include "math/scalar.h"

void** TExpFuncCall::Perform(void** top) {
  void** args;  // the first argument's slot, which receives the result
  float result;
  switch (Kind) {
    case FuncSin:
      args = Operands(top, 1);
      result = static_cast<float>(std::sin(static_cast<double>(CellFloat(args[0]))));
      break;
    case FuncSqrt:
      args = Operands(top, 1);
      result = static_cast<float>(std::sqrt(static_cast<double>(CellFloat(args[0]))));
      break;
    case FuncCos:
      args = Operands(top, 1);
      result = static_cast<float>(std::cos(static_cast<double>(CellFloat(args[0]))));
      break;
    case FuncAbs:
      args = Operands(top, 1);
      result = std::fabs(CellFloat(args[0]));
      break;
    case FuncRnd:
      return PushCell(top, FloatCell(RandomFloat()));
    case FuncRandom:  // both arguments come off before the draw
      args = Operands(top, 2);
      result = RandomAround(CellFloat(args[0]), CellFloat(args[1]));
      break;
    case FuncAtan2:
      args = Operands(top, 2);
      result = ArcTan2F(CellFloat(args[0]), CellFloat(args[1]));
      break;
    case FuncNoise2:
      args = Operands(top, 2);
      result = Noise2(CellFloat(args[0]), CellFloat(args[1]));
      break;
    case FuncNoise3:
      args = Operands(top, 3);
      result = Noise3(CellFloat(args[0]), CellFloat(args[1]), CellFloat(args[2]));
      break;
    case FuncFrac: {
      args = Operands(top, 1);
      double x = CellFloat(args[0]);
      result = static_cast<float>(x - std::trunc(x));
      break;
    }
    case FuncExp:
      args = Operands(top, 1);
      result = static_cast<float>(std::exp(static_cast<double>(CellFloat(args[0]))));
      break;
    case FuncClamp:
      args = Operands(top, 3);
      result = ClampF(CellFloat(args[0]), CellFloat(args[1]), CellFloat(args[2]));
      break;
    case FuncTan:
      args = Operands(top, 1);
      result = TanF(CellFloat(args[0]));
      break;
    case FuncPow:
      args = Operands(top, 2);
      result = PowerF(CellFloat(args[0]), CellFloat(args[1]));
      break;
    default:  // unknown functions take nothing and give 0
      return PushCell(top, FloatCell(0.0f));
  }
  // Pop the arguments, push the result: it takes the first argument's slot.
  args[0] = FloatCell(result);
  return args + 1;
}
