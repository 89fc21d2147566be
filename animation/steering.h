// Steering: a controller command that moves the current model by the forces of its
// behaviours, within a force budget, in priority order.
#pragma once
#include "core/command.h"
#include "math/vector.h"

class TModel;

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
  void Run() override {}
};

class TSteeringBehaviour : public TNuComponent {
  ORVA_COMPONENT_DECL(TSteeringBehaviour)
  TVector3 OutputVector{};  // the force that the expression kind's code leaves here
  TModel* TargetModel = nullptr;
  int32_t Category = 0;
  float Weight = 0;
  uint8_t Kind = 0;  // 0 seek, 1 separation, 2 wander, 3 flee, 4 expression, 5 obstacle avoidance
  TNuComponentList* Expression = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};
