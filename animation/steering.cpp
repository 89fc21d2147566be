/*
 * Steers the current model by summing forces. Run stores the model, its unit heading and its
 * heading angle in the controller. It then asks BehaviourForce for each behaviour in list order,
 * weights each force and adds it through AddWithinBudget until MaxForce is used up. The sum,
 * divided by Mass and scaled by the step, changes the velocity, which is capped at MaxSpeed. The
 * per-kind helpers read SteeredModel, Heading and HeadingAngle, so they rely on Run having set
 * these first.
 */
#include "animation/steering.h"

#include <cmath>

#include "core/world.h"
#include "expr/expression.h"
#include "math/noise.h"
#include "math/scalar.h"
#include "models/collision.h"
#include "models/model.h"

ORVA_COMPONENT_DEF(TSteeringController, TCommand)
ORVA_COMPONENT_DEF(TSteeringBehaviour, TNuComponent)


namespace {
const TCodeName SteeringCodes[] = {{"SteerSeek", SteerSeek},       {"SteerSeparation", SteerSeparation},
                                   {"SteerWander", SteerWander},   {"SteerFlee", SteerFlee},
                                   {"SteerExpression", SteerExpression}, {"SteerAvoidObstacles", SteerAvoidObstacles}};
}  // namespace

void TSteeringController::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  // The class restriction lets Run cast each entry to a behaviour without a check.
  AddProperty(list, this, &Behaviours, PropComponentList, "Behaviours")->SetRefClass(&TSteeringBehaviour::Class);
  AddProperty(list, this, &Mass, PropFloat, "Mass")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &MaxSpeed, PropFloat, "MaxSpeed");
  AddProperty(list, this, &MaxForce, PropFloat, "MaxForce")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &AdjustRotation, PropBoolean, "AdjustRotation");
  AddProperty(list, this, &Radius, PropFloat, "Radius");
}

void TSteeringBehaviour::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(SteeringCodes);
  AddProperty(list, this, &TargetModel, PropComponentRef, "TargetModel")->SetRefClass(&TModel::Class);
  AddProperty(list, this, &Category, PropInteger, "Category");
  AddProperty(list, this, &Weight, PropFloat, "Weight")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &OutputVector, PropVector3, "OutputVector")->SetNotStored();
}

// ---- the controller

namespace {

// The budget: earlier behaviours take it first; answers false once it is spent.
bool AddWithinBudget(TVector3& total, TVector3 force, float maxForce) {
  // The remaining budget is maxForce minus the length of the sum so far. With maxForce 1, a total
  // of length 0.6 and a force of length 0.8, the force is cut to 0.4 before it is added. Once the
  // total reaches the budget, the next call answers false and Run skips every later behaviour.
  float remaining = maxForce - VectorLength(total);
  if (remaining <= 0.0f) return false;
  float length = VectorLength(force);
  // Written this way, a zero-length force is added unscaled and never divided by.
  if (!(length < remaining)) VectorScale(force, remaining / length, force);
  VectorAdd(total, force, total);
  return true;
}

// The desired velocity points at the target, or away from it for flee, limited by MaxSpeed. The
// force is what turns the current velocity into it, so a model already moving that way gets little
// or none.
TVector3 SeekForce(const TSteeringController& c, const TVector3& target, bool away) {
  const TModel* model = c.SteeredModel;
  TVector3 offset, desired, force;
  if (away)
    VectorSub(model->Position, target, offset);
  else
    VectorSub(target, model->Position, offset);
  VectorLimitLength(offset, c.MaxSpeed, desired);
  VectorSub(desired, model->Velocity, force);
  return force;
}

TVector3 SeparationForce(const TSteeringController& c, const TNuArrayList* models) {
  TVector3 force{0, 0, 0};
  int32_t neighbours = 0;
  const TModel* self = c.SteeredModel;
  // Neighbours inside 3 × Radius always count, and those beyond 4 × Radius never do. A model with
  // zero velocity has a zero Heading, so its dot product is 0 and every neighbour between the
  // rings counts.
  float near = 3.0f * c.Radius, far = 4.0f * c.Radius;
  for (int32_t i = 0; i < models->Count; ++i) {
    const TModel* other = static_cast<const TModel*>(models->Get(i));
    if (other == self) continue;
    TVector3 d;
    VectorSub(other->Position, self->Position, d);
    float q = VectorLengthSquared(d);
    if (!(q < near * near)) {
      if (q > far * far) continue;
      // Between the two rings only what lies within about 135 degrees of the heading counts.
      TVector3 direction;
      VectorDivide(d, std::sqrt(q), direction);
      if (!(VectorDot(c.Heading, direction) > -0.707f)) continue;
    }
    // Nearer neighbours push harder (by 1/distance); one at the very same spot pushes nowhere.
    TVector3 push;
    // d / -distance² has length 1/distance and points away, so a neighbour 2 away pushes 0.5 and
    // one 4 away pushes 0.25. At the same spot d is zero, and the clamp only keeps the division
    // finite.
    VectorDivide(d, -MaxF(q, 1e-40f), push);
    VectorAdd(force, push, force);
    neighbours += 1;
  }
  if (neighbours > 0) {
    // The average is normalized, so the result is a direction and the number of neighbours adds no
    // strength.
    VectorDivide(force, static_cast<float>(neighbours), force);
    VectorNormalize(force);
  }
  return force;
}

TVector3 WanderForce(const TSteeringController& c, float time) {
  const TModel* model = c.SteeredModel;
  // The noise is scaled by 2π and a quarter of that turn is added to the heading angle. A noise
  // value of 0.5 thus points the unit result π/4 from the heading, in the XY plane.
  float turn = static_cast<float>(static_cast<double>(Noise3(time, model->Position.Y, model->Position.X)) *
                                  6.283185307179586);
  float angle = turn * 0.25f + c.HeadingAngle;
  float s, co;
  SinCosF(angle, s, co);
  return {co, s, 0.0f};
}

TVector3 AvoidanceForce(const TSteeringController& c, const TNuArrayList* models) {
  const TModel* model = c.SteeredModel;
  TVector2 p{model->Position.X, model->Position.Y};
  TVector2 velocity{model->Velocity.X, model->Velocity.Y};
  float speed = Vector2Length(velocity);
  TVector2 feelers[3];
  // The forward feeler reaches 0.75 × speed along the heading; the two side feelers reach a fixed
  // 0.75 at 45 degrees on either side.
  feelers[0] = {p.X + c.Heading.X * 0.75f * speed, p.Y + c.Heading.Y * 0.75f * speed};
  const float quarterPi = 0.785398163f;
  for (int32_t side = 0; side < 2; ++side) {
    float s, co;
    SinCosF(side == 0 ? c.HeadingAngle + quarterPi : c.HeadingAngle - quarterPi, s, co);
    feelers[1 + side] = {p.X + 0.75f * co, p.Y + 0.75f * s};
  }

  TVector3 force{0, 0, 0};
  float best = 100000.0f;  // shared by every feeler and model: the nearest hit wins
  for (int32_t i = 0; i < models->Count; ++i) {
    TModelRect r = ModelRect(static_cast<const TModel*>(models->Get(i)));
    // Each edge runs so that its direction turned by +90 degrees points out of the rectangle.
    const TVector2 edges[4][2] = {{{r.Right, r.Bottom}, {r.Left, r.Bottom}},
                                  {{r.Left, r.Top}, {r.Right, r.Top}},
                                  {{r.Left, r.Bottom}, {r.Left, r.Top}},
                                  {{r.Right, r.Top}, {r.Right, r.Bottom}}};
    for (const TVector2& feeler : feelers) {
      int32_t hitEdge = -1;
      TVector2 hitPoint{};
      for (int32_t e = 0; e < 4; ++e) {
        float distance = 0;
        TVector2 point{};
        // A hit counts only if it is nearer than every hit so far, over all models and feelers. So
        // the force comes from the last feeler in loop order that beat the running best, not from
        // a sum.
        if (SegmentIntersect2D(p, feeler, edges[e][0], edges[e][1], distance, point) && distance < best) {
          best = distance;
          hitEdge = e;
          hitPoint = point;
        }
      }
      if (hitEdge < 0) continue;
      TVector2 past, along;
      Vector2Sub(feeler, hitPoint, past);
      float penetration = Vector2Length(past);
      Vector2Sub(edges[hitEdge][1], edges[hitEdge][0], along);
      Vector2Normalize(along);
      // The force is the edge direction turned by +90 degrees, out of the rectangle, with the
      // length of the feeler's part past the hit. A tip 0.3 past the bottom edge, which runs
      // towards -X, gives (0, -0.3, 0).
      force = {-along.Y * penetration, along.X * penetration, 0.0f};
    }
  }
  return force;
}

}  // namespace

