/*
 * Tests the step-by-step expression machine on small step lists built inside one expression
 * component: arithmetic, assignments, property references, jumps, built-in functions, random draws
 * and fatal errors. The fixture starts the engine once and, before each test, resets the shared
 * stack, result and random seed. The helpers each append one step through its property table, so
 * the order of calls is the program order. Run executes the list, and Stack reads the shared stack
 * back as floats. Every test clears the steps and the stack before it builds the next case.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/component.h"
#include "expr/cells.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "math/random.h"
#include "app/startup.h"

namespace {

// NaN is both an input and an expected value; SameFloat is needed to compare it, since NaN never
// equals itself.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// A component with a vector and a float laid out right behind it, to show where writes land.
struct TExprProbe : TNuComponent {
  ORVA_COMPONENT_DECL(TExprProbe)
  float Position[3] = {0, 0, 0};
  // After follows Position, so a write one element past Position's end would land here;
  // PropertyElementsAndBadReferences checks that it keeps 7.
  float After = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Position, PropVector3, "Position");
    AddProperty(list, this, &After, PropFloat, "After");
  }
};
ORVA_COMPONENT_DEF(TExprProbe, TNuComponent)

// Same value, with NaN equal to NaN.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class Expression : public ::testing::Test {
 public:
  static void SetUpTestSuite() { StartEngine(false); }

  // The stack, result and seed are globals shared by every run and test; seed 0 keeps the random
  // expectations fixed.
  void SetUp() override {
    ExpressionStack->Clear();
    ExpressionResult = 0;
    RandomSeed.store(0);
    Code = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, &Holder));
  }

  TNuComponentList Holder;  // destroys everything a test made
  TNuExpression* Code = nullptr;

  TNuComponentList* Steps() { return Code->Expression; }
  // The loop ends only because Destroy takes each step out of the list and so lowers Count.
  void ClearSteps() {
    while (Steps()->Count > 0) Steps()->At(Steps()->Count - 1)->Destroy();
  }

  // Steps are built as a project would have them: created, then filled through their tables.
  TNuComponent* Step(const TNuClass* cls, const char* property, const TPropertyValue& value) {
    // Creating the step inside Steps() appends it, so its index equals the number of steps made
    // before it.
    TNuComponent* step = CreateComponent(cls, Steps());
    if (property) {
      TNuProperty* p = FindPropertyByName(GetProperties(step), property);
      // A misnamed property is reported but the step is still returned, so the case runs on with
      // that field at its default.
      EXPECT_NE(p, nullptr) << cls->Name << "." << property;
      if (p) SetProperty(step, p, &value);
    }
    return step;
  }
  void Const(float v) {
    TPropertyValue value{};
    value.Floats[0] = v;
    Step(&TExpConstant::Class, "Constant", value);
  }
  // A null component gets a null property too, so FindPropertyByName is never asked about a
  // missing component; index picks the element, e.g. Position 2 is Z.
  static TPropertyValue Ref(TNuComponent* component, const char* property, int32_t index) {
    TPropertyValue value{};
    value.Ref = {component, component ? FindPropertyByName(GetProperties(component), property) : nullptr, index};
    return value;
  }
  // The default "Value" matches the TDefineVariable property, so Value(var) reads a variable.
  void Value(TNuComponent* component, const char* property = "Value", int32_t index = 0) {
    Step(&TExpPropValue::Class, "Source", Ref(component, property, index));
  }
  void Ptr(TNuComponent* component, const char* property = "Value", int32_t index = 0) {
    Step(&TExpPropPtr::Class, "Target", Ref(component, property, index));
  }
  void Op(uint8_t kind) {
    TPropertyValue value{};
    value.Byte = kind;
    Step(&TExpOpBinary::Class, "Kind", value);
  }
  void Func(uint8_t kind) {
    TPropertyValue value{};
    value.Byte = kind;
    Step(&TExpFuncCall::Class, "Kind", value);
  }
  void Jump(uint8_t kind, int32_t destination) {
    TPropertyValue value{};
    value.Byte = kind;
    TNuComponent* step = Step(&TExpJump::Class, "Kind", value);
    value.Integer = destination;
    SetProperty(step, FindPropertyByName(GetProperties(step), "Destination"), &value);
  }

  // The variable lives in Holder, not among the steps, so it is never run; Dirty starts at 0 so a
  // test can show that assignment leaves it there.
  TDefineVariable* Var(float value = 0) {
    auto* v = static_cast<TDefineVariable*>(CreateComponent(&TDefineVariable::Class, &Holder));
    v->Value = value;
    v->Dirty = 0;
    return v;
  }
  void Run() { RunExpression(Steps()); }
  // Only the first four bytes of each cell are copied, so an address cell comes back as whatever
  // float those bytes spell.
  static std::vector<float> Stack() {
    std::vector<float> cells;
    for (int32_t i = 0; i < ExpressionStack->Count; ++i) {
      float f;
      std::memcpy(&f, &ExpressionStack->Items[i], sizeof f);
      cells.push_back(f);
    }
    return cells;
  }
};

TEST_F(Expression, ClassesAndPropertyTables) {
  struct Prop {
    const char* name;
    uint8_t type;
    bool notStored;
  };
  struct Case {
    int32_t id;
    const char* className;
    std::vector<Prop> props;  // after RefId
  } cases[] = {
      {46, "TNuExpression", {{"Expression", PropExpression, false}}},
      {47, "TExpConstant", {{"Constant", PropFloat, false}}},
      {48, "TExpOpBinary", {{"Kind", PropByte, false}}},
      {49, "TExpPropValue", {{"Source", PropPropertyRef, false}}},
      {50, "TExpPropPtr", {{"Target", PropPropertyRef, false}}},
      {51, "TExpJump", {{"Kind", PropByte, false}, {"Destination", PropInteger, false}}},
      {52, "TDefineVariable", {{"Value", PropFloat, true}}},
      {53, "TExpFuncCall", {{"Kind", PropByte, false}}},
      {54, "TDefineConstant", {{"Value", PropFloat, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    TNuComponentInfo* info = GetInfoById(c.id);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ComponentClass->Name, c.className);
    TNuPropertyList* props = GetClassProperties(info->ComponentClass);
    // The extra property is RefId at index 0; the listed properties follow it, starting at index
    // 1.
    ASSERT_EQ(props->Count, static_cast<int32_t>(c.props.size()) + 1);
    for (size_t i = 0; i < c.props.size(); ++i) {
      const TNuProperty* p = props->At(static_cast<int32_t>(i) + 1);
      EXPECT_STREQ(p->Name, c.props[i].name);
      EXPECT_EQ(p->PropType, c.props[i].type) << p->Name;
      EXPECT_EQ(p->NotStored != 0, c.props[i].notStored) << p->Name;
      EXPECT_EQ(p->NotCloned, 0) << p->Name;
      for (uint8_t byte : p->Default.Raw) EXPECT_EQ(byte, 0) << p->Name << " defaults to 0";
    }
    // Ids 46, 52 and 54 are the container and the two variable kinds, not steps.
    bool isStep = c.id != 46 && c.id != 52 && c.id != 54;
    EXPECT_EQ(ClassIsA(info->ComponentClass, &TExpBase::Class), isStep);
  }
  EXPECT_TRUE(Code->IsCommand());
  // The expression list at index 1 accepts only components of TExpBase.
  EXPECT_EQ(GetProperties(Code)->At(1)->RefClass, &TExpBase::Class);
}

TEST_F(Expression, BinaryOperatorsInSinglePrecision) {
  struct Case {
    float l, r;
    uint8_t kind;
    float expected;
  } cases[] = {
      {7, 2, OpAdd, 9},
      {7, 2, OpSub, 5},
      {7, 2, OpMul, 14},
      {7, 2, OpDiv, 3.5f},
      {16777216.0f, 1, OpAdd, 16777216.0f},  // rounded to float, not kept in double
      {1, 3, OpDiv, 1.0f / 3.0f},
      {1, 0, OpDiv, Inf},
      {-1, 0, OpDiv, -Inf},
      {0, 0, OpDiv, NaN},
      {Inf, Inf, OpSub, NaN},
      {7, 2, 5, 0},    // unknown kinds pop both operands and push 0
      {7, 2, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << " op" << int(c.kind) << " " << c.r);
    ClearSteps();
    ExpressionStack->Clear();
    Const(c.l);
    Const(c.r);
    // Each case pushes two constants and one operator, so exactly one cell must remain; 16777216 +
    // 1 is not representable in float and rounds back to 16777216.
    Op(c.kind);
    Run();
    ASSERT_EQ(ExpressionStack->Count, 1);
    float got = Stack()[0];
    EXPECT_TRUE(SameFloat(got, c.expected)) << got;
  }
}

TEST_F(Expression, AssignmentWritesMemoryWithoutMarkingDirty) {
  TDefineVariable* a = Var();
  TDefineVariable* b = Var(2.5f);
  TDefineVariable* c = Var(4);
  Holder.MemberDirty = false;
  // a = b + c, run through the command as a project's list would.
  Ptr(a);
  Value(b);
  Value(c);
  Op(OpAdd);
  Op(OpAssign);
  // The assignment runs through RunList on Holder, as a project's list would run it; 2.5 + 4 gives
  // 6.5.
  RunList(&Holder);
  EXPECT_EQ(a->Value, 6.5f);
  EXPECT_EQ(a->Dirty, 0);
  EXPECT_FALSE(Holder.MemberDirty);
  EXPECT_EQ(ExpressionStack->Count, 0);

  // Another expression sees the value, and a run assigning again sees its own earlier write.
  auto* reader = static_cast<TNuExpression*>(CreateComponent(&TNuExpression::Class, nullptr));
  TNuComponentList* saved = Code->Expression;
  // The helpers append to Code->Expression, so the lists are swapped to build the reader's steps
  // and then restored.
  Code->Expression = reader->Expression;
  Ptr(a);
  Value(a);
  Value(a);
  Op(OpMul);
  Op(OpAssign);
  Value(a);
  Jump(JumpReturn, 0);
  Code->Expression = saved;
  RunExpression(reader->Expression);
  // a * a = 6.5 * 6.5 = 42.25, and the final Value(a) sees that write within the same run.
  EXPECT_EQ(ExpressionResult, 42.25f);
  EXPECT_EQ(a->Value, 42.25f);
  reader->Destroy();
}

TEST_F(Expression, PropertyElementsAndBadReferences) {
  auto* probe = static_cast<TExprProbe*>(CreateComponent(&TExprProbe::Class, &Holder));
  probe->Position[1] = 3;
  probe->After = 7;
  // Position.Z = Position.Y * 2
  Ptr(probe, "Position", 2);
  Value(probe, "Position", 1);
  Const(2);
  Op(OpMul);
  Op(OpAssign);
  // An element past the vector's end reads 0 and its write goes nowhere, not into After.
  Ptr(probe, "Position", 3);
  Const(99);
  Op(OpAssign);
  Value(probe, "Position", 3);
  // A reference that names no component behaves the same.
  Ptr(nullptr, nullptr);
  Const(5);
  Op(OpAssign);
  Value(nullptr, nullptr);
  // Expected: Z = 3 * 2 = 6, and the two bad reads each leave 0 on the stack.
  Run();
  EXPECT_EQ(probe->Position[2], 6.0f);
  EXPECT_EQ(probe->After, 7.0f);
  EXPECT_EQ(Stack(), (std::vector<float>{0, 0}));
}

TEST_F(Expression, JumpConditionsAndPops) {
  struct Case {
    uint8_t kind;
    float l, r;
    bool taken;
  } cases[] = {
      {JumpIfLess, 1, 2, true},           {JumpIfLess, 2, 2, false},          {JumpIfLess, NaN, 2, true},
      {JumpIfGreater, 3, 2, true},        {JumpIfGreater, 2, 2, false},       {JumpIfGreater, 2, NaN, false},
      {JumpIfLessOrEqual, 2, 2, true},    {JumpIfLessOrEqual, 3, 2, false},   {JumpIfLessOrEqual, NaN, NaN, true},
      {JumpIfGreaterOrEqual, 2, 2, true}, {JumpIfGreaterOrEqual, 1, 2, false}, {JumpIfGreaterOrEqual, NaN, 1, false},
      {JumpIfNotEqual, 1, 2, true},       {JumpIfNotEqual, 2, 2, false},      {JumpIfNotEqual, NaN, 2, false},
      {JumpIfEqual, 2, 2, true},          {JumpIfEqual, -0.0f, 0, true},      {JumpIfEqual, 1, 2, false},
      {JumpIfEqual, 1, NaN, true},        {8, 2, 1, true},                    {255, 1, 2, true},
  };
  // With NaN, the Less, LessOrEqual and Equal jumps are taken and the other three are not; the
  // unknown kinds 8 and 255 always jump.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " l " << c.l << " r " << c.r);
    ClearSteps();
    ExpressionStack->Clear();
    Const(99);  // must survive: a comparison pops exactly two
    Const(c.l);
    Const(c.r);
    Jump(c.kind, 1);
    Const(1);  // skipped when the jump is taken
    Const(2);
    Run();
    EXPECT_EQ(Stack(), c.taken ? (std::vector<float>{99, 2}) : (std::vector<float>{99, 1, 2}));
  }

  // JumpAlways pops nothing; JumpReturn pops exactly one into the result.
  ClearSteps();
  ExpressionStack->Clear();
  Const(5);
  Jump(JumpAlways, 1);
  Const(1);
  Const(7);
  // A return with destination 0 does not end the run: it pops 7 into the result, and Const(2)
  // still runs, giving {5, 2}.
  Jump(JumpReturn, 0);
  Const(2);
  Run();
  EXPECT_EQ(Stack(), (std::vector<float>{5, 2}));
  EXPECT_EQ(ExpressionResult, 7.0f);
}

TEST_F(Expression, ConditionValueOfALessThanB) {
  TDefineVariable* a = Var();
  TDefineVariable* b = Var();
  Value(a);
  Value(b);
  // Jumping over Const(1) when a >= b gives a < b ? 1 : 0; with NaN the jump is not taken, so the
  // result is 1.
  Jump(JumpIfGreaterOrEqual, 2);
  Const(1);
  Jump(JumpAlways, 1);
  Const(0);
  Jump(JumpReturn, 0);
  struct {
    float a, b, result;
  } cases[] = {{1, 2, 1}, {2, 1, 0}, {2, 2, 0}, {NaN, 1, 1}};
  for (auto& c : cases) {
    a->Value = c.a;
    b->Value = c.b;
    // The sentinel -5 shows that each run writes the result itself.
    ExpressionResult = -5;
    Run();
    EXPECT_EQ(ExpressionResult, c.result) << c.a << " < " << c.b;
    EXPECT_EQ(ExpressionStack->Count, 0);
  }
}

TEST_F(Expression, JumpDistances) {
  // Destination 0 on a taken jump changes nothing.
  Const(1);
  // The next step is the jump's own index plus its destination plus one, so 0 continues straight
  // on.
  Jump(JumpAlways, 0);
  Const(2);
  Run();
  EXPECT_EQ(Stack(), (std::vector<float>{1, 2}));

  // A backward loop: i = i + 1 while i < 5. The jump at step 7 with -8 goes back to step 0.
  ClearSteps();
  ExpressionStack->Clear();
  TDefineVariable* i = Var();
  Ptr(i);
  Value(i);
  Const(1);
  Op(OpAdd);
  Op(OpAssign);
  Value(i);
  Const(5);
  // The jump is at index 7, and 7 - 8 + 1 = 0, so the loop restarts at the first step until i
  // reaches 5.
  Jump(JumpIfLess, -8);
  Run();
  EXPECT_EQ(i->Value, 5.0f);
  EXPECT_EQ(ExpressionStack->Count, 0);

  // A return whose distance reaches past the end ends the run; so does the largest distance.
  ClearSteps();
  Const(3);
  // The return is at index 1, and 1 + 5 + 1 = 7 lies past the five steps, so Const(9) and
  // everything after it never run.
  Jump(JumpReturn, 5);
  Const(9);
  // Index plus INT32_MAX would overflow int32, yet the run still just ends, leaving nothing
  // pushed.
  Jump(JumpAlways, INT32_MAX);
  Const(10);
  Run();
  EXPECT_EQ(ExpressionResult, 3.0f);
  EXPECT_EQ(ExpressionStack->Count, 0);
  ClearSteps();
  Jump(JumpAlways, INT32_MAX);
  Const(10);
  Run();
  EXPECT_EQ(ExpressionStack->Count, 0);
}

TEST_F(Expression, RunsShareStackAndResult) {
  // An empty expression, or none, leaves everything as it was.
  ExpressionResult = 4;
  Run();
  // A null list is accepted and does nothing.
  RunExpression(nullptr);
  EXPECT_EQ(ExpressionResult, 4.0f);
  // Cells left by unbalanced code stay for the next run.
  Const(3);
  Run();
  ClearSteps();
  Const(4);
  Op(OpAdd);
  Jump(JumpReturn, 0);
  // The 3 left by the previous run is the left operand here: 3 + 4 = 7.
  Run();
  EXPECT_EQ(ExpressionResult, 7.0f);
  EXPECT_EQ(ExpressionStack->Count, 0);
}

// Malformed code must not write through a value, nor through an address that a later run
// finds left behind (its component may be gone by then).
TEST_F(Expression, AssignmentOnlyThroughLiveAddresses) {
  TDefineVariable* v = Var(1);
  Const(1234.5f);
  Const(8);
  // Two plain floats: the assignment pops both and writes nowhere.
  Op(OpAssign);
  Run();
  EXPECT_EQ(ExpressionStack->Count, 0);
  EXPECT_EQ(v->Value, 1.0f);

  ClearSteps();
  Const(3);
  Ptr(v);
  Run();  // leaves 3 and an address
  ASSERT_EQ(ExpressionStack->Count, 2);
  ClearSteps();
  Const(8);
  // The address was pushed by an earlier run, so the assignment pops it with the 8 but does not
  // write through it.
  Op(OpAssign);
  Run();
  EXPECT_EQ(v->Value, 1.0f);
  EXPECT_EQ(Stack(), (std::vector<float>{3}));  // values below stay as they were

  // Within one run an address works wherever it sits on the stack.
  ClearSteps();
  ExpressionStack->Clear();
  // The address sits at the bottom, below the 1 + 2 computed above it, and the write still reaches
  // v.
  Ptr(v);
  Const(1);
  Const(2);
  Op(OpAdd);
  Op(OpAssign);
  Run();
  EXPECT_EQ(v->Value, 3.0f);
}

// A float with the bits of an address cell is still a float, also where an earlier run had an
// address in the same stack cell.
TEST_F(Expression, FloatsWithTheBitsOfAnAddressCellAreNoAddress) {
  TDefineVariable* v = Var(1);
  TDefineVariable* forged = Var();
  uint32_t patterns[] = {0x7FA5A5A5u, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&v->Value))};
#if ORVA_EXPR_NARROW_CELLS
  // In the narrow-cell build, the first pattern is the token that marks address cells.
  patterns[0] = static_cast<uint32_t>(AddressToken);
#endif
  for (uint32_t bits : patterns) {
    ClearSteps();
    Ptr(v);
    Const(5);
    Op(OpAssign);
    Run();
    ASSERT_EQ(v->Value, 5.0f);
    // These bits go into forged as a float, and Value(forged) pushes them as a plain value, which
    // must never be written through.
    std::memcpy(&forged->Value, &bits, sizeof bits);
    ClearSteps();
    Value(forged);
    Const(8);
    Op(OpAssign);
    Run();
    // Both machines run the same steps; each run pops both cells, so the stack ends empty.
    RunExpressionSteps(Steps());
    EXPECT_EQ(v->Value, 5.0f) << bits;
    EXPECT_EQ(ExpressionStack->Count, 0);
  }
}

TEST_F(Expression, BuiltInFunctions) {
  struct Case {
    uint8_t kind;
    std::vector<float> args;
    float expected;
    float tolerance;
  } cases[] = {
      {FuncSin, {0.5f}, 0.47942554f, 0},
      {FuncSqrt, {2}, 1.41421356f, 0},
      {FuncSqrt, {-1}, NaN, 0},
      {FuncCos, {0.5f}, 0.87758256f, 0},
      {FuncAbs, {-2.5f}, 2.5f, 0},
      {FuncAtan2, {1, 2}, 0.46364761f, 0},
      {FuncAtan2, {-1, -1}, -2.3561945f, 0},
      {FuncFrac, {-1.25f}, -0.25f, 0},
      {FuncFrac, {2.75f}, 0.75f, 0},
      {FuncFrac, {-3.0f}, 0, 0},
      {FuncExp, {1}, 2.7182817f, 0},
      {FuncClamp, {5, 0, 1}, 1, 0},
      {FuncClamp, {NaN, 0, 1}, 0, 0},
      {FuncClamp, {0, 2, 1}, 2, 0},  // low above high: low below low
      {FuncClamp, {3, 2, 1}, 1, 0},  // and high otherwise
      {FuncTan, {0.25f}, 0.25534192f, 0},
      {FuncPow, {2, 0.5f}, 1.41421356f, 0},
      {FuncPow, {0, 0}, 1, 0},
      {FuncPow, {-2, 3}, -8, 0},
      {FuncPow, {-2, 0.5f}, NaN, 0},
      {FuncNoise3, {0.5f, 0.25f, 0.125f}, 0.09187f, 5e-5f},
      {FuncNoise3, {-0.3f, -0.2f, -0.1f}, -0.14328f, 5e-5f},
      {FuncNoise2, {0.3f, 0.7f}, Noise3(0.3f, 0.7f, 0), 0},
      {FuncNoise2, {0.7f, 0.3f}, Noise3(0.7f, 0.3f, 0), 0},
      {200, {}, 0, 0},  // unknown functions take nothing and give 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "function " << int(c.kind) << " of " << c.args.size() << " args");
    ClearSteps();
    ExpressionStack->Clear();
    // Each function must pop exactly its arguments and push one value above the 77.
    Const(77);  // below the arguments: must stay
    for (float a : c.args) Const(a);
    Func(c.kind);
    Run();
    std::vector<float> stack = Stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], 77.0f);
    if (c.tolerance > 0)
      EXPECT_NEAR(stack[1], c.expected, c.tolerance);
    else
      EXPECT_TRUE(SameFloat(stack[1], c.expected)) << stack[1] << " expected " << c.expected;
  }
}

TEST_F(Expression, RandomFunctionsDrawFromTheSharedGenerator) {
  Func(FuncRnd);
  Const(5);
  Const(0);
  Func(FuncRandom);
  Run();
  // With the seed at 0, Rnd pushes 2^-32, and Random(5, 0) gives 5 because a zero spread leaves
  // the centre.
  EXPECT_EQ(Stack(), (std::vector<float>{2.3283064365386963e-10f, 5}));
  EXPECT_EQ(RandomSeed.load(), 134775814u);  // two draws
  ClearSteps();
  ExpressionStack->Clear();
  RandomSeed.store(0);
  Const(10);
  Const(2);
  Func(FuncRandom);
  Run();
  EXPECT_FLOAT_EQ(Stack()[0], 8.0f);  // 10 + 2 * (2 * 2^-32 - 1)
}

using ExpressionDeath = Expression;

TEST_F(ExpressionDeath, StackUnderflowAndNegativeStepsAreFatal) {
  struct Case {
    const char* name;
    void (*build)(ExpressionDeath&);
  } cases[] = {
      {"add on one cell", [](ExpressionDeath& t) { t.Const(1); t.Op(OpAdd); }},
      {"assign on one cell", [](ExpressionDeath& t) { t.Const(1); t.Op(OpAssign); }},
      {"compare on one cell", [](ExpressionDeath& t) { t.Const(1); t.Jump(JumpIfLess, 0); }},
      {"return on empty", [](ExpressionDeath& t) { t.Jump(JumpReturn, 0); }},
      {"function on empty", [](ExpressionDeath& t) { t.Func(FuncSin); }},
      {"random with one argument", [](ExpressionDeath& t) { t.Const(1); t.Func(FuncRandom); }},
      {"jump before the start", [](ExpressionDeath& t) { t.Const(1); t.Jump(JumpAlways, -3); }},
      {"largest backward jump", [](ExpressionDeath& t) { t.Jump(JumpAlways, INT32_MIN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSteps();
    ExpressionStack->Clear();
    c.build(*this);
    // Each case must end the process with exit code 1 and the bad-index message; "jump before the
    // start" lands on 1 - 3 + 1 = -1.
    EXPECT_EXIT(Run(), ::testing::ExitedWithCode(1), "ORVA Error: NuArrayList bad index");
  }
  // A jump to -1 continues at step 0: not an error.
  ClearSteps();
  ExpressionStack->Clear();
  TDefineVariable* n = Var();
  Ptr(n);
  Value(n);
  Const(1);
  Op(OpAdd);
  Op(OpAssign);
  Value(n);
  Const(3);
  Jump(JumpIfGreaterOrEqual, 1);
  // The jump is at index 8, and 8 - 9 + 1 = 0; the loop runs until n reaches 3, when the jump
  // above skips this one.
  Jump(JumpAlways, -9);
  Run();
  EXPECT_EQ(n->Value, 3.0f);
}

}  // namespace
