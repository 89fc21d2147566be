// Ten statements compiled by the tool chain and run by the expression machine (its fast form,
// and step by step), each beside the same statement in C++ called through a function pointer.
// The first seven are the classic interpreter benchmark's; then a branch, a loop of up to eleven
// rounds and three built-in functions. The variable changes on every evaluation and the result
// is stored. Counters: ns per evaluation of each form, measured in this process one after the
// other, and the ratios x_native (fast / native) and x_steps (fast / step by step).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/startup.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "expr/expression.h"
#include "expr/fast_code.h"
#include "math/noise.h"
#include "math/scalar.h"

namespace {

using TNative = float (*)(float);

struct TStatement {
  const char* Text;
  TNative Native;
};

float N0(float a) { return a + 5; }
float N1(float a) { return 5 + a + 5; }
float N2(float a) { return std::fabs(a + 5); }
// In double, as the interpreter it is compared with works.
float N3(float a) {
  const double x = a;
  return static_cast<float>(std::sqrt(std::pow(x, 1.5) + std::pow(x, 2.5)));
}
float N4(float a) { return a + (5 * 2); }
float N5(float a) { return (a + 5) * 2; }
float N6(float a) { return 1 / (a + 1) + 2 / (a + 2) + 3 / (a + 3); }
// A branch, a loop and built-in functions, with the engine's own functions where the statement
// calls them.
float N7(float a) { return a > 5 ? a * 2 : a - 1; }
float N8(float a) {
  float r = 0;
  while (r < a) r = r + 1;
  return r;
}
float N9(float a) {
  return static_cast<float>(std::sin(static_cast<double>(a))) + ClampF(a, 1, 5) + Noise3(a, 0.5f, 0.25f);
}

const TStatement Statements[] = {
    {"R = A + 5;", N0},
    {"R = 5 + A + 5;", N1},
    {"R = abs(A + 5);", N2},
    {"R = sqrt(pow(A, 1.5) + pow(A, 2.5));", N3},
    {"R = A + (5 * 2);", N4},
    {"R = (A + 5) * 2;", N5},
    {"R = (1 / (A + 1) + 2 / (A + 2) + 3 / (A + 3));", N6},
    {"if (A > 5) { R = A * 2; } else { R = A - 1; }", N7},
    {"R = 0; while (R < A) { R = R + 1; }", N8},
    {"R = sin(A) + clamp(A, 1, 5) + noise3(A, 0.5, 0.25);", N9},
};

struct TLoaded {
  TNuComponent* Root = nullptr;
  TNuComponentList* Code = nullptr;
  float* A = nullptr;
  float* R = nullptr;
};

TLoaded Load(const char* statement) {
  StartEngine(false);
  const std::string xml = std::string(R"(<LogicalGroup><Children><DefineVariable Name="A"/><DefineVariable Name="R"/>
      <Expression><![CDATA[)") + statement + "]]></Expression></Children></LogicalGroup>";
  TCompileResult built = CompileProject(xml, {});
  if (!built.Ok()) return {};
  TNuInputStream stream(built.Image.data(), static_cast<int32_t>(built.Image.size()), false);
  TLoaded loaded;
  loaded.Root = ReadProject(&stream, nullptr, "benchmark statement");
  auto list = [](TNuComponent* c, const char* name) {
    return *PropertyField<TNuComponentList*>(c, FindPropertyByName(GetProperties(c), name));
  };
  TNuComponentList* children = list(loaded.Root, "Children");
  auto value = [&](int i) {
    return PropertyField<float>(children->At(i), FindPropertyByName(GetProperties(children->At(i)), "Value"));
  };
  loaded.Code = list(children->At(2), "Expression");
  loaded.A = value(0);
  loaded.R = value(1);
  return loaded;
}

constexpr int Batch = 4096;

// The variable walks through positive values so that every statement stays in range.
inline float Input(int i) { return 0.5f + static_cast<float>(i & 1023) * 0.01f; }

template <typename F>
double NanosecondsPerCall(F&& batch) {
  std::vector<double> times;
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 16; ++k) batch();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::nano>(end - start).count() / (16.0 * Batch));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_Statement(benchmark::State& state) {
  const TStatement& statement = Statements[state.range(0)];
  TLoaded code = Load(statement.Text);
  if (!code.Code || !HasFastForm(code.Code)) {
    state.SkipWithError("statement not compiled to a fast form");
    return;
  }
  state.SetLabel(statement.Text);
  TNative volatile native = statement.Native;
  float sum = 0;
  auto fast = [&] {
    for (int i = 0; i < Batch; ++i) {
      *code.A = Input(i);
      RunExpression(code.Code);
      sum += *code.R;
    }
  };
  auto steps = [&] {
    for (int i = 0; i < Batch; ++i) {
      *code.A = Input(i);
      RunExpressionSteps(code.Code);
      sum += *code.R;
    }
  };
  float a = 0, r = 0;
  auto direct = [&] {
    TNative f = native;
    for (int i = 0; i < Batch; ++i) {
      a = Input(i);
      benchmark::DoNotOptimize(a);
      r = f(a);
      benchmark::DoNotOptimize(r);
      sum += r;
    }
  };
  for (auto _ : state) {
    fast();
    benchmark::DoNotOptimize(sum);
  }
  // The three side by side, right after the timed loop.
  const double fastNs = NanosecondsPerCall(fast), stepsNs = NanosecondsPerCall(steps), nativeNs = NanosecondsPerCall(direct);
  benchmark::DoNotOptimize(sum);
  state.counters["fast_ns"] = fastNs;
  state.counters["steps_ns"] = stepsNs;
  state.counters["native_ns"] = nativeNs;
  state.counters["x_native"] = fastNs / nativeNs;
  state.counters["x_steps"] = fastNs / stepsNs;
  state.counters["steps"] = code.Code->Count;
  state.SetItemsProcessed(state.iterations() * Batch);
  code.Root->Destroy();
}
BENCHMARK(BM_Statement)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);


}  // namespace

namespace {

// Noise3 over a moving sequence of points (consecutive calls land in different cells and
// corners), beside its plain form on the same points.
void BM_Noise3Moving(benchmark::State& state) {
  constexpr int Points = 4096;
  std::vector<float> xs(Points * 3);
  float x = 0.1f;
  for (int i = 0; i < Points; ++i, x += 0.37f) {
    xs[3 * i] = x;
    xs[3 * i + 1] = -0.7f * x + 3.1f;
    xs[3 * i + 2] = 1.3f * x - 50;
  }
  float sum = 0;
  auto batch = [&](float (*noise)(float, float, float)) {
    for (int i = 0; i < Points; ++i) sum += noise(xs[3 * i], xs[3 * i + 1], xs[3 * i + 2]);
  };
  for (auto _ : state) {
    batch(Noise3);
    benchmark::DoNotOptimize(sum);
  }
  auto timed = [&](float (*noise)(float, float, float)) {
    std::vector<double> times;
    for (int r = 0; r < 9; ++r) {
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < 16; ++k) batch(noise);
      times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (16.0 * Points));
    }
    std::sort(times.begin(), times.end());
    return times[4];
  };
  const double fast = timed(Noise3), plain = timed(Noise3Reference);
  benchmark::DoNotOptimize(sum);
  state.counters["fast_ns"] = fast;
  state.counters["plain_ns"] = plain;
  state.counters["x_plain"] = fast / plain;
  state.SetItemsProcessed(state.iterations() * Points);
}
BENCHMARK(BM_Noise3Moving)->Unit(benchmark::kMicrosecond);

}  // namespace
