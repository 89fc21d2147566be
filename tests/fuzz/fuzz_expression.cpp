// Fuzzes the expression machine with arbitrary step lists: any list must run to its end or stop
// through FatalError (which here throws back to the target), and no step may read or write
// outside the components it names. Jumps only go forward, so every run ends.
#include <cstdint>
#include <cstring>

#include "expr/expression.h"
#include "tests/helpers/fuzz_bytes.h"
#include "app/startup.h"
#include "platform/system.h"

namespace {

struct TFatalEscape {};
[[noreturn]] void Escape(const char*) { throw TFatalEscape{}; }

TDefineVariable* Variable = nullptr;
TExpConstant* Holder = nullptr;  // a component with a one-float property and a byte property
TNuComponentList* Code = nullptr;

using TBytes = TFuzzBytes;

TPropertyRef AnyRef(TBytes& in) {
  uint8_t pick = in.Byte();
  TNuComponent* component = (pick & 3) == 0 ? nullptr : (pick & 1) ? static_cast<TNuComponent*>(Variable) : Holder;
  TNuPropertyList* properties = component ? GetProperties(component) : nullptr;
  TNuProperty* property = properties ? FindPropertyById(properties, (pick >> 2) & 3) : nullptr;
  return {component, property, static_cast<int8_t>(in.Byte())};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartEngine(false);
  SetFatalHandler(Escape);
  Variable = static_cast<TDefineVariable*>(CreateComponent(&TDefineVariable::Class, nullptr));
  Holder = static_cast<TExpConstant*>(CreateComponent(&TExpConstant::Class, nullptr));
  Code = new TNuComponentList;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytes in{data, size};
  while (Code->Count > 0) Code->At(Code->Count - 1)->Destroy();
  for (int steps = 0; steps < 64 && in.At < in.Size; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        auto* step = static_cast<TExpConstant*>(CreateComponent(&TExpConstant::Class, Code));
        step->Constant = in.Float();
        break;
      }
      case 1:
        static_cast<TExpOpBinary*>(CreateComponent(&TExpOpBinary::Class, Code))->Kind = in.Byte() % 8;
        break;
      case 2:
        static_cast<TExpPropValue*>(CreateComponent(&TExpPropValue::Class, Code))->Source = AnyRef(in);
        break;
      case 3:
        static_cast<TExpPropPtr*>(CreateComponent(&TExpPropPtr::Class, Code))->Target = AnyRef(in);
        break;
      case 4: {
        auto* step = static_cast<TExpJump*>(CreateComponent(&TExpJump::Class, Code));
        step->Kind = in.Byte() % 10;
        step->Destination = in.Byte() % 70;
        break;
      }
      default:
        static_cast<TExpFuncCall*>(CreateComponent(&TExpFuncCall::Class, Code))->Kind = in.Byte() % 16;
        break;
    }
  }
  ExpressionStack->Count = 0;
  try {
    RunExpression(Code);
  } catch (const TFatalEscape&) {
  }
  return 0;
}
