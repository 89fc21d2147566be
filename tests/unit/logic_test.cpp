/*
 * Exercises the logic commands TRepeat, TCondition, TKeyPress, TNuTimer and TRefreshContent on a
 * started engine. TCounter is a child command that bumps file-level counters on Run and Tick, so
 * each test reads off how often a branch ran. The helpers build small compiled expressions as
 * lists of step components: constants, property reads and jumps. Each test makes its components
 * under a fresh owner list, next to a fresh application whose DeltaTime drives the timer. KeyState
 * and the counters are reset around every test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/application.h"
#include "app/logic.h"
#include "expr/expression.h"
#include "app/startup.h"
#include "platform/window.h"

namespace {

// Shared by every TCounter instance; SetUp zeroes both.
int Runs = 0;
int Ticks = 0;

struct TCounter : TCommand {
  ORVA_COMPONENT_DECL(TCounter)
  void Run() override { ++Runs; }
  void Tick() override { ++Ticks; }
};
ORVA_COMPONENT_DEF(TCounter, TCommand)

template <typename T>
T* Make(TNuComponentList* parent) {
  // CreateComponent returns a base pointer; the cast holds because the class object passed is T's
  // own.
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

// Points at element 0 of the named property of component.
TPropertyRef Ref(TNuComponent* component, const char* name) {
  return {component, FindPropertyByName(GetProperties(component), name), 0};
}

void Push(TNuComponentList* code, float constant) { Make<TExpConstant>(code)->Constant = constant; }
void Jump(TNuComponentList* code, uint8_t kind, int32_t destination = 0) {
  TExpJump* jump = Make<TExpJump>(code);
  jump->Kind = kind;
  jump->Destination = destination;
}
// Compiled "return constant".
void ReturnConstant(TNuComponentList* code, float value) {
  Push(code, value);
  Jump(code, JumpReturn);
}
// Compiled "return source < limit": 1 or 0.
void ReturnLess(TNuComponentList* code, TPropertyRef source, float limit) {
  Make<TExpPropValue>(code)->Source = source;
  Push(code, limit);
  // Jump destinations work as counts of steps to skip. When source >= limit this skips Push 1 and
  // the jump after it, landing on Push 0. Otherwise Push 1 runs, then JumpAlways 1 skips Push 0.
  Jump(code, JumpIfGreaterOrEqual, 2);
  Push(code, 1);
  Jump(code, JumpAlways, 1);
  Push(code, 0);
  Jump(code, JumpReturn);
}

class Logic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The engine start and the key map fill run once for the whole suite, not once per test.
    StartEngine(false);
    FillKeyMap(KeyMap);
  }
  void SetUp() override {
    Runs = Ticks = 0;
    // KeyState is global, so a key left held by one test would fire key presses in the next.
    std::fill(std::begin(KeyState), std::end(KeyState), 0);
    app = Make<TNuApplication>(nullptr);
    owner = new TNuComponentList;
  }
  void TearDown() override {
    // The owner list is deleted before the application is destroyed.
    delete owner;
    app->Destroy();
    std::fill(std::begin(KeyState), std::end(KeyState), 0);
  }
  TNuApplication* app = nullptr;
  TNuComponentList* owner = nullptr;
};

TEST_F(Logic, RepeatCountsOrLoopsWhileItsTestHolds) {
  // The counts 3, 0 and -2 show that a negative count runs the body no times, the same as zero.
  for (int32_t count : {3, 0, -2}) {
    Runs = 0;
    TRepeat* repeat = Make<TRepeat>(owner);
    repeat->Count = count;
    repeat->Iteration = 42;
    Make<TCounter>(repeat->OnIteration);
    repeat->Run();
    EXPECT_EQ(Runs, std::max(count, 0)) << count;
    EXPECT_EQ(repeat->Iteration, 42);  // only the test-driven form counts
  }

  Runs = 0;
  TRepeat* loop = Make<TRepeat>(owner);
  loop->Count = 100;  // ignored once there is a test
  // Loops while Iteration < 5. Iteration starts at 0 and the body runs for 0 to 4, which leaves
  // Iteration at 5.
  ReturnLess(loop->WhileExp, Ref(loop, "Iteration"), 5);
  Make<TCounter>(loop->OnIteration);
  loop->Run();
  EXPECT_EQ(Runs, 5);
  EXPECT_EQ(loop->Iteration, 5);
  loop->Run();  // starts again from 0
  EXPECT_EQ(Runs, 10);

  // A NaN result counts as false, so the loop ends.
  TRepeat* nan = Make<TRepeat>(owner);
  ReturnConstant(nan->WhileExp, std::numeric_limits<float>::quiet_NaN());
  Make<TCounter>(nan->OnIteration);
  nan->Run();
  EXPECT_EQ(Runs, 10);

  // Tick is passed on to the OnIteration list, so its one counter ticks once.
  nan->Tick();
  EXPECT_EQ(Ticks, 1);
}

TEST_F(Logic, ConditionTakesAnythingButZeroAndNaNAsTrue) {
  struct Case {
    float result;
    bool isTrue;
  } cases[] = {{1, true},  {-0.5f, true}, {std::numeric_limits<float>::infinity(), true},
               {0, false}, {-0.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    TCondition* condition = Make<TCondition>(owner);
    ReturnConstant(condition->Expression, c.result);
    Make<TCounter>(condition->OnTrue);
    Make<TCounter>(condition->OnFalse);
    // One true branch against two false ones lets the run count tell which branch was taken.
    Make<TCounter>(condition->OnFalse);
    Runs = 0;
    condition->Run();
    EXPECT_EQ(Runs, c.isTrue ? 1 : 2);
  }
  // Without a return step the previous result decides.
  TCondition* bare = Make<TCondition>(owner);
  Make<TCounter>(bare->OnTrue);
  // ExpressionResult is set directly; the empty Expression list leaves it at 3, which counts as
  // true.
  ExpressionResult = 3;
  Runs = Ticks = 0;
  bare->Run();
  EXPECT_EQ(Runs, 1);
  TCondition* both = Make<TCondition>(owner);
  Make<TCounter>(both->OnTrue);
  Make<TCounter>(both->OnFalse);
  // Tick reaches both branch lists, so two counters tick.
  both->Tick();
  EXPECT_EQ(Ticks, 2);
}

TEST_F(Logic, KeyPressFiresForTheFirstHeldKeyAndWaitsItsDelay) {
  TKeyPress* press = Make<TKeyPress>(owner);
  press->Keys = "<>";
  press->RepeatDelay = 0.5f;
  Make<TCounter>(press->OnPressed);
  // Both characters of Keys are held; only the first one, at index 0, fires.
  KeyState[37] = KeyState[39] = 1;  // both arrows held
  struct Step {
    float time;
    int fired;
  } steps[] = {{0.4f, 0}, {0.5f, 1}, {0.9f, 1}, {1.0f, 2}, {1.2f, 2}};
  // No firing at 0.4 shows that before the first press the delay counts from time 0, and after it
  // from the last firing: 0.5, then 1.0 (0.9 is too early).
  for (const Step& s : steps) {
    Clock->Time = s.time;
    press->Run();
    EXPECT_EQ(Runs, s.fired) << "at " << s.time;
  }
  EXPECT_EQ(press->KeyIndex, 0);
  KeyState[37] = 0;
  // Releasing the first key lets the second fire at once, and KeyIndex records which key it was.
  Clock->Time = 2;
  press->Run();
  EXPECT_EQ(press->KeyIndex, 1);
  EXPECT_EQ(Runs, 3);

  // No delay: every run while held; letters read their key whatever their case.
  TKeyPress* fire = Make<TKeyPress>(owner);
  fire->Keys = "x ";
  Make<TCounter>(fire->OnPressed);
  // The slot for the space in Keys is held. Each of the three runs fires with no delay, while the
  // unheld 'x' adds nothing.
  KeyState[32] = 1;
  for (int i = 0; i < 3; ++i) fire->Run();
  EXPECT_EQ(Runs, 6);
  EXPECT_EQ(fire->KeyIndex, 1);
  KeyState[32] = 0;
  fire->Run();
  EXPECT_EQ(Runs, 6);

  TKeyPress* none = Make<TKeyPress>(owner);
  Make<TCounter>(none->OnPressed);
  none->Run();
  none->Tick();  // its list is not ticked
  EXPECT_EQ(Runs, 6);
  EXPECT_EQ(Ticks, 0);
}

TEST_F(Logic, TimerFiresAtMostOncePerRunAndKeepsTheRemainder) {
  struct Case {
    float interval, step;
    int runs, fired;
  } cases[] = {{1.0f, 0.25f, 8, 2}, {1.0f, 0.25f, 7, 1}, {0.01f, 0.016f, 10, 10}, {0.0f, 0.25f, 8, 0},
               {0.375f, 0.25f, 6, 4}};
  // The remainder carries over. For interval 0.375 at steps of 0.25, the totals are 0.25, 0.5
  // (fire, 0.125 left), 0.375 (fire, 0 left), 0.25, 0.5 (fire), 0.375 (fire): 4 firings. At 0.016
  // per run against an interval of 0.01, each run fires once, not more. An interval of 0 never
  // fires.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " every " << c.step);
    TNuTimer* timer = Make<TNuTimer>(owner);
    timer->Interval = c.interval;
    Make<TCounter>(timer->OnTimer);
    app->DeltaTime = c.step;
    Runs = 0;
    for (int i = 0; i < c.runs; ++i) timer->Run();
    EXPECT_EQ(Runs, c.fired);
  }
}

TEST_F(Logic, RefreshMarksTheComponentAndTicksIt) {
  TRefreshContent* refresh = Make<TRefreshContent>(owner);
  refresh->Run();  // nothing to refresh
  TRepeat* holder = Make<TRepeat>(owner);
  TCounter* target = Make<TCounter>(holder->OnIteration);
  refresh->Component = target;
  refresh->Run();
  EXPECT_EQ(Ticks, 1);
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(target->Dirty);
  // Marking the target dirty also sets MemberDirty on the list that holds it and Dirty on that
  // list's owner.
  EXPECT_TRUE(holder->OnIteration->MemberDirty);
  EXPECT_TRUE(holder->Dirty);  // the change climbs to the owners
}

}  // namespace