TVector3 TSteeringController::BehaviourForce(TSteeringBehaviour* behaviour, float time) {
  const TVector3 none{0, 0, 0};
  switch (behaviour->Kind) {
    case SteerSeek:
    case SteerFlee:
      if (!behaviour->TargetModel) return none;
      return SeekForce(*this, behaviour->TargetModel->Position, behaviour->Kind == SteerFlee);
    case SteerSeparation:
    case SteerAvoidObstacles: {
      const TNuArrayList* models = GetCategoryList(behaviour->Category);
      if (!models) return none;
      return behaviour->Kind == SteerSeparation ? SeparationForce(*this, models) : AvoidanceForce(*this, models);
    }
    case SteerWander:
      return WanderForce(*this, time);
    case SteerExpression:
      // The expression runs before OutputVector is read. OutputVector is not reset here, so code
      // that writes nothing leaves the previous value in force.
      RunExpression(behaviour->Expression);
      return behaviour->OutputVector;
    default:
      return none;
  }
}

void TSteeringController::Run() {
  TModel* model = CurrentModel;
  if (!model) return;
  SteeredModel = model;
  Heading = model->Velocity;
  VectorNormalize(Heading);
  HeadingAngle = ArcTan2F(Heading.Y, Heading.X);
  const float time = WorldTime();

  TVector3 total{0, 0, 0};
  for (int32_t i = 0; Behaviours && i < Behaviours->Count; ++i) {
    // The reader admits only behaviours to Behaviours.
    TSteeringBehaviour* behaviour = static_cast<TSteeringBehaviour*>(Behaviours->Get(i));
    TVector3 force = BehaviourForce(behaviour, time);
    VectorScale(force, behaviour->Weight, force);
    if (!AddWithinBudget(total, force, MaxForce)) break;
  }

  TVector3 change, velocity;
  // Acceleration is force over Mass, times the step WorldAppDeltaTime gives. A total of (2, 0, 0)
  // with Mass 2 and a step of 0.05 adds 0.05 to Velocity.X before the MaxSpeed cap.
  VectorScale(total, 1.0f / Mass, change);
  VectorScale(change, WorldAppDeltaTime(), change);
  VectorAdd(model->Velocity, change, velocity);
  VectorLimitLength(velocity, MaxSpeed, model->Velocity);
  // 1.57 and 6.28, not pi/2 and 2 pi: projects are tuned to this slight offset.
  if (AdjustRotation)
    model->Rotation.Z = (ArcTan2F(model->Velocity.Y, model->Velocity.X) - 1.57f) * 0.1592356687898089f;
}
