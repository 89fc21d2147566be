#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/animators.h"
#include "app/application.h"
#include "models/model.h"
#include "app/startup.h"

namespace {

int Runs = 0;

struct TCounter : TCommand {
  ORVA_COMPONENT_DECL(TCounter)
  void Run() override { ++Runs; }
};
ORVA_COMPONENT_DEF(TCounter, TCommand)

template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

class Animators : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    Runs = 0;
    app = Make<TNuApplication>(nullptr);
    owner = new TNuComponentList;
  }
  void TearDown() override {
    delete owner;
    app->Destroy();
    CurrentModel = nullptr;
  }
  // A simple animator of Duration 1 from 0 to 10 on the application's ClearColor element.
  TAnimatorSimple* Simple(TNuComponentList* list, int32_t element = 0, float duration = 1) {
    TAnimatorSimple* a = Make<TAnimatorSimple>(list);
    a->Target = {app, FindPropertyByName(GetProperties(app), "ClearColor"), element};
    a->Duration = duration;
    a->ToValue = 10;
    return a;
  }
  TNuApplication* app = nullptr;
  TNuComponentList* owner = nullptr;
};

// Each row starts the animator, then updates it by dt and records the target after each update.
TEST_F(Animators, SimpleAnimatorValueSequences) {
  struct Case {
    const char* name;
    bool smooth, autoReverse;
    int32_t repeats;
    float startTime, dt;
    std::vector<float> values;  // after each update; the last update is the stopping one
  } cases[] = {
      // The stopping update still animates, past ToValue by the overrun.
      {"plain", false, false, 0, 0, 0.25f, {2.5f, 5, 7.5f, 10, 12.5f}},
      // Eased: exactly on ToValue at the end.
      {"smooth", true, false, 0, 0, 0.25f, {1.5625f, 5, 8.4375f, 10, 10}},
      // The turning update writes ToValue; the backward pass ends past FromValue.
      {"reverse", false, true, 0, 0, 0.25f, {2.5f, 5, 7.5f, 10, 10, 7.5f, 5, 2.5f, 0, -2.5f}},
      {"reverse smooth", true, true, 0, 0, 0.25f, {1.5625f, 5, 8.4375f, 10, 10, 8.4375f, 5, 1.5625f, 0, 0}},
      // One repeat: the second pass begins at FromValue.
      {"repeat", false, false, 1, 0, 0.25f, {2.5f, 5, 7.5f, 10, 0, 2.5f, 5, 7.5f, 10, 12.5f}},
      // The target holds FromValue until the start offset has passed.
      {"delayed", false, false, 0, 2, 0.5f, {0, 0, 0, 0, 5, 10, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnimatorSimple* a = Simple(owner);
    a->Smooth = c.smooth;
    a->AutoReverse = c.autoReverse;
    a->RepeatCount = c.repeats;
    a->StartTime = c.startTime;
    app->ClearColor[0] = 99;
    a->Start();
    EXPECT_EQ(app->ClearColor[0], 0);  // Start writes FromValue
    std::vector<float> seen;
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_TRUE(a->Running) << "stopped before update " << i;
      a->Update(c.dt);
      seen.push_back(app->ClearColor[0]);
    }
    EXPECT_EQ(seen, c.values);
    EXPECT_TRUE(!a->Running && a->Finished);
    a->Update(c.dt);  // a finished animator stays where it stopped
    EXPECT_EQ(app->ClearColor[0], c.values.back());
  }
}

TEST_F(Animators, AutoStartOnceAndRestartByCommand) {
  TAnimatorSimple* a = Simple(owner);
  a->AutoStart = 1;
  a->FromValue = 4;
  a->Update(0.5f);  // starts, does not animate yet
  EXPECT_TRUE(a->Running);
  EXPECT_EQ(app->ClearColor[0], 4);
  a->Update(0.5f);
  EXPECT_EQ(app->ClearColor[0], 7);
  a->Update(0.5f);
  a->Update(0.5f);  // stops
  ASSERT_TRUE(a->Finished);
  a->Update(0.5f);  // no second start by itself
  EXPECT_FALSE(a->Running);

  TStartAnimator* start = Make<TStartAnimator>(owner);
  start->Animator = a;
  start->Run();
  EXPECT_TRUE(a->Running && !a->Finished);
  a->Update(0.5f);
  EXPECT_EQ(app->ClearColor[0], 7);
  start->Run();  // a running animator starts over
  EXPECT_EQ(app->ClearColor[0], 4);
  EXPECT_EQ(a->Time, 0);
  Make<TStartAnimator>(owner)->Run();  // without an animator: nothing
}

TEST_F(Animators, TickAdvancesByTheClockStep) {
  TAnimatorSimple* a = Simple(owner);
  a->Start();
  Clock->DeltaTime = 0.25f;
  app->DeltaTime = 0.5f;  // the property is not what animators read
  a->Tick();
  EXPECT_EQ(app->ClearColor[0], 2.5f);
}

TEST_F(Animators, GroupStartsItsMembersAndStopsWhenTheLastFinishes) {
  TAnimatorGroup* group = Make<TAnimatorGroup>(owner);
  TAnimatorSimple* shortOne = Simple(group->Animators, 0, 1);
  TAnimatorSimple* longOne = Simple(group->Animators, 1, 2);
  Make<TCounter>(group->OnStop);
  app->ClearColor[0] = app->ClearColor[1] = 99;
  group->Start();
  EXPECT_TRUE(shortOne->Running && longOne->Running);
  EXPECT_EQ(app->ClearColor[0], 0);
  EXPECT_EQ(app->ClearColor[1], 0);

  int updates = 0;
  while (group->Running && updates < 100) {
    group->Update(0.5f);
    ++updates;
  }
  // The short one stops at 1.5 s, the long one at 2.5 s, and the group with it.
  EXPECT_EQ(updates, 5);
  EXPECT_EQ(app->ClearColor[0], 15);
  EXPECT_EQ(app->ClearColor[1], 12.5f);
  EXPECT_TRUE(group->Finished && shortOne->Finished && longOne->Finished);
  EXPECT_EQ(Runs, 1);
}

TEST_F(Animators, GroupWithDurationStopsItsMembersWhenItEnds) {
  TAnimatorGroup* group = Make<TAnimatorGroup>(owner);
  group->Duration = 1;
  TAnimatorSimple* member = Simple(group->Animators, 0, 4);
  Make<TCounter>(group->OnStop);
  group->AutoStart = 1;
  // The starting update does not count for the group, but its new member advances at once.
  group->Update(0.5f);
  EXPECT_TRUE(member->Running);
  EXPECT_EQ(app->ClearColor[0], 1.25f);
  group->Update(0.5f);
  group->Update(0.5f);
  EXPECT_TRUE(group->Running);
  group->Update(0.5f);  // 1.5 s of group time: past its Duration
  EXPECT_TRUE(group->Finished && member->Finished);
  EXPECT_EQ(app->ClearColor[0], 3.75f);  // the member stopped mid-way
  EXPECT_EQ(Runs, 1);

  // An empty group without a Duration never counts as done.
  TAnimatorGroup* empty = Make<TAnimatorGroup>(owner);
  empty->Start();
  empty->Update(1);
  EXPECT_TRUE(empty->Running);
}

TEST_F(Animators, DegenerateTargetsAndDurations) {
  // Duration 0 has no end and no length: the target sits on ToValue rather than NaN.
  TAnimatorSimple* endless = Simple(owner, 0, 0);
  endless->Start();
  endless->Update(0);
  EXPECT_EQ(app->ClearColor[0], 10);
  for (int i = 0; i < 10; ++i) endless->Update(5);
  EXPECT_TRUE(endless->Running);
  EXPECT_EQ(app->ClearColor[0], 10);

  // A target without component, or naming a property without float elements, writes nowhere.
  TAnimatorSimple* loose = Simple(owner);
  loose->Target.Component = nullptr;
  loose->Start();
  loose->Update(0.5f);
  TAnimatorSimple* text = Simple(owner);
  text->Target.Property = FindPropertyByName(GetProperties(app), "Caption");
  text->Start();
  text->Update(0.5f);
  EXPECT_EQ(app->Caption, nullptr);
  TAnimatorSimple* beyond = Simple(owner, 4);  // ClearColor has elements 0-3
  beyond->Start();
  beyond->Update(0.5f);
  EXPECT_EQ(app->Fullscreen, 0);
}

TEST_F(Animators, MouseControllerHeadsForTheScaledMouse) {
  TMouseModelController* mouse = Make<TMouseModelController>(owner);
  mouse->ScaleX = 2;
  mouse->ScaleY = 3;
  TModel* model = Make<TModel>(owner);
  model->Position = {0.5f, -1, 7};
  model->Velocity = {9, 9, 9};
  app->MousePosition[0] = 0.2f;
  app->MousePosition[1] = 0.4f;
  mouse->Run();  // no current model: nothing
  EXPECT_EQ(model->Velocity.X, 9);

  CurrentModel = model;
  mouse->Run();
  float x = 0.2f * 2, y = 0.4f * 3;
  EXPECT_EQ(model->Velocity.X, (x - 0.5f) * 10);
  EXPECT_EQ(model->Velocity.Y, (y + 1) * 10);
  EXPECT_EQ(model->Velocity.Z, 9);  // untouched
}

}  // namespace
