/*
 * Tests the application's frame loop: the clock that turns elapsed time into a step capped at a
 * tenth of a second, the mapping of mouse pixels to unit space, the resolution table, and the
 * order in which a frame runs state, application, model and collision lists. TRecorder commands
 * push "label.run" or "label.tick" onto the shared Log, so each test checks a frame's order as a
 * list of strings. The AppTest fixture starts the engine once per suite, creates a fresh
 * application for each test and destroys it afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "models/collision.h"
#include "models/model.h"
#include "app/startup.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// Shared by every TRecorder; SetUp clears it, and tests clear it again between phases so that each
// comparison sees one frame only.
std::vector<std::string> Log;

// Records every run and tick under its label, so that tests can see the order of a frame.
class TRecorder : public TCommand {
  ORVA_COMPONENT_DECL(TRecorder)
  const char* Label = "";
  void Run() override { Log.push_back(std::string(Label) + ".run"); }
  void Tick() override { Log.push_back(std::string(Label) + ".tick"); }
};
ORVA_COMPONENT_DEF(TRecorder, TCommand)

TRecorder* Record(TNuComponentList* list, const char* label) {
  // The recorder joins the given list, so it fires whenever that list runs or ticks; only the
  // label pointer is stored, so the text must outlive the recorder, as string literals do.
  auto* r = static_cast<TRecorder*>(CreateComponent(&TRecorder::Class, list));
  r->Label = label;
  return r;
}

class AppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    Log.clear();
    ScreenWidth = 800;
    ScreenHeight = 600;
    app = static_cast<TNuApplication*>(CreateComponent(&TNuApplication::Class, nullptr));
    app->WindowClosed = 1;  // no window in these tests
  }
  void TearDown() override { app->Destroy(); }
  TNuApplication* app = nullptr;
};

TEST(Clock, StepIsTheElapsedTimeCutToATenth) {
  struct Step {
    float now, delta;
    uint8_t lagging;
  } steps[] = {
      {0.05f, 0.05f, 0},   // first frame: time since start-up
      {0.30f, 0.1f, 1},    // 0.25 s later: cut, lagging
      {0.316f, 0.016f, 0},
      {0.416f, 0.1f, 0},   // exactly the limit is not a cut
      {0.40f, 0.0f, 0},    // a clock going back never gives a negative step
      {0.41f, 0.01f, 0},
  };
  // Traced: the first step is 0.05 since start-up; 0.30 − 0.05 = 0.25 is over the limit, so it is
  // cut to 0.1 and Lagging is set; 0.416 − 0.316 = 0.1 exactly is not cut; 0.40 after 0.416 gives
  // 0, and LastTime still follows the new time.
  TClock clock;
  for (const Step& s : steps) {
    clock.Advance(s.now);
    EXPECT_FLOAT_EQ(clock.Time, s.now);
    EXPECT_NEAR(clock.DeltaTime, s.delta, 1e-6) << "at " << s.now;
    EXPECT_EQ(clock.Lagging, s.lagging) << "at " << s.now;
    EXPECT_FLOAT_EQ(clock.LastTime, s.now);
  }
}

TEST(Mouse, WindowPixelsMapToUnitSpaceWithYUp) {
  struct Case {
    TMousePoint p;
    float x, y;
  } cases[] = {
      {{0, 0}, -1.0f, 1.0f},
      {{400, 300}, 0.0f, 0.0f},
      {{800, 600}, 1.0f, -1.0f},
      {{200, 450}, -0.5f, -0.5f},
  };
  for (const Case& c : cases) {
    float x, y;
    // The expected values fit x = 2·px/800 − 1 and y = 1 − 2·py/600, so (200, 450) gives (−0.5,
    // −0.5) and the top-left pixel gives (−1, 1).
    MouseToUnit(c.p, 800, 600, &x, &y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

TEST(ScreenSizes, TableAndIndicesPastItsEnd) {
  struct Case {
    int32_t index, w, h;
  } cases[] = {{0, 640, 480}, {1, 800, 600}, {2, 1024, 768}, {3, 1280, 800},
               {4, 1280, 1024}, {5, 1280, 1024}, {255, 1280, 1024}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    // Indices 0 to 4 read the table; 5 and 255 fall back to its last entry, 1280×1024.
    ScreenSizeFor(c.index, &w, &h);
    EXPECT_EQ(w, c.w) << c.index;
    EXPECT_EQ(h, c.h) << c.index;
  }
}

TEST_F(AppTest, CreationSetsTheGlobalsAndDefaults) {
  EXPECT_EQ(Application, app);
  ASSERT_NE(Clock, nullptr);
  // Index 1 is 800×600 in the ScreenSizeFor table.
  EXPECT_EQ(app->ResolutionIndex, 1);
  EXPECT_EQ(app->Fullscreen, 0);
  EXPECT_NE(app->OnUpdate, nullptr);
}

TEST_F(AppTest, UpdateCopiesTheClockAndTheMouse) {
  // On a fresh clock the step is 0.25, which is cut to 0.1 and sets Lagging. The next call is
  // 0.016 later, so it is not cut.
  app->Update(0.25f, {0, 0});
  EXPECT_FLOAT_EQ(app->Time, 0.25f);
  EXPECT_FLOAT_EQ(app->DeltaTime, 0.1f);
  EXPECT_EQ(Clock->Lagging, 1);
  EXPECT_FLOAT_EQ(app->MousePosition[0], -1.0f);
  EXPECT_FLOAT_EQ(app->MousePosition[1], 1.0f);
  EXPECT_FLOAT_EQ(app->MousePosition[2], 0.0f);
  app->Update(0.266f, {400, 300});
  EXPECT_NEAR(app->DeltaTime, 0.016f, 1e-6);
  EXPECT_EQ(Clock->Lagging, 0);
  EXPECT_FLOAT_EQ(app->MousePosition[0], 0.0f);
  EXPECT_FLOAT_EQ(app->MousePosition[1], 0.0f);
}

TEST_F(AppTest, FrameRateIsMeasuredAfterTheFirstSecond) {
  float t = 0;
  // After 62 frames 0.992 s have passed; the 63rd reaches 1.008 s, which is the first time past
  // one second. There the rate is set and the count restarts, so the 64th frame leaves FrameCount
  // at 1.
  for (int i = 0; i < 60; ++i) {  // 60 frames in 0.96 s
    t += 0.016f;
    app->Update(t, {0, 0});
    app->CountFrame();
    EXPECT_EQ(app->FrameRate, 0.0f) << "frame " << i;
  }
  for (int i = 0; i < 4; ++i) {
    t += 0.016f;
    app->Update(t, {0, 0});
    app->CountFrame();
  }
  // The 63rd frame is the first past one second: 63 frames over 1.008 s.
  EXPECT_NEAR(app->FrameRate, 63.0f / 1.008f, 0.01f);
  EXPECT_EQ(app->FrameCount, 1);
}

TEST_F(AppTest, UpdatePhaseRunsStateThenUpdateThenTicksRender) {
  auto* state = static_cast<TAppState*>(CreateComponent(&TAppState::Class, app->Declarations));
  Record(state->OnUpdate, "state-update");
  Record(state->OnRender, "state-render");
  Record(app->OnUpdate, "update");
  Record(app->OnRender, "render");
  app->Update(0.01f, {0, 0});
  // With no current state, only the application's lists fire: OnUpdate runs and OnRender ticks.
  // Once a state is current, its two lists fire before them.
  EXPECT_EQ(Log, (std::vector<std::string>{"update.run", "render.tick"}));

  Log.clear();
  app->CurrentState = state;
  app->UpdatePhase();
  EXPECT_EQ(Log, (std::vector<std::string>{"state-update.run", "state-render.tick", "update.run", "render.tick"}));
}

// Two overlapping live models that record their updates and collisions.
TModel* LiveModel(TNuApplication* app, const char* label) {
  auto* m = static_cast<TModel*>(CreateComponent(&TModel::Class, app->Declarations));
  m->CollisionBounds[0] = m->CollisionBounds[1] = 1.0f;
  Record(m->OnUpdate, label);
  Record(m->OnCollision, (std::string(label) == "a") ? "a-hit" : "b-hit");
  auto* spawn = static_cast<TSpawnModel*>(CreateComponent(&TSpawnModel::Class, nullptr));
  spawn->Model = m;
  spawn->SpawnStyle = 1;
  // Recorders are added before the spawn runs; the spawner is needed for that one run only and is
  // destroyed at once.
  spawn->Run();
  spawn->Destroy();
  return m;
}

TEST_F(AppTest, UpdatePhaseOrderWithModelsAndCollisions) {
  Record(app->OnUpdate, "update");
  Record(app->OnRender, "render");
  LiveModel(app, "a");
  LiveModel(app, "b");
  // Both models keep the default category 0, so this one check pairs them; the log shows each
  // model's collision list run once.
  app->Collisions->AddCheck(0, 0, 0);
  app->Update(0.02f, {0, 0});
  // Model updates come after the application's update and render tick, and collisions come last.
  EXPECT_EQ(Log, (std::vector<std::string>{"update.run", "render.tick", "a.run", "b.run", "a-hit.run", "b-hit.run"}));

  struct Case {
    uint8_t models, collisions;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 255, {"update.run", "render.tick", "a-hit.run", "b-hit.run"}},  // frozen models still collide
      {255, 0, {"update.run", "render.tick", "a.run", "b.run"}},
      {0, 0, {"update.run", "render.tick"}},
  };
  auto* state = static_cast<TAppState*>(CreateComponent(&TAppState::Class, app->Declarations));
  app->CurrentState = state;
  // ModelsActive at 0 skips the models' update lists and CollisionsActive at 0 skips the collision
  // lists; the application's own lists run in every case.
  for (const Case& c : cases) {
    state->ModelsActive = c.models;
    state->CollisionsActive = c.collisions;
    Log.clear();
    app->UpdatePhase();
    EXPECT_EQ(Log, c.expected) << int(c.models) << " " << int(c.collisions);
  }
}

TEST_F(AppTest, SetAppStateSwitchesAndReentersTheCurrentState) {
  auto* a = static_cast<TAppState*>(CreateComponent(&TAppState::Class, app->Declarations));
  auto* b = static_cast<TAppState*>(CreateComponent(&TAppState::Class, app->Declarations));
  Record(a->OnEnter, "a-enter");
  Record(a->OnExit, "a-exit");
  Record(b->OnEnter, "b-enter");
  auto* set = static_cast<TSetAppState*>(CreateComponent(&TSetAppState::Class, app->OnBegin));
  set->State = a;
  set->Run();
  EXPECT_EQ(app->CurrentState, a);
  // Setting the state that is already current still runs its exit and then its enter.
  set->Run();  // the current state again: exit, then enter
  set->State = b;
  set->Run();
  EXPECT_EQ(app->CurrentState, b);
  EXPECT_EQ(Log, (std::vector<std::string>{"a-enter.run", "a-exit.run", "a-enter.run", "a-exit.run", "b-enter.run"}));
  set->State = nullptr;  // no state: the old one exits, none is current
  set->Run();
  EXPECT_EQ(app->CurrentState, nullptr);
}

TEST_F(AppTest, AppStateDefaultsKeepModelsAndCollisionsActive) {
  auto* s = static_cast<TAppState*>(CreateComponent(&TAppState::Class, nullptr));
  // 255 is the default for both flags, so a new state does not freeze anything.
  EXPECT_EQ(s->ModelsActive, 255);
  EXPECT_EQ(s->CollisionsActive, 255);
  s->Destroy();
}

}  // namespace
