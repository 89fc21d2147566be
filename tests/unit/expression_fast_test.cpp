// The fast form of step lists against the step-by-step machine: the same cells on the stack, the
// same memory, result, ExpressionPC, random draws and fatal errors, bit for bit, on the fuzz
// corpus, on generated code and on hand-made cases; and the cache follows every change to the
// steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "expr/expression.h"
#include "tests/helpers/fuzz_bytes.h"
#include "expr/fast_code.h"
#include "math/random.h"
#include "math/scalar.h"
#include "platform/system.h"

namespace {

struct TFatalEscape {};
[[noreturn]] void Escape(const char*) { throw TFatalEscape{}; }

// Four floats that code reads and assigns, and a byte beside them.
struct TFastProbe : TNuComponent {
  ORVA_COMPONENT_DECL(TFastProbe)
  float V[4] = {0, 0, 0, 0};
  uint8_t Flag = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &V, PropColor, "V");
    AddProperty(list, this, &Flag, PropByte, "Flag");
  }
};
ORVA_COMPONENT_DEF(TFastProbe, TNuComponent)

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Everything a run can change.
struct TOutcome {
  bool Fatal = false;
  std::vector<uintptr_t> Cells;
  std::vector<uint32_t> Memory;  // the probe's floats, then each constant step's value
  uint32_t Result = 0, Seed = 0;
  int32_t Pc = 0;
  bool operator==(const TOutcome&) const = default;
};

std::string Describe(const TOutcome& o) {
  std::string text = o.Fatal ? "fatal " : "";
  text += "pc " + std::to_string(o.Pc) + " result " + std::to_string(o.Result) + " seed " + std::to_string(o.Seed) + " cells";
  for (uintptr_t c : o.Cells) text += " " + std::to_string(c);
  text += " memory";
  for (uint32_t m : o.Memory) text += " " + std::to_string(m);
  return text;
}

class FastExpression : public ::testing::Test {
 public:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    SetFatalHandler(Escape);
    Probe = static_cast<TFastProbe*>(CreateComponent(&TFastProbe::Class, &Holder));
    Code = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, &Holder));
  }
  void TearDown() override {
    SetFatalHandler(nullptr);
    ExpressionStack->Clear();
  }

  TNuComponentList Holder;
  TFastProbe* Probe = nullptr;
  TNuExpression* Code = nullptr;
  TNuComponentList* Steps() { return Code->Expression; }

  void Clear() {
    while (Steps()->Count > 0) Steps()->At(Steps()->Count - 1)->Destroy();
  }
  template <typename T>
  T* Add() {
    return static_cast<T*>(CreateComponent(&T::Class, Steps()));
  }
  TPropertyRef ProbeRef(int32_t index) { return {Probe, FindPropertyByName(GetProperties(Probe), "V"), index}; }

  // The starting state of one comparison.
  struct TState {
    std::vector<uintptr_t> Cells;
    float V[4];
    std::vector<float> Constants;
    float Result;
    uint32_t Seed;
  };
  TState Capture() {
    TState state;
    state.Cells.assign(reinterpret_cast<uintptr_t*>(ExpressionStack->Items),
                       reinterpret_cast<uintptr_t*>(ExpressionStack->Items) + ExpressionStack->Count);
    std::memcpy(state.V, Probe->V, sizeof state.V);
    for (int32_t i = 0; i < Steps()->Count; ++i)
      if (auto* c = dynamic_cast<TExpConstant*>(Steps()->At(i))) state.Constants.push_back(c->Constant);
    state.Result = ExpressionResult;
    state.Seed = RandomSeed.load();
    return state;
  }
  void Restore(const TState& state) {
    ExpressionStack->Count = 0;
    for (uintptr_t cell : state.Cells) ExpressionStack->Add(reinterpret_cast<void*>(cell));
    std::memcpy(Probe->V, state.V, sizeof state.V);
    size_t k = 0;
    for (int32_t i = 0; i < Steps()->Count; ++i)
      if (auto* c = dynamic_cast<TExpConstant*>(Steps()->At(i))) c->Constant = state.Constants[k++];
    ExpressionResult = state.Result;
    RandomSeed.store(state.Seed);
    ExpressionPC = -77;
  }
  TOutcome Outcome(bool fatal) {
    TOutcome o;
    o.Fatal = fatal;
    o.Cells.assign(reinterpret_cast<uintptr_t*>(ExpressionStack->Items),
                   reinterpret_cast<uintptr_t*>(ExpressionStack->Items) + ExpressionStack->Count);
    for (float v : Probe->V) o.Memory.push_back(Bits(v));
    for (int32_t i = 0; i < Steps()->Count; ++i)
      if (auto* c = dynamic_cast<TExpConstant*>(Steps()->At(i))) o.Memory.push_back(Bits(c->Constant));
    o.Result = Bits(ExpressionResult);
    o.Seed = RandomSeed.load();
    o.Pc = ExpressionPC;
    return o;
  }
  // Three runs in a row from the same state, each machine; a fatal error ends the sequence.
  std::vector<TOutcome> Runs(const TState& start, bool fast) {
    Restore(start);
    std::vector<TOutcome> outcomes;
    for (int run = 0; run < 3; ++run) {
      bool fatal = false;
      try {
        if (fast)
          RunExpression(Steps());
        else
          RunExpressionSteps(Steps());
      } catch (const TFatalEscape&) {
        fatal = true;
      }
      outcomes.push_back(Outcome(fatal));
      if (fatal) break;
    }
    return outcomes;
  }
  // Compares both machines on the current steps; answers whether the fast form took the code.
  bool ExpectSame(const std::string& what) {
    const TState start = Capture();
    std::vector<TOutcome> steps = Runs(start, false), fast = Runs(start, true);
    EXPECT_EQ(steps.size(), fast.size()) << what;
    for (size_t i = 0; i < steps.size() && i < fast.size(); ++i)
      EXPECT_EQ(steps[i], fast[i]) << what << " run " << i << "\n steps: " << Describe(steps[i])
                                   << "\n fast:  " << Describe(fast[i]);
    Restore(start);
    return HasFastForm(Steps());
  }
};

