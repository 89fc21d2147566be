#include <gtest/gtest.h>

#include <cmath>

#include "animation/steering.h"
#include "app/application.h"
#include "expr/expression.h"
#include "math/scalar.h"
#include "models/model.h"
#include "app/startup.h"

namespace {

template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

// A scene of live models; the steered one is current. With Mass 1 and a step of 1 s the
// velocity changes by exactly the summed force.
class Steering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    app = Make<TNuApplication>(nullptr);
    app->DeltaTime = 1;
    templates = new TNuComponentList;
    steer = Make<TSteeringController>(templates);
    steer->MaxSpeed = 100;
    steer->MaxForce = 100;
    self = Live(0, 0, 0);
    CurrentModel = self;
  }
  void TearDown() override {
    CurrentModel = nullptr;
    app->Destroy();
    delete templates;
  }
  TModel* Live(float x, float y, uint8_t category) {
    TModel* model = Make<TModel>(templates);
    model->Position = {x, y, 0};
    model->Category = category;
    AddModel(model);
    return model;
  }
  TSteeringBehaviour* Behaviour(uint8_t kind) {
    TSteeringBehaviour* b = Make<TSteeringBehaviour>(steer->Behaviours);
    b->Kind = kind;
    return b;
  }
  // An expression behaviour whose code leaves nothing: its force is the preset OutputVector.
  TSteeringBehaviour* Fixed(TVector3 force, float weight = 1) {
    TSteeringBehaviour* b = Behaviour(SteerExpression);
    b->OutputVector = force;
    b->Weight = weight;
    return b;
  }
  // The list only refers to its components; destroying them takes them out of it.
  void ClearBehaviours() {
    while (steer->Behaviours->Count > 0) steer->Behaviours->At(steer->Behaviours->Count - 1)->Destroy();
  }
  TVector3 Change() {
    TVector3 before = self->Velocity;
    steer->Run();
    return {self->Velocity.X - before.X, self->Velocity.Y - before.Y, self->Velocity.Z - before.Z};
  }

  TNuApplication* app = nullptr;
  TNuComponentList* templates = nullptr;
  TSteeringController* steer = nullptr;
  TModel* self = nullptr;
};

void ExpectVector(TVector3 v, float x, float y, float z) {
  EXPECT_NEAR(v.X, x, 1e-6f);
  EXPECT_NEAR(v.Y, y, 1e-6f);
  EXPECT_NEAR(v.Z, z, 1e-6f);
}

TEST_F(Steering, EarlierBehavioursTakeTheForceBudgetFirst) {
  steer->MaxForce = 1;
  Fixed({3, 0, 0});
  Fixed({0, 1, 0});
  ExpectVector(Change(), 1, 0, 0);  // cut to the budget; nothing left for the second

  ClearBehaviours();
  self->Velocity = {};
  Fixed({0.4f, 0, 0});
  Fixed({0, 3, 0});
  Fixed({0, 0, 5});
  // The budget left is MaxForce less the length of the sum so far, not of the lengths.
  ExpectVector(Change(), 0.4f, 0.6f, 1 - std::sqrt(0.4f * 0.4f + 0.6f * 0.6f));

  // Weight, Mass and the step scale the force; the velocity is limited to MaxSpeed.
  ClearBehaviours();
  self->Velocity = {};
  steer->MaxForce = 10;
  steer->Mass = 2;
  app->DeltaTime = 0.5f;
  Fixed({4, 0, 0}, 0.5f);
  ExpectVector(Change(), 0.5f, 0, 0);
  steer->MaxSpeed = 0.6f;
  steer->Run();
  ExpectVector(self->Velocity, 0.6f, 0, 0);
}

TEST_F(Steering, MaxSpeedZeroHoldsTheModelStill) {
  steer->MaxSpeed = 0;
  self->Velocity = {3, 4, 0};
  TModel* target = Live(5, 5, 1);
  Behaviour(SteerSeek)->TargetModel = target;
  for (int i = 0; i < 3; ++i) steer->Run();
  ExpectVector(self->Velocity, 0, 0, 0);
}

TEST_F(Steering, HeadingOfStandingAndMovingModels) {
  steer->Run();
  ExpectVector(steer->Heading, 0, 0, 0);
  EXPECT_EQ(steer->HeadingAngle, 0);
  EXPECT_EQ(steer->SteeredModel, self);

  self->Velocity = {0, -2, 0};
  steer->Run();
  ExpectVector(steer->Heading, 0, -1, 0);
  EXPECT_FLOAT_EQ(steer->HeadingAngle, -1.5707964f);

  CurrentModel = nullptr;  // nothing to steer: nothing happens
  self->Velocity = {};
  Fixed({1, 0, 0});
  steer->Run();
  ExpectVector(self->Velocity, 0, 0, 0);
}

