// The built-in functions of TExpFuncCall: arguments come off the stack last first, the result
// goes back as one 32-bit float.
#include <cmath>

#include "expr/expression.h"
#include "math/noise.h"
#include "math/random.h"
#include "math/scalar.h"

void TExpFuncCall::Perform() {
  TNuArrayList* stack = ExpressionStack;
  float result;
  switch (Kind) {
    case FuncSin:
      result = static_cast<float>(std::sin(static_cast<double>(stack->PopFloat())));
      break;
    case FuncSqrt:
      result = static_cast<float>(std::sqrt(static_cast<double>(stack->PopFloat())));
      break;
    case FuncCos:
      result = static_cast<float>(std::cos(static_cast<double>(stack->PopFloat())));
      break;
    case FuncAbs:
      result = std::fabs(stack->PopFloat());
      break;
    case FuncRnd:
      result = RandomFloat();
      break;
    case FuncRandom: {
      float range = stack->PopFloat();
      float base = stack->PopFloat();
      result = RandomAround(base, range);
      break;
    }
    case FuncAtan2: {
      float x = stack->PopFloat();
      float y = stack->PopFloat();
      result = ArcTan2F(y, x);
      break;
    }
    case FuncNoise2: {
      float y = stack->PopFloat();
      float x = stack->PopFloat();
      result = Noise2(x, y);
      break;
    }
    case FuncNoise3: {
      float z = stack->PopFloat();
      float y = stack->PopFloat();
      float x = stack->PopFloat();
      result = Noise3(x, y, z);
      break;
    }
    case FuncFrac: {
      double x = stack->PopFloat();
      result = static_cast<float>(x - std::trunc(x));
      break;
    }
    case FuncExp:
      result = static_cast<float>(std::exp(static_cast<double>(stack->PopFloat())));
      break;
    case FuncClamp: {
      float high = stack->PopFloat();
      float low = stack->PopFloat();
      float x = stack->PopFloat();
      result = ClampF(x, low, high);
      break;
    }
    case FuncTan:
      result = TanF(stack->PopFloat());
      break;
    case FuncPow: {
      float exponent = stack->PopFloat();
      float base = stack->PopFloat();
      result = PowerF(base, exponent);
      break;
    }
    default:  // unknown functions take nothing and give 0
      result = 0.0f;
      break;
  }
  stack->PushFloat(result);
}