// ---- code from bytes, as the fuzz target reads it, with references to the probe, to the
// list's own constants and to nothing

using TBytes = TFuzzBytes;

void BuildFromBytes(FastExpression& t, const uint8_t* data, size_t size) {
  TBytes in{data, size};
  t.Clear();
  auto ref = [&]() -> TPropertyRef {
    const uint8_t pick = in.Byte();
    const int8_t index = static_cast<int8_t>(in.Byte());
    switch (pick & 3) {
      case 0:
        return {nullptr, nullptr, 0};
      case 1:
        return t.ProbeRef(index % 6);  // past element 3 is a bad reference
      case 2: {
        for (int32_t i = t.Steps()->Count - 1; i >= 0; --i)
          if (auto* c = dynamic_cast<TExpConstant*>(t.Steps()->At(i)))
            return {c, FindPropertyByName(GetProperties(c), "Constant"), 0};
        return t.ProbeRef(0);
      }
      default:
        return {t.Probe, FindPropertyByName(GetProperties(t.Probe), "Flag"), 0};
    }
  };
  for (int steps = 0; steps < 64 && in.At < in.Size; ++steps) {
    const int32_t index = t.Steps()->Count;
    switch (in.Byte() % 6) {
      case 0:
        t.Add<TExpConstant>()->Constant = in.Float();
        break;
      case 1:
        t.Add<TExpOpBinary>()->Kind = in.Byte() % 8;
        break;
      case 2:
        t.Add<TExpPropValue>()->Source = ref();
        break;
      case 3:
        t.Add<TExpPropPtr>()->Target = ref();
        break;
      case 4: {
        auto* step = t.Add<TExpJump>();
        step->Kind = in.Byte() % 10;
        const uint8_t d = in.Byte();
        // Forward, or so far back that the run fails: generated code never loops.
        step->Destination = d < 230 ? d % 40 : -(index + 2 + d % 3);
        break;
      }
      default:
        t.Add<TExpFuncCall>()->Kind = in.Byte() % 16;
        break;
    }
  }
}

void RandomStack(std::mt19937& random) {
  ExpressionStack->Count = 0;
  const int cells = static_cast<int>(random() % 4);
  for (int i = 0; i < cells; ++i) ExpressionStack->PushFloat(static_cast<float>(static_cast<int>(random() % 200) - 100) / 8);
}