TEST_F(Steering, AdjustRotationUsesItsOwnConstants) {
  steer->AdjustRotation = 1;
  self->Velocity = {0, 1, 0};
  steer->Run();
  // (pi/2 - 1.57) / 6.28: slightly off zero.
  EXPECT_EQ(self->Rotation.Z, (ArcTan2F(1, 0) - 1.57f) * 0.1592356687898089f);
  EXPECT_NEAR(self->Rotation.Z, 0.000127f, 0.000001f);
  self->Velocity = {-1, 0, 0};
  steer->Run();
  EXPECT_NEAR(self->Rotation.Z, 0.25f, 0.001f);  // facing -X: a quarter turn
  steer->AdjustRotation = 0;
  self->Rotation.Z = 5;
  steer->Run();
  EXPECT_EQ(self->Rotation.Z, 5);
}

TEST_F(Steering, EachBehaviourPushesTheWayItShould) {
  TModel* other = Live(1, 0, 1);
  steer->Radius = 1;

  Behaviour(SteerSeek)->TargetModel = other;
  ExpectVector(Change(), 1, 0, 0);
  ClearBehaviours();
  self->Velocity = {};
  Behaviour(SteerFlee)->TargetModel = other;
  ExpectVector(Change(), -1, 0, 0);

  // Separation: unit length, away from the neighbour.
  ClearBehaviours();
  self->Velocity = {};
  Behaviour(SteerSeparation)->Category = 1;
  ExpectVector(Change(), -1, 0, 0);

  // Wander: a unit vector less than a quarter turn off the heading (+Y here).
  ClearBehaviours();
  self->Velocity = {0, 1e-3f, 0};
  app->Time = 3.7f;
  Behaviour(SteerWander);
  TVector3 wander = Change();
  EXPECT_NEAR(VectorLength(wander), 1, 1e-6);
  EXPECT_GT(wander.Y, 0);
  EXPECT_NE(wander.X, 0);  // the noise turns it

  // Expression: the code's OutputVector.
  ClearBehaviours();
  self->Velocity = {};
  TSteeringBehaviour* code = Behaviour(SteerExpression);
  TExpPropPtr* target = Make<TExpPropPtr>(code->Expression);
  target->Target = {code, FindPropertyByName(GetProperties(code), "OutputVector"), 1};
  Make<TExpConstant>(code->Expression)->Constant = 2;
  Make<TExpOpBinary>(code->Expression)->Kind = OpAssign;
  ExpectVector(Change(), 0, 2, 0);

  // Obstacle avoidance: moving +X towards a wall whose left edge is at 0.5; the front feeler
  // reaches 0.25 past it and is pushed back out.
  ClearBehaviours();
  TModel* wall = Live(0.6f, 0, 2);
  wall->CollisionBounds[0] = 0.2f;
  wall->CollisionBounds[1] = 2;
  self->Velocity = {1, 0, 0};
  Behaviour(SteerAvoidObstacles)->Category = 2;
  ExpectVector(Change(), -0.25f, 0, 0);
}

TEST_F(Steering, MissingTargetsCategoriesAndKindsGiveNoForce) {
  TModel* other = Live(1, 0, 1);
  Behaviour(SteerSeek);                        // no target model
  Behaviour(SteerFlee);                        // no target model
  Behaviour(SteerSeparation)->Category = 7;    // an empty category
  Behaviour(SteerSeparation)->Category = 200;  // no such category
  Behaviour(SteerAvoidObstacles)->Category = -1;
  Behaviour(6)->TargetModel = other;
  Behaviour(255)->Category = 1;
  steer->Radius = 1;
  self->Velocity = {0.5f, 0, 0};
  ExpectVector(Change(), 0, 0, 0);
}

TEST_F(Steering, SeparationRings) {
  steer->Radius = 1;
  Behaviour(SteerSeparation)->Category = 1;
  struct Case {
    float x, y;       // the neighbour
    TVector3 moving;  // the steered model's velocity
    float pushX;      // the resulting change along X
  } cases[] = {
      {2.9f, 0, {0, 0, 0}, -1},   // inside 3 x Radius
      {3.9f, 0, {0, 0, 0}, -1},   // between the rings, standing: everything counts
      {-3.5f, 0, {1, 0, 0}, 0},   // between the rings, behind the heading: ignored
      {3.5f, 0, {1, 0, 0}, -1},   // between the rings, ahead
      {-2.5f, 0, {1, 0, 0}, 1},   // inside the inner ring, behind: counts
      {4.1f, 0, {0, 0, 0}, 0},    // beyond 4 x Radius
  };
  TModel* other = Live(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    other->Position = {c.x, c.y, 0};
    self->Velocity = c.moving;
    EXPECT_FLOAT_EQ(Change().X, c.pushX);
  }

  // A neighbour on the very same spot counts but pushes nowhere: the other one decides.
  other->Position = {};
  Live(0, -1, 1);
  self->Velocity = {};
  ExpectVector(Change(), 0, 1, 0);
}

TEST_F(Steering, AvoidanceTreatsTheSteeredModelsOwnRectangleLikeAnyOther) {
  self->Category = 0;
  self->CollisionBounds[0] = 1;
  self->CollisionBounds[1] = 1;
  self->Velocity = {1, 0, 0};
  Behaviour(SteerAvoidObstacles)->Category = 0;
  // The front feeler leaves through the right edge at 0.5 and reaches 0.25 past it.
  ExpectVector(Change(), 0.25f, 0, 0);
}

}  // namespace
