// The built-in functions that the compiler makes of the machine's steps (min, max, floor, ceil,
// round, sign, mix) against the C++ functions they are named after, bit for bit, run through
// the real expression machine (its fast form and its step-by-step reference), for negative
// numbers, halves, zeros of both signs, the largest and smallest floats, infinities and NaNs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "expr/expression.h"

namespace {

const float Inf = std::numeric_limits<float>::infinity();

std::vector<float> Inputs() {
  std::vector<float> values = {0.0f,        -0.0f,       0.5f,        -0.5f,      1.5f,      -1.5f,     2.5f,
                               -2.5f,       1.0f,        -1.0f,       3.7f,       -3.7f,     0.49999997f, -0.49999997f,
                               8388607.5f,  -8388607.5f, 8388609.0f,  -8388609.0f, 16777216.0f, 3e9f,  -3e9f,
                               1e30f,       -1e30f,      1e-45f,      -1e-45f,    1e-40f,    std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), Inf, -Inf};
  for (uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFC54321u}) values.push_back(std::bit_cast<float>(bits));
  return values;
}

// The C++ side: what each name means.
float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : x; }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

class TMachine {
 public:
  // `call` uses a, b and c; its value lands in r.
  explicit TMachine(const std::string& call) {
    std::string xml = "<LogicalGroup><Children><DefineVariable Name=\"a\"/><DefineVariable Name=\"b\"/>"
                      "<DefineVariable Name=\"c\"/><DefineVariable Name=\"r\"/><Expression>r = " +
                      call + ";</Expression></Children></LogicalGroup>";
    TCompileResult built = CompileProject(xml, {});
    EXPECT_TRUE(built.Ok()) << call << ": " << (built.Ok() ? "" : FormatDiagnostic(built.Errors[0]));
    Image = built.Image;
    TNuInputStream stream(Image.data(), static_cast<int32_t>(Image.size()), false);
    Root = ReadProject(&stream, nullptr, "built-ins");
    Children = List(Root, "Children");
  }
  ~TMachine() {
    if (Root) Root->Destroy();
  }
  // r for the given a, b, c: by the fast form, and by the steps one at a time.
  std::pair<float, float> Run(float a, float b = 0, float c = 0) {
    Set(0, a);
    Set(1, b);
    Set(2, c);
    RunExpression(List(Children->At(4), "Expression"));
    float fast = Get(3);
    Set(3, 12345.0f);
    RunExpressionSteps(List(Children->At(4), "Expression"));
    return {fast, Get(3)};
  }

 private:
  std::vector<uint8_t> Image;
  TNuComponent* Root = nullptr;
  TNuComponentList* Children = nullptr;

  static TNuComponentList* List(TNuComponent* component, const char* name) {
    return *PropertyField<TNuComponentList*>(component, FindPropertyByName(GetProperties(component), name));
  }
  float* Value(int i) {
    TNuComponent* c = Children->At(i);
    return PropertyField<float>(c, FindPropertyByName(GetProperties(c), "Value"));
  }
  void Set(int i, float v) { *Value(i) = v; }
  float Get(int i) { return *Value(i); }
};

#define EXPECT_BITS(machine, expected, what)                                                                        \
  do {                                                                                                              \
    auto [fast, steps] = machine;                                                                                   \
    float want = (expected);                                                                                        \
    EXPECT_EQ(std::bit_cast<uint32_t>(fast), std::bit_cast<uint32_t>(want)) << what << " = " << fast << ", C++ " << want; \
    EXPECT_EQ(std::bit_cast<uint32_t>(steps), std::bit_cast<uint32_t>(want)) << what << " (steps)";               \
  } while (0)

std::string Show(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(v), std::bit_cast<uint32_t>(v));
  return text;
}

TEST(ExprBuiltIns, OneArgumentFunctionsMatchCpp) {
  struct TCase {
    const char* Name;
    float (*Cpp)(float);
  };
  const TCase cases[] = {
      {"floor", [](float x) { return std::floor(x); }},
      {"ceil", [](float x) { return std::ceil(x); }},
      {"round", [](float x) { return std::round(x); }},  // halves away from zero
      {"sign", Sign},
  };
  for (const TCase& c : cases) {
    TMachine machine(std::string(c.Name) + "(a)");
    for (float x : Inputs()) EXPECT_BITS(machine.Run(x), c.Cpp(x), c.Name << "(" << Show(x) << ")");
  }
}

TEST(ExprBuiltIns, MinMaxAndMixMatchCpp) {
  TMachine min("min(a, b)"), max("max(a, b)"), mix("mix(a, b, c)");
  std::vector<float> inputs = Inputs();
  for (float a : inputs)
    for (float b : inputs) {
      EXPECT_BITS(min.Run(a, b), std::min(a, b), "min(" << Show(a) << ", " << Show(b) << ")");
      EXPECT_BITS(max.Run(a, b), std::max(a, b), "max(" << Show(a) << ", " << Show(b) << ")");
      for (float t : {0.0f, 0.25f, 1.0f, -2.0f, Inf, std::bit_cast<float>(0x7FC00000u)}) {
        // Where two NaNs meet in one product, which comes out is the C++ compiler's choice of
        // operand order, in the machine as in this test: only NaN-ness is compared.
        if (std::isnan(b - a) && std::isnan(t)) {
          auto [fast, steps] = mix.Run(a, b, t);
          EXPECT_TRUE(std::isnan(fast) && std::isnan(steps));
          continue;
        }
        EXPECT_BITS(mix.Run(a, b, t), Mix(a, b, t), "mix(" << Show(a) << ", " << Show(b) << ", " << Show(t) << ")");
      }
    }
}

}  // namespace