TEST_F(FastExpression, MatchesTheStepsOnTheFuzzCorpus) {
  const std::filesystem::path seeds = std::filesystem::path(ORVA_FIXTURES) / ".." / "fuzz" / "seeds" / "fuzz_expression";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BuildFromBytes(*this, bytes.data(), bytes.size());
    ExpressionStack->Count = 0;
    ExpectSame(entry.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST_F(FastExpression, MatchesTheStepsOnGeneratedCode) {
  std::mt19937 random(1234);
  int fastCount = 0;
  const int lists = 6000;
  for (int n = 0; n < lists; ++n) {
    std::vector<uint8_t> bytes(8 + random() % 120);
    // Mostly values and arithmetic, so that much of the code is well formed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(random());
    for (size_t i = 0; i < bytes.size(); i += 6)
      if (random() % 3) bytes[i] = static_cast<uint8_t>(random() % 3 == 0 ? 1 : random() % 3 == 0 ? 2 : 0);
    BuildFromBytes(*this, bytes.data(), bytes.size());
    RandomStack(random);
    for (float& v : Probe->V) v = static_cast<float>(static_cast<int>(random() % 64) - 32) / 4;
    if (ExpectSame("generated list " + std::to_string(n))) ++fastCount;
    if (HasFailure()) break;
  }
  // The comparison means little unless the fast form took a good share of the code.
  EXPECT_GT(fastCount, lists / 10);
  RecordProperty("FastLists", fastCount);
}

// Well-formed code of every shape the tool chain makes, hand-built: conditions, returns, loops.
TEST_F(FastExpression, MatchesTheStepsOnBranchesReturnsAndLoops) {
  auto constant = [&](float v) { Add<TExpConstant>()->Constant = v; };
  auto value = [&](int32_t i) { Add<TExpPropValue>()->Source = ProbeRef(i); };
  auto ptr = [&](int32_t i) { Add<TExpPropPtr>()->Target = ProbeRef(i); };
  auto op = [&](uint8_t kind) { Add<TExpOpBinary>()->Kind = kind; };
  auto jump = [&](uint8_t kind, int32_t d) {
    auto* j = Add<TExpJump>();
    j->Kind = kind;
    j->Destination = d;
  };
  const float nan = std::nanf("");
  for (uint8_t kind = JumpIfLess; kind <= JumpIfEqual; ++kind) {
    for (float a : {1.0f, 2.0f, nan}) {
      // V3 = (V0 <kind-inverse> 2) ? 0 : 1, then return V3 * 2.
      Clear();
      Probe->V[0] = a;
      ptr(3), value(0), constant(2), jump(kind, 2), constant(1), jump(JumpAlways, 1), constant(0), op(OpAssign);
      value(3), constant(2), op(OpMul), jump(JumpReturn, 0);
      EXPECT_TRUE(ExpectSame("condition " + std::to_string(kind)));
    }
  }
  // V0 counts to 5 in a loop that jumps back; the return past the end sets the final pc.
  Clear();
  Probe->V[0] = 0;
  ptr(0), value(0), constant(1), op(OpAdd), op(OpAssign), value(0), constant(5), jump(JumpIfLess, -8);
  value(0), jump(JumpReturn, 40);
  EXPECT_TRUE(ExpectSame("loop"));
  // Cells left over stay, and addresses among them become 0.
  Clear();
  constant(3), ptr(1), value(2), ptr(2), constant(4);
  EXPECT_TRUE(ExpectSame("leftovers"));
  // A value read before an assignment to the same place keeps the old value.
  Clear();
  Probe->V[1] = 10;
  value(1), ptr(1), constant(4), op(OpAssign), ptr(2), value(1), op(OpAdd), op(OpAssign);
  EXPECT_TRUE(ExpectSame("read before write"));
  // Code that takes cells it did not push runs step by step, using the cells left before.
  Clear();
  constant(1), op(OpAdd), jump(JumpReturn, 0);
  ExpressionStack->PushFloat(41);
  EXPECT_FALSE(ExpectSame("pops below its start"));
}

// A work bound (the runtime fuzz target's) ends a loop that never ends, even in code the fast
// form takes, and runs nothing once it is spent; without a bound the same code runs fast.
TEST_F(FastExpression, WorkBoundEndsEndlessLoopsAndLaterRuns) {
  // V0 += 1, then back to the start for ever.
  Add<TExpPropPtr>()->Target = ProbeRef(0);
  Add<TExpPropValue>()->Source = ProbeRef(0);
  Add<TExpConstant>()->Constant = 1;
  Add<TExpOpBinary>()->Kind = OpAdd;
  Add<TExpOpBinary>()->Kind = OpAssign;
  auto* back = Add<TExpJump>();
  back->Kind = JumpAlways;
  back->Destination = -6;
  ASSERT_TRUE(HasFastForm(Steps()));
  ExpressionWorkLeft = 600;  // the run (6) and 99 jumps back (6 each)
  RunExpression(Steps());
  EXPECT_EQ(ExpressionWorkLeft, 0);
  EXPECT_EQ(Probe->V[0], 100);
  EXPECT_EQ(ExpressionPC, 6);
  RunExpression(Steps());  // nothing left: the run does nothing
  EXPECT_EQ(Probe->V[0], 100);
  // Straight code spends its length per run.
  back->Kind = JumpReturn;
  back->Destination = 0;
  Add<TExpConstant>()->Constant = 0;  // the return takes a cell
  std::swap(Steps()->Items[5], Steps()->Items[6]);
  ExpressionWorkLeft = 15;
  RunExpression(Steps());
  RunExpression(Steps());
  RunExpression(Steps());
  EXPECT_EQ(Probe->V[0], 102);
  EXPECT_EQ(ExpressionWorkLeft, 0);
  ExpressionWorkLeft = -1;
}

// ---- the cache follows the steps

TEST_F(FastExpression, ConstantAssignedByCodeIsReadOnTheNextRunAndTheSame) {
  auto* target = Add<TExpConstant>();  // pushes 1 and is left on the stack
  target->Constant = 1;
  Add<TExpPropPtr>()->Target = {target, FindPropertyByName(GetProperties(target), "Constant"), 0};
  Add<TExpConstant>()->Constant = 7;
  Add<TExpOpBinary>()->Kind = OpAssign;
  Add<TExpPropPtr>()->Target = ProbeRef(0);
  Add<TExpPropValue>()->Source = {target, FindPropertyByName(GetProperties(target), "Constant"), 0};
  Add<TExpOpBinary>()->Kind = OpAssign;
  ExpressionStack->Count = 0;
  RunExpression(Steps());
  ASSERT_TRUE(HasFastForm(Steps()));
  EXPECT_EQ(Probe->V[0], 7);
  ASSERT_EQ(ExpressionStack->Count, 1);
  EXPECT_EQ(ExpressionStack->PopFloat(), 1);  // pushed before the assignment
  RunExpression(Steps());
  EXPECT_EQ(ExpressionStack->PopFloat(), 7);
}

TEST_F(FastExpression, StepsChangedThroughTheirTablesOrReplacedAreSeen) {
  Add<TExpPropPtr>()->Target = ProbeRef(0);
  Add<TExpConstant>()->Constant = 6;
  Add<TExpConstant>()->Constant = 2;
  auto* op = Add<TExpOpBinary>();
  Add<TExpOpBinary>()->Kind = OpAssign;
  RunExpression(Steps());
  EXPECT_EQ(Probe->V[0], 8);
  TPropertyValue value{};
  value.Byte = OpDiv;
  SetProperty(op, FindPropertyByName(GetProperties(op), "Kind"), &value);
  RunExpression(Steps());
  EXPECT_EQ(Probe->V[0], 3);
  // Two steps out, two others in: the same count and the same item array.
  Steps()->At(4)->Destroy();
  Steps()->At(3)->Destroy();
  Add<TExpOpBinary>()->Kind = OpSub;
  Add<TExpOpBinary>()->Kind = OpAssign;
  RunExpression(Steps());
  EXPECT_EQ(Probe->V[0], 4);

  // A deep copy has its own form; changing it leaves the original as it was.
  auto* copy = static_cast<TNuExpression*>(DeepCopy(Code));
  AddComponent(&Holder, copy);
  Probe->V[0] = 0;
  RunExpression(copy->Expression);
  EXPECT_EQ(Probe->V[0], 4);
  value.Floats[0] = 12;
  TNuComponent* six = copy->Expression->At(1);
  SetProperty(six, FindPropertyByName(GetProperties(six), "Constant"), &value);
  RunExpression(copy->Expression);
  EXPECT_EQ(Probe->V[0], 10);
  RunExpression(Steps());
  EXPECT_EQ(Probe->V[0], 4);
}

// ---- what the tool chain makes

struct TCompiled {
  TNuComponent* Root;
  TNuComponentList* Code;
  float* A;
  float* R;
};

TCompiled CompileStatement(const std::string& statement) {
  const std::string xml = R"(<LogicalGroup><Children><DefineVariable Name="A"/><DefineVariable Name="R"/>
      <Expression><![CDATA[)" + statement + "]]></Expression></Children></LogicalGroup>";
  TCompileResult built = CompileProject(xml, {});
  EXPECT_TRUE(built.Ok()) << statement;
  if (!built.Ok()) return {};
  TNuInputStream stream(built.Image.data(), static_cast<int32_t>(built.Image.size()), false);
  TNuComponent* root = ReadProject(&stream, nullptr, "compiled statement");
  auto list = [](TNuComponent* c, const char* name) {
    return *PropertyField<TNuComponentList*>(c, FindPropertyByName(GetProperties(c), name));
  };
  TNuComponentList* children = list(root, "Children");
  auto value = [&](int i) {
    return PropertyField<float>(children->At(i), FindPropertyByName(GetProperties(children->At(i)), "Value"));
  };
  return {root, list(children->At(2), "Expression"), value(0), value(1)};
}

TEST_F(FastExpression, CompiledBenchmarkStatementsRunFastAndExactly) {
  const char* statements[] = {
      "R = A + 5;",       "R = 5 + A + 5;",   "R = abs(A + 5);", "R = sqrt(pow(A, 1.5) + pow(A, 2.5));",
      "R = A + (5 * 2);", "R = (A + 5) * 2;", "R = (1 / (A + 1) + 2 / (A + 2) + 3 / (A + 3));",
      "if (A < 3) R = 1; else R = A * 2;",
  };
  for (const char* statement : statements) {
    TCompiled code = CompileStatement(statement);
    ASSERT_NE(code.Root, nullptr);
    EXPECT_TRUE(HasFastForm(code.Code)) << statement;
    for (float a : {0.0f, 1.5f, -1.0f, -2.0f, 2.5f, 7.0f, std::nanf("")}) {
      *code.A = a;
      RunExpressionSteps(code.Code);
      const uint32_t expected = Bits(*code.R);
      *code.R = 0;
      RunExpression(code.Code);
      EXPECT_EQ(Bits(*code.R), expected) << statement << " with A = " << a;
    }
    code.Root->Destroy();
  }
}

}  // namespace

