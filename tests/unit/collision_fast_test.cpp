// The collision broad phase against testing all pairs: random scenes with every action, with
// collision lists that record, move models and take models out of the tests, must give the
// same lists run in the same order with the same HitCategory, and the same positions after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "core/command.h"
#include "models/collision.h"
#include "models/model.h"

namespace {

struct TEvent {
  int32_t Tag;
  TModel* Model;
  float Hit;
  bool operator==(const TEvent& o) const {
    return Tag == o.Tag && Model == o.Model && std::memcmp(&Hit, &o.Hit, sizeof Hit) == 0;
  }
};
std::vector<TEvent> Events;

// Records the run; with Shift set also moves the current model, and brings Other to where the
// current model is (lists that change the scene); with Leave set takes the current model out of
// the remaining tests.
struct TCollisionRecorder : TCommand {
  ORVA_COMPONENT_DECL(TCollisionRecorder)
  int32_t Tag = 0;
  float Shift = 0;
  bool Leave = false;
  TModel* Other = nullptr;
  void Run() override {
    Events.push_back({Tag, CurrentModel, Application ? Application->HitCategory : -1});
    if (CurrentModel) {
      CurrentModel->Position.X += Shift;
      if (Leave) CurrentModel->Active = false;
      if (Other) Other->Position = CurrentModel->Position;
    }
  }
};
ORVA_COMPONENT_DEF(TCollisionRecorder, TCommand)

template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

struct TPlace {
  TVector3 Position, Velocity;
  bool Active;
};

class CollisionBroadPhase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    app = Make<TNuApplication>(nullptr);
    Clock->DeltaTime = 0.25f;
    templates = new TNuComponentList;
  }
  void TearDown() override {
    app->Destroy();
    delete templates;
    CurrentModel = nullptr;
  }
  TNuApplication* app = nullptr;
  TNuComponentList* templates = nullptr;
  std::vector<TModel*> live;
  std::vector<TCollisionRecorder*> movers;

  // One model into the world: a copy of a fresh template in `category`.
  TModel* Add(std::mt19937& random, uint8_t category, int listKind) {
    TModel* model = Make<TModel>(templates);
    model->Category = category;
    TSpawnModel* spawn = Make<TSpawnModel>(templates);
    spawn->Model = model;
    spawn->Run();
    TModel* copy = static_cast<TModel*>(GetCategoryList(category)->Last());
    if (listKind > 0) {  // into the live copy's list
      auto* recorder = Make<TCollisionRecorder>(copy->OnCollision);
      recorder->Tag = static_cast<int32_t>(live.size());
      if (listKind == 2) {
        recorder->Shift = 0.75f;
        movers.push_back(recorder);
      }
      if (listKind == 3) recorder->Leave = true;
    }
    const float size = random() % 10 == 0 ? 0 : 0.5f + static_cast<float>(random() % 8) * 0.5f;
    copy->CollisionBounds[0] = size;
    copy->CollisionBounds[1] = random() % 5 == 0 ? size * 3 : size;
    copy->CollisionOffset = {static_cast<float>(random() % 3) * 0.25f, 0, 0};
    copy->Position = {static_cast<float>(random() % 400) / 10 - 20, static_cast<float>(random() % 400) / 10 - 20, 0};
    const int odd = static_cast<int>(random() % 60);
    if (odd == 0) copy->Position.X = std::nanf("");
    if (odd == 1) copy->CollisionBounds[0] = INFINITY;
    if (odd == 2) copy->CollisionBounds[1] = 90;  // a wide one: tested with every other
    copy->Velocity = {static_cast<float>(static_cast<int>(random() % 9) - 4), static_cast<float>(static_cast<int>(random() % 9) - 4), 0};
    copy->Active = random() % 15 != 0;
    live.push_back(copy);
    return copy;
  }

  std::vector<TPlace> Places() const {
    std::vector<TPlace> places;
    for (TModel* m : live) places.push_back({m->Position, m->Velocity, m->Active});
    return places;
  }
  void Restore(const std::vector<TPlace>& places) {
    for (size_t i = 0; i < live.size(); ++i) {
      live[i]->Position = places[i].Position;
      live[i]->Velocity = places[i].Velocity;
      live[i]->Active = places[i].Active;
    }
  }
};

bool SamePlaces(const std::vector<TPlace>& a, const std::vector<TPlace>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].Position, &b[i].Position, sizeof(TVector3)) != 0 || a[i].Active != b[i].Active) return false;
  return a.size() == b.size();
}

TEST_F(CollisionBroadPhase, VisitsThePairsOfTheAllPairsTestInItsOrderWithItsOutcome) {
  std::mt19937 random(99);
  TCollisionChecks* checks = ApplicationCollisions();
  ASSERT_NE(checks, nullptr);
  // Every action, within one category and across two, in both directions.
  for (uint8_t action = 0; action < 4; ++action) {
    checks->AddCheck(1, 1, action);
    checks->AddCheck(1, 2, action);
    checks->AddCheck(2, 1, action);
  }
  checks->AddCheck(1, 7, CollisionNotifyBoth);  // a category no model has: empty
  int collisions = 0;
  for (int scene = 0; scene < 25; ++scene) {
    // Quiet models (no lists) most of the time, so that the broad phase has runs to skip over.
    for (int i = 0; i < 12; ++i) {
      const int listKind = random() % 4 == 0 ? static_cast<int>(1 + random() % 3) : 0;
      Add(random, static_cast<uint8_t>(1 + random() % 2), listKind);
    }
    // Any model, earlier or later in the lists, may be brought over.
    for (TCollisionRecorder* mover : movers) mover->Other = live[random() % live.size()];
    const std::vector<TPlace> start = Places();
    Events.clear();
    checks->CheckCollisionsAllPairs();
    const std::vector<TEvent> allPairs = Events;
    const std::vector<TPlace> allPairsEnd = Places();
    Restore(start);
    Events.clear();
    checks->CheckCollisions();
    EXPECT_EQ(Events, allPairs) << "scene " << scene << " with " << live.size() << " models";
    EXPECT_TRUE(SamePlaces(Places(), allPairsEnd)) << "scene " << scene;
    collisions += static_cast<int>(allPairs.size());
    // The scene carries on from where the checks left it.
    for (TModel* m : live) m->Position.X += m->Velocity.X * Clock->DeltaTime;
    if (HasFailure()) break;
  }
  EXPECT_GT(collisions, 50);  // the comparison covers real collisions
}

}  // namespace
