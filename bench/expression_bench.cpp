// The expression machine as a per-pixel producer drives it, and the noise function.
#include <benchmark/benchmark.h>

#include "core/component.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "app/startup.h"

namespace {

// Stands in for a producer: inputs X and Y written before each run, Out read after it.
struct TPixelProbe : TNuComponent {
  ORVA_COMPONENT_DECL(TPixelProbe)
  float X = 0, Y = 0, Out = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &X, PropFloat, "X");
    AddProperty(list, this, &Y, PropFloat, "Y");
    AddProperty(list, this, &Out, PropFloat, "Out");
  }
};
ORVA_COMPONENT_DEF(TPixelProbe, TNuComponent)

TPropertyRef RefTo(TNuComponent* component, const char* name) {
  return {component, FindPropertyByName(GetProperties(component), name), 0};
}

void AddConst(TNuComponentList* steps, float value) {
  static_cast<TExpConstant*>(CreateComponent(&TExpConstant::Class, steps))->Constant = value;
}
void AddValue(TNuComponentList* steps, const TPropertyRef& ref) {
  static_cast<TExpPropValue*>(CreateComponent(&TExpPropValue::Class, steps))->Source = ref;
}
void AddOp(TNuComponentList* steps, uint8_t kind) {
  static_cast<TExpOpBinary*>(CreateComponent(&TExpOpBinary::Class, steps))->Kind = kind;
}

constexpr int Pixels = 256 * 256;
constexpr int StepsPerRun = 20;

// Out = abs((X*0.5 + Y*0.25) * (X - Y) + X*Y - Y): 20 steps, 7 property reads, one assignment.
void BM_ExpressionPerPixel(benchmark::State& state) {
  StartEngine(false);
  auto* probe = static_cast<TPixelProbe*>(CreateComponent(&TPixelProbe::Class, nullptr));
  auto* code = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, nullptr));
  TNuComponentList* s = code->Expression;
  TPropertyRef x = RefTo(probe, "X"), y = RefTo(probe, "Y");
  static_cast<TExpPropPtr*>(CreateComponent(&TExpPropPtr::Class, s))->Target = RefTo(probe, "Out");
  AddValue(s, x), AddConst(s, 0.5f), AddOp(s, OpMul);
  AddValue(s, y), AddConst(s, 0.25f), AddOp(s, OpMul), AddOp(s, OpAdd);
  AddValue(s, x), AddValue(s, y), AddOp(s, OpSub), AddOp(s, OpMul);
  AddValue(s, x), AddValue(s, y), AddOp(s, OpMul), AddOp(s, OpAdd);
  AddValue(s, y), AddOp(s, OpSub);
  static_cast<TExpFuncCall*>(CreateComponent(&TExpFuncCall::Class, s))->Kind = FuncAbs;
  AddOp(s, OpAssign);
  if (s->Count != StepsPerRun) state.SkipWithError("wrong step count");

  float sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < Pixels; ++i) {
      probe->X = static_cast<float>(i & 255) * (1.0f / 256);
      probe->Y = static_cast<float>(i >> 8) * (1.0f / 256);
      RunExpression(s);
      sum += probe->Out;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per step, printed with an SI prefix: "2.5n" is 2.5 ns.
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * Pixels * StepsPerRun,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  code->Destroy();
  probe->Destroy();
}
BENCHMARK(BM_ExpressionPerPixel)->Unit(benchmark::kMillisecond);

void BM_Noise3(benchmark::State& state) {
  float x = 0.1f, sum = 0;
  for (auto _ : state) {
    sum += Noise3(x, x * 0.7f, x * -1.3f);
    x += 0.0137f;
    if (x > 100) x = 0.1f;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Noise3);

}  // namespace
