/*
 * Tests for a world of models: spawning copies or the models themselves from templates, the
 * per-category lists, the per-frame update, removal that waits for a flush, and collision
 * definitions. Each test gets a fresh application and a template list from the ModelWorld fixture,
 * and TearDown checks that every probe was freed. TProbe commands placed in a model's command
 * lists append their tag, CurrentModel and the hit category to the global Seen vector on each run.
 * The tests then check which model ran which list, and in what order. Spawn runs a spawner and
 * answers the last entry of the template's category list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "core/command.h"
#include "models/collision.h"
#include "models/model.h"
#include "app/startup.h"

namespace {

// What the probes saw: their tag, the current model and the application's HitCategory.
struct TSeen {
  int32_t Tag;
  TModel* Model;
  // The application's HitCategory, or -1 when no application exists when the probe runs.
  float Hit;
};
// Cleared in SetUp; some tests also clear it between phases so that Tags shows only the last
// phase.
std::vector<TSeen> Seen;
// Raised and lowered by TProbe's constructor and destructor. It shows whether the probes inside
// templates and copies were really freed.
int ProbesAlive = 0;

// A command that records each run; it lives in model lists and is copied with them.
struct TProbe : TCommand {
  ORVA_COMPONENT_DECL(TProbe)
  int32_t Tag = 0;
  TProbe() { ++ProbesAlive; }
  ~TProbe() override { --ProbesAlive; }
  void DescribeProperties(TNuPropertyList* list) override {
    TCommand::DescribeProperties(list);
    // Tag is described as a property, so a probe copied with a spawned model keeps its tag: copies
    // report the template's tag, as in the removal test.
    AddProperty(list, this, &Tag, PropInteger, "Tag");
  }
  // Application may be null, so the hit category falls back to -1 instead of being read through a
  // null pointer.
  void Run() override { Seen.push_back({Tag, CurrentModel, Application ? Application->HitCategory : -1}); }
};
ORVA_COMPONENT_DEF(TProbe, TCommand)

template <typename T>
T* Make(TNuComponentList* parent) {
  // Creates through the class descriptor, so the object gets its component class; a null parent
  // gives a component with no owner, as for the application.
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

TProbe* Probe(TNuComponentList* list, int32_t tag) {
  TProbe* probe = Make<TProbe>(list);
  probe->Tag = tag;
  return probe;
}

class ModelWorld : public ::testing::Test {
 protected:
  // The engine starts once for the whole suite, while each test builds its own application in
  // SetUp.
  static void SetUpTestSuite() { StartEngine(false); }

  void SetUp() override {
    Seen.clear();
    app = Make<TNuApplication>(nullptr);
    // A fixed step of 0.02 s makes motion exact to predict: a velocity of 1 moves a model 0.02 per
    // update.
    Clock->DeltaTime = 0.02f;
    // Templates live outside the application's world and belong to the fixture, which deletes them
    // in TearDown.
    templates = new TNuComponentList;
  }
  void TearDown() override {
    app->Destroy();  // the container first, then the tree
    delete templates;
    // CurrentModel is global; some tests leave it set, such as the collision test that ends on the
    // rock, and it must not point into a freed world in the next test.
    CurrentModel = nullptr;
    // Every probe, in templates, states and copies, must be gone after the application and the
    // template list are destroyed.
    EXPECT_EQ(ProbesAlive, 0);
  }

  TModel* Template(uint8_t category = 0) {
    TModel* model = Make<TModel>(templates);
    model->Category = category;
    return model;
  }
  TSpawnModel* Spawner(TModel* model, uint8_t style = 0) {
    TSpawnModel* spawn = Make<TSpawnModel>(templates);
    spawn->Model = model;
    spawn->SpawnStyle = style;
    return spawn;
  }
  // Spawns and answers the model that entered the world (the last of its category list).
  TModel* Spawn(TModel* model, uint8_t style = 0) {
    // Relies on a newly spawned model being appended to its category list, so Last is the one just
    // added.
    Spawner(model, style)->Run();
    TNuArrayList* list = GetCategoryList(model->Category);
    return static_cast<TModel*>(list->Last());
  }
  int32_t Listed(int32_t category) { return GetCategoryList(category)->Count; }
  std::vector<int32_t> Tags() {
    std::vector<int32_t> tags;
    for (const TSeen& s : Seen) tags.push_back(s.Tag);
    return tags;
  }

  TNuApplication* app = nullptr;
  TNuComponentList* templates = nullptr;
};

// ---- spawning

TEST_F(ModelWorld, CopiesAreIndependentAndActOnThemselves) {
  TModel* ship = Template();
  ship->Position = {1, 2, 3};
  Probe(ship->OnSpawn, 1);
  // A command inside the template that names the template must name the copy in a copy.
  TSpawnModel* self = Make<TSpawnModel>(ship->Declarations);
  self->Model = ship;

  TModel* a = Spawn(ship);
  TModel* b = Spawn(ship);
  ASSERT_NE(a, ship);
  ASSERT_NE(a, b);
  EXPECT_EQ(Listed(0), 2);
  EXPECT_TRUE(a->Active && b->Active);
  // The template itself never becomes active, and a plain copy (style 0) is not marked as a
  // reference.
  EXPECT_FALSE(ship->Active || a->IsReference);
  // Each copy draws its own InstanceRandom, different from the template's and from the other
  // copy's.
  EXPECT_NE(a->InstanceRandom, b->InstanceRandom);
  EXPECT_NE(a->InstanceRandom, ship->InstanceRandom);
  EXPECT_EQ(a->Position.Y, 2);
  // The spawner copied into the copy's Declarations now names the copy, not the template.
  EXPECT_EQ(static_cast<TSpawnModel*>(a->Declarations->At(0))->Model, a);
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0].Model, a);
  EXPECT_EQ(Seen[1].Model, b);
  EXPECT_EQ(CurrentModel, nullptr);  // restored after OnSpawn
}

TEST_F(ModelWorld, ReferenceSpawnOfALiveModelRerunsOnSpawnButListsItOnce) {
  for (uint8_t style : {1, 2, 255}) {  // every non-zero style spawns the model itself
    SCOPED_TRACE(style);
    Seen.clear();
    TModel* ship = Template();
    Probe(ship->OnSpawn, 7);
    TSpawnModel* spawn = Spawner(ship, style);
    // The first run puts the template itself into the world. The second run finds it already live.
    spawn->Run();
    ship->Position = {5, 5, 0};
    spawn->Position = {1, 0, 0};
    // The second spawn moves the live model to the spawner's Position (X becomes 1) and runs
    // OnSpawn again, without adding a second list entry.
    spawn->Run();
    EXPECT_TRUE(ship->IsReference && ship->Active);
    EXPECT_EQ(Listed(0), 1);
    EXPECT_EQ(ship->Position.X, 1);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{7, 7}));
    RemoveAllModels();
    // The flush empties list 0, so the next style starts from zero and Listed can expect exactly
    // 1.
    FlushRemovals();
    EXPECT_EQ(Listed(0), 0);
  }
}

TEST_F(ModelWorld, SpawnPositionRules) {
  TModel* spawner = Spawn(Template(1));
  spawner->Position = {4, 5, 6};
  TModel* shot = Template();
  shot->Position = {9, 9, 9};
  // Negative zero counts as a given position, so it replaces the template's 9,9,9; EXPECT_EQ
  // treats -0 and 0 as equal.
  struct Case {
    const char* name;
    bool useSpawner;
    bool withCurrent;
    TVector3 position;
    TVector3 expected;
  } cases[] = {
      {"all-zero position keeps the template's", false, false, {0, 0, 0}, {9, 9, 9}},
      {"position given", false, false, {1, 2, 0}, {1, 2, 0}},
      {"negative zero is not all-zero", false, false, {-0.0f, 0, 0}, {0, 0, 0}},
      {"spawner position", true, true, {1, 2, 0}, {4, 5, 6}},
      {"no spawner: the position given", true, false, {1, 2, 0}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSpawnModel* spawn = Spawner(shot);
    spawn->UseSpawnerPosition = c.useSpawner;
    spawn->Position = c.position;
    // UseSpawnerPosition takes CurrentModel's position; with no current model the spawner's own
    // Position is used, as the last case shows.
    CurrentModel = c.withCurrent ? spawner : nullptr;
    spawn->Run();
    // The spawning model sits in category 1, so the last entry of list 0 is always the shot just
    // spawned.
    TModel* m = static_cast<TModel*>(GetCategoryList(0)->Last());
    EXPECT_EQ(m->Position.X, c.expected.X);
    EXPECT_EQ(m->Position.Y, c.expected.Y);
    EXPECT_EQ(m->Position.Z, c.expected.Z);
  }
  CurrentModel = nullptr;
}

TEST_F(ModelWorld, NoModelNoStateNoCurrentModelDoNothing) {
  Spawner(nullptr)->Run();
  Make<TRemoveModel>(templates)->Run();
  TSetModelState* set = Make<TSetModelState>(templates);
  set->Run();  // no current model
  TModel* m = Spawn(Template());
  CurrentModel = m;
  set->Run();  // no state
  EXPECT_EQ(m->CurrentState, nullptr);
  EXPECT_EQ(Listed(0), 1);
  // The remove command with no current model queued nothing.
  EXPECT_EQ(app->Models->PendingRemovals.Count, 0);
}

// ---- the container

TEST_F(ModelWorld, HighCategoryAddsListsOnDemand) {
  // A new application has lists for categories 0 to 10; indexes outside them answer null, not a
  // list.
  EXPECT_EQ(app->Models->CategoryLists.Count, 11);
  EXPECT_EQ(GetCategoryList(11), nullptr);
  EXPECT_EQ(GetCategoryList(-1), nullptr);
  // Category 12 grows the lists to 13, so category 11 gets an empty list on the way.
  TModel* m = Spawn(Template(12));
  EXPECT_EQ(app->Models->CategoryLists.Count, 13);
  EXPECT_EQ(Listed(11), 0);
  EXPECT_EQ(GetCategoryList(12)->Get(0), m);
}

TEST_F(ModelWorld, UpdateMovesActiveModelsRunsListsAndTicksState) {
  TModel* rock = Template();
  rock->Velocity = {1, 0, 0};
  rock->RotationVelocity = {0, 0, 0.5f};
  Probe(rock->OnUpdate, 1);
  TModelState* state = Make<TModelState>(rock->States);
  Probe(state->OnUpdate, 2);
  // This OnUpdate runs its probe first, then switches the copy into the state.
  TSetModelState* set = Make<TSetModelState>(rock->OnUpdate);
  set->State = state;
  TModel* live = Spawn(rock);
  UpdateModels();
  // Velocity 1 times 0.02 s gives 0.02, and rotation velocity 0.5 times 0.02 gives 0.01.
  EXPECT_FLOAT_EQ(live->Position.X, 0.02f);
  EXPECT_FLOAT_EQ(live->Rotation.Z, 0.01f);
  // The state switched in OnUpdate is ticked in the same frame.
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Seen[0].Model, live);
  EXPECT_EQ(CurrentModel, nullptr);
  UpdateModels();
  EXPECT_FLOAT_EQ(live->Position.X, 0.04f);
  EXPECT_EQ(rock->Position.X, 0);  // the template never moves
}

TEST_F(ModelWorld, ModelsSpawnedDuringTheUpdateWaitForTheNextPass) {
  TModel* child = Template();
  Probe(child->OnUpdate, 2);
  TModel* parent = Template();
  Probe(parent->OnUpdate, 1);
  // Every update of a parent copy spawns a child copy.
  Make<TSpawnModel>(parent->OnUpdate)->Model = child;
  Spawn(parent);
  UpdateModels();
  // The child enters the list during the pass but is not updated until the next one.
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1}));
  EXPECT_EQ(Listed(0), 2);
  Seen.clear();
  UpdateModels();
  // The second pass updates the parent, then the child spawned in the first pass.
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1, 2}));
}

TEST_F(ModelWorld, RemovingTwiceRunsOnRemoveOnceAndTheFlushDestroysOnlyCopies) {
  TModel* rock = Template();
  Probe(rock->OnRemove, 3);
  TModel* copy = Spawn(rock);
  // Style 1 puts the template itself into the world as a reference model.
  TModel* ref = Spawn(Template(), 1);
  RemoveModel(copy);
  // Removing a model that is already removed does not run OnRemove again.
  RemoveModel(copy);
  RemoveModel(ref);
  EXPECT_EQ(Tags(), (std::vector<int32_t>{3}));
  EXPECT_EQ(Seen[0].Model, copy);
  EXPECT_FALSE(copy->Active);
  EXPECT_EQ(Listed(0), 2);  // still drawn until the flush
  int probes = ProbesAlive;
  // The update flushes the pending removals, so the lists are empty afterwards.
  UpdateModels();
  EXPECT_EQ(Listed(0), 0);
  EXPECT_EQ(ProbesAlive, probes - 1);  // the copy is gone, the reference model is not
  // The reference model can enter the world again.
  Spawner(ref, 1)->Run();
  EXPECT_TRUE(ref->Active);
  EXPECT_EQ(Listed(0), 1);
}

TEST_F(ModelWorld, ChildrenAreRemovedWithTheirParent) {
  TModel* ship = Template(1);
  TModel* flame = Template(2);
  Probe(flame->OnRemove, 4);
  TModel* shield = Template(2);
  Probe(shield->OnRemove, 5);
  TModel* live = Spawn(ship);
  CurrentModel = live;
  TSpawnModel* spawnFlame = Spawner(flame);
  // With CurrentModel set, SpawnAsChild attaches the new copy to the live ship.
  spawnFlame->SpawnAsChild = 1;
  spawnFlame->Run();
  // A reference spawn, so the shield template itself becomes the child and its ParentModel can be
  // checked.
  TSpawnModel* spawnShield = Spawner(shield, 1);
  spawnShield->SpawnAsChild = 1;
  spawnShield->Run();
  CurrentModel = nullptr;
  ASSERT_EQ(live->ChildModels.Count, 2);
  EXPECT_EQ(shield->ParentModel, live);

  RemoveModel(live);
  EXPECT_EQ(Tags(), (std::vector<int32_t>{5, 4}));  // last child first
  // Removing the parent empties its child list at once, without waiting for the flush.
  EXPECT_EQ(live->ChildModels.Count, 0);
  UpdateModels();
  EXPECT_EQ(Listed(1), 0);
  EXPECT_EQ(Listed(2), 0);
  // The reference child outlived its parent and no longer points to it.
  EXPECT_EQ(shield->ParentModel, nullptr);
  // Spawned again with no current model, the shield is not a child, and it can still be removed
  // and flushed.
  Spawner(shield, 1)->Run();
  RemoveModel(shield);
  UpdateModels();
  EXPECT_EQ(Listed(2), 0);
}

TEST_F(ModelWorld, FlushFindsAModelWhoseCategoryChangedWhileLive) {
  TModel* a = Spawn(Template(3));
  TModel* b = Spawn(Template(3));
  a->Category = 40;  // no list exists for it
  b->Category = 4;
  RemoveModel(a);
  RemoveModel(b);
  UpdateModels();
  // The flush cleared both models, although neither still has the category of the list it sat in.
  for (int32_t c = 0; c < app->Models->CategoryLists.Count; ++c) EXPECT_EQ(Listed(c), 0) << c;
}

TEST_F(ModelWorld, DestroyingACopyTakesTheLiveModelsItOwnsOutOfTheWorld) {
  // A copy whose Declarations hold a model that the copy put into the world by reference.
  TModel* carrier = Template(1);
  // The turret lives inside the carrier, so every carrier copy holds its own turret.
  TModel* turret = Make<TModel>(carrier->Declarations);
  turret->Category = 2;
  TSpawnModel* spawnTurret = Make<TSpawnModel>(carrier->OnSpawn);
  spawnTurret->Model = turret;
  // Style 1: when the carrier copy spawns, the turret enters the world by reference.
  spawnTurret->SpawnStyle = 1;
  TModel* live = Spawn(carrier);
  ASSERT_EQ(Listed(2), 1);
  RemoveModel(live);
  // Destroying the carrier copy in the flush also takes its turret out of list 2.
  UpdateModels();
  EXPECT_EQ(Listed(1), 0);
  EXPECT_EQ(Listed(2), 0);
  UpdateModels();  // nothing dangling is ticked
}

TEST_F(ModelWorld, ModelsFreezeOutsideTheWorld) {
  TModel* rock = Template();
  rock->Velocity = {1, 0, 0};
  Probe(rock->OnUpdate, 1);
  rock->Tick();  // a template is never updated
  EXPECT_EQ(rock->Position.X, 0);
  EXPECT_TRUE(Seen.empty());
}

// ---- collision

TModel* Box(TModel* m, float x, float y, float w = 2, float h = 2) {
  // ModelRect halves the bounds around the position, so the default 2 by 2 box at (x, y) spans
  // x-1..x+1 and y-1..y+1.
  m->Position = {x, y, 0};
  m->CollisionBounds[0] = w;
  m->CollisionBounds[1] = h;
  return m;
}

TEST(CollisionGeometry, RectsOverlapOnlyWhenTheyShareArea) {
  struct Case {
    const char* name;
    TModelRect a, b;
    bool overlap;
  } cases[] = {
      {"touching edges", {-1, -1, 1, 1}, {1, -1, 3, 1}, false},
      {"just inside", {-1, -1, 1, 1}, {0.99f, -1, 2.99f, 1}, true},
      {"contained", {-1, -1, 1, 1}, {-0.1f, -0.1f, 0.1f, 0.1f}, true},
      {"apart in Y only", {-1, -1, 1, 1}, {-1, 2, 1, 4}, false},
      {"zero width", {-1, -1, 1, 1}, {0, -1, 0, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap) << c.name;
    // Each case is also checked with the rectangles swapped, so the test does not depend on
    // argument order.
    EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
  }
}

TEST(CollisionGeometry, ModelRectUsesOffsetAndHalfBounds) {
  TModel m;
  m.Position = {1, 2, 50};
  m.CollisionOffset = {0.5f, -1, 9};
  m.CollisionBounds[0] = 2;
  m.CollisionBounds[1] = 4;
  // Left 1+0.5-1 = 0.5, right 2.5, bottom 2-1-2 = -1, top 3; the Z of the position and the offset
  // play no part.
  TModelRect r = ModelRect(&m);
  EXPECT_EQ(r.Left, 0.5f);
  EXPECT_EQ(r.Bottom, -1);
  EXPECT_EQ(r.Right, 2.5f);
  EXPECT_EQ(r.Top, 3);
}

TEST_F(ModelWorld, PairsOfOneCategoryAreTestedOnceInListOrder) {
  TModel* rock = Template(3);
  Probe(rock->OnCollision, 0);
  TModel* m[3];
  // All three boxes sit on the same spot, so every pair overlaps.
  for (TModel*& model : m) model = Box(Spawn(rock), 0, 0);
  TDefineCollision* define = Make<TDefineCollision>(templates);
  define->Category1 = define->Category2 = 3;
  define->Run();
  CheckCollisions();
  std::vector<TModel*> order;
  for (const TSeen& s : Seen) order.push_back(s.Model);
  // Each pair i<j is tested once, in list order, and both models are told, the earlier one first.
  EXPECT_EQ(order, (std::vector<TModel*>{m[0], m[1], m[0], m[2], m[1], m[2]}));
}

TEST_F(ModelWorld, NotifyBothTellsEachSideWhatItHit) {
  TModel* ship = Template(1);
  Probe(ship->OnCollision, 1);
  TModelState* shielded = Make<TModelState>(ship->States);
  Probe(shielded->OnCollision, 2);
  TModel* rock = Template(5);
  Probe(rock->OnCollision, 3);
  TModel* s = Box(Spawn(ship), 0, 0);
  // The ship spans -1..1 and the rock 0.99..2.99, so they overlap by 0.01.
  TModel* r = Box(Spawn(rock), 1.99f, 0);
  CurrentModel = s;
  TSetModelState* set = Make<TSetModelState>(templates);
  set->State = shielded;
  set->Run();
  TDefineCollision* define = Make<TDefineCollision>(templates);
  define->Category1 = 1;
  define->Category2 = 5;
  define->Run();
  CheckCollisions();
  // The ship's own OnCollision runs before its current state's, then the rock's.
  ASSERT_EQ(Tags(), (std::vector<int32_t>{1, 2, 3}));
  // Each side sees the other's category: the ship sees 5 and the rock sees 1.
  EXPECT_EQ(Seen[0].Hit, 5);
  EXPECT_EQ(Seen[1].Hit, 5);
  EXPECT_EQ(Seen[2].Hit, 1);
  EXPECT_EQ(Seen[2].Model, r);
  EXPECT_EQ(CurrentModel, r);  // left at the last model handled
  // Touching is not colliding; running a definition again doubles the test.
  r->Position.X = 2;
  Seen.clear();
  CheckCollisions();
  EXPECT_TRUE(Seen.empty());
  r->Position.X = 1;
  // Running the definition again adds the pair a second time, so the three notifications happen
  // twice, giving 6.
  define->Run();
  CheckCollisions();
  EXPECT_EQ(Seen.size(), 6u);
}

TEST_F(ModelWorld, StopFirstBacksOffForwardMovesInHalvesAndReverseMovesAtOnce) {
  TModel* ship = Template(1);
  Probe(ship->OnCollision, 1);
  TModel* wall = Template(2);
  Probe(wall->OnCollision, 2);
  TModel* w = Box(Spawn(wall), 0, 0);  // spans -1..1
  TModel* s = Spawn(ship);
  TDefineCollision* define = Make<TDefineCollision>(templates);
  define->Category1 = 1;
  define->Category2 = 2;
  define->Action = CollisionStopFirst;
  define->Run();
  // At 0.5 s a velocity of 2 moved the ship 1 unit this frame, which StopFirst undoes.
  Clock->DeltaTime = 0.5f;
  struct Case {
    const char* name;
    float start, velocity, end;
  } cases[] = {
      // Moved from -2.9 to -1.9: -1.9 and -2.4 overlap the wall, -2.65 does not.
      {"forward: the first free halving", -1.9f, 2, -2.65f},
      // Moved from 3.4 to 2.4, overlapping: straight back to the start.
      {"backward: back to the start", 2.4f, -2, 3.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen.clear();
    // The ship is 3 wide and 2 tall, so at -1.9 it spans -3.4..-0.4 and overlaps the wall.
    Box(s, c.start, 0.5f, 3, 2);
    s->Velocity = {c.velocity, 1, 0};
    CheckCollisions();
    EXPECT_FLOAT_EQ(s->Position.X, c.end);
    // Y went back to where it was, then forward again while it no longer overlapped.
    EXPECT_FLOAT_EQ(s->Position.Y, 0.5f);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{1}));  // the wall is not told
    // Backing off changes only the position, not the velocity.
    EXPECT_EQ(s->Velocity.X, c.velocity);
  }
  // With StopFirst only the first category backs off; the wall stays where it was.
  EXPECT_EQ(w->Position.X, 0);
}

TEST_F(ModelWorld, AModelRemovedByItsOwnCollisionListLeavesTheTests) {
  TModel* shot = Template(1);
  Probe(shot->OnCollision, 1);
  // Added after the probe, so the shot records its hit before it removes itself.
  Make<TRemoveModel>(shot->OnCollision);
  TModel* rock = Template(2);
  Probe(rock->OnCollision, 2);
  TModel* s = Box(Spawn(shot), 0, 0);
  Box(Spawn(rock), 0.5f, 0);
  Box(Spawn(rock), -0.5f, 0);
  TDefineCollision* define = Make<TDefineCollision>(templates);
  define->Category1 = 1;
  define->Category2 = 2;
  define->Run();
  CheckCollisions();
  // The shot hits the first rock, removes itself and meets no second rock.
  EXPECT_EQ(Tags(), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(s->Active);
  EXPECT_EQ(Listed(1), 1);  // drawn once more this frame
  UpdateModels();
  EXPECT_EQ(Listed(1), 0);
}

TEST_F(ModelWorld, CategoriesWithoutAListAreEmpty) {
  TModel* rock = Template(0);
  Probe(rock->OnCollision, 1);
  Box(Spawn(rock), 0, 0);
  Box(Spawn(rock), 0, 0);
  CheckCollisions();  // nothing defined, nothing tested
  struct Pair {
    int32_t c1, c2;
  } pairs[] = {{0, -1}, {-5, 0}, {0, 11}, {200, 200}};
  // Each definition names a category with no list: negative, 11 when only 0 to 10 exist, or 200.
  // Such a category counts as empty, so nothing is tested.
  for (const Pair& p : pairs) {
    TDefineCollision* define = Make<TDefineCollision>(templates);
    define->Category1 = p.c1;
    define->Category2 = p.c2;
    define->Run();
  }
  CheckCollisions();
  EXPECT_TRUE(Seen.empty());
}

}  // namespace
