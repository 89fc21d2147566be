// Steering: a controller command that moves the current model by the forces of its
// behaviours, within a force budget, in priority order.
#pragma once
#include "core/command.h"
#include "math/vector.h"

class TModel;
class TSteeringBehaviour;

class TSteeringController : public TCommand {
  ORVA_COMPONENT_DECL(TSteeringController)
  // Refreshed at every run.
  TModel* SteeredModel = nullptr;
  TVector3 Heading{};  // the model's velocity direction, unit length or zero
  float HeadingAngle = 0;
  TNuComponentList* Behaviours = nullptr;  // highest priority first
  float MaxForce = 0;
  float MaxSpeed = 0;
  float Mass = 0;
  float Radius = 0;  // neighbourhood size for separation
  uint8_t AdjustRotation = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  // Steers the current model; does nothing without one.
  void Run() override;
  // The force of one behaviour before weighting. Zero for a seek or flee without a target, a
  // category without live models, and an unknown kind.
  TVector3 BehaviourForce(TSteeringBehaviour* behaviour, float time);
};

enum TSteeringKind : uint8_t {
  SteerSeek = 0,
  SteerSeparation = 1,
  SteerWander = 2,
  SteerFlee = 3,
  SteerExpression = 4,
  SteerAvoidObstacles = 5,
};

class TSteeringBehaviour : public TNuComponent {
  ORVA_COMPONENT_DECL(TSteeringBehaviour)
  TVector3 OutputVector{};  // the force that the expression kind's code leaves here
  TModel* TargetModel = nullptr;
  int32_t Category = 0;
  float Weight = 0;
  uint8_t Kind = 0;  // TSteeringKind
  TNuComponentList* Expression = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};
