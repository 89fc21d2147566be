// The expression machine as a per-pixel producer drives it, and the noise function.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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
void PixelCode(TPixelProbe* probe, TNuComponentList* s) {
  TPropertyRef x = RefTo(probe, "X"), y = RefTo(probe, "Y");
  static_cast<TExpPropPtr*>(CreateComponent(&TExpPropPtr::Class, s))->Target = RefTo(probe, "Out");
  AddValue(s, x), AddConst(s, 0.5f), AddOp(s, OpMul);
  AddValue(s, y), AddConst(s, 0.25f), AddOp(s, OpMul), AddOp(s, OpAdd);
  AddValue(s, x), AddValue(s, y), AddOp(s, OpSub), AddOp(s, OpMul);
  AddValue(s, x), AddValue(s, y), AddOp(s, OpMul), AddOp(s, OpAdd);
  AddValue(s, y), AddOp(s, OpSub);
  static_cast<TExpFuncCall*>(CreateComponent(&TExpFuncCall::Class, s))->Kind = FuncAbs;
  AddOp(s, OpAssign);
}

// Runs the code once for every pixel of a 256 x 256 bitmap with `machine`; answers the sum of
// the outputs, so that nothing is optimised away.
float RunPixels(TPixelProbe* probe, TNuComponentList* s, void (*machine)(TNuComponentList*)) {
  float sum = 0;
  for (int i = 0; i < Pixels; ++i) {
    probe->X = static_cast<float>(i & 255) * (1.0f / 256);
    probe->Y = static_cast<float>(i >> 8) * (1.0f / 256);
    machine(s);
    sum += probe->Out;
  }
  return sum;
}

void BM_ExpressionPerPixel(benchmark::State& state) {
  StartEngine(false);
  auto* probe = static_cast<TPixelProbe*>(CreateComponent(&TPixelProbe::Class, nullptr));
  auto* code = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, nullptr));
  TNuComponentList* s = code->Expression;
  PixelCode(probe, s);
  if (s->Count != StepsPerRun) state.SkipWithError("wrong step count");

  float sum = 0;
  for (auto _ : state) {
    sum += RunPixels(probe, s, RunExpression);
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per step, printed with an SI prefix: "2.5n" is 2.5 ns.
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * Pixels * StepsPerRun,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  code->Destroy();
  probe->Destroy();
}
BENCHMARK(BM_ExpressionPerPixel)->Unit(benchmark::kMillisecond);

// The same code through the fast form and the step-by-step machine, with ns per step of each.
void BM_PerPixelFastVsSteps(benchmark::State& state) {
  StartEngine(false);
  auto* probe = static_cast<TPixelProbe*>(CreateComponent(&TPixelProbe::Class, nullptr));
  auto* code = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, nullptr));
  TNuComponentList* s = code->Expression;
  PixelCode(probe, s);
  float sum = 0;
  for (auto _ : state) {
    sum += RunPixels(probe, s, RunExpression);
    benchmark::DoNotOptimize(sum);
  }
  auto timed = [&](void (*machine)(TNuComponentList*)) {
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
      const auto start = std::chrono::steady_clock::now();
      sum += RunPixels(probe, s, machine);
      times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[2] / (Pixels * double(StepsPerRun));
  };
  const double fast = timed(RunExpression), steps = timed(RunExpressionSteps);
  benchmark::DoNotOptimize(sum);
  state.counters["fast_ns_step"] = fast;
  state.counters["steps_ns_step"] = steps;
  state.counters["x_steps"] = fast / steps;
  code->Destroy();
  probe->Destroy();
}
BENCHMARK(BM_PerPixelFastVsSteps)->Unit(benchmark::kMillisecond);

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