namespace {

// PowerFast against PowerF, bit for bit: every integer base up to 2^17 and the bases around
// perfect squares (whose half-integer powers can be exact), then random bit patterns, with
// every half-integer exponent the fast path takes, the ones next to them, and random ones.
TEST(PowerFast, SameBitsAsPowerF) {
  auto same = [](float base, float exponent) {
    const float fast = PowerFast(base, exponent), plain = PowerF(base, exponent);
    if (std::isnan(plain)) return std::isnan(fast);
    return std::memcmp(&fast, &plain, sizeof fast) == 0;
  };
  std::vector<float> exponents;
  for (int n2 = -35; n2 <= 35; n2 += 2) {
    exponents.push_back(n2 * 0.5f);
    exponents.push_back(std::nextafter(n2 * 0.5f, 100.0f));
  }
  for (float e : {0.0f, 1.0f, -2.0f, 0.25f, 17.5f, -17.5f, std::nanf(""), INFINITY}) exponents.push_back(e);
  for (int b = 0; b <= (1 << 17); ++b)
    for (float e : {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 3.5f})
      ASSERT_TRUE(same(static_cast<float>(b), e)) << b << " ^ " << e;
  for (int k = 1; k < 4096; ++k)
    for (float b : {std::nextafter(float(k * k), 0.0f), float(k * k), std::nextafter(float(k * k), 1e30f)})
      for (float e : exponents) ASSERT_TRUE(same(b, e)) << b << " ^ " << e;
  std::mt19937 random(99);
  for (int n = 0; n < 400000; ++n) {
    const uint32_t bits = static_cast<uint32_t>(random());
    float b;
    std::memcpy(&b, &bits, sizeof b);
    const float e = n % 4 ? exponents[random() % exponents.size()] : static_cast<float>(static_cast<int>(random() % 2000) - 1000) / 64;
    ASSERT_TRUE(same(b, e)) << b << " ^ " << e;
    ASSERT_TRUE(same(std::fabs(b), e)) << std::fabs(b) << " ^ " << e;
  }
}

}  // namespace
