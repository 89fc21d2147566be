/*
 * Registers the animator and the steering component classes, each under its own fixed number, with
 * one function for each of the two groups.
 */
#include "animation/animators.h"
#include "animation/steering.h"
#include "platform/startup.h"

void RegisterAnimatorClasses() {
  RegisterComponentClass(&TAnimatorGroup::Class, 24);
  RegisterComponentClass(&TAnimatorSimple::Class, 25);
  RegisterComponentClass(&TMouseModelController::Class, 26);
  RegisterComponentClass(&TStartAnimator::Class, 27);
}

void RegisterSteeringClasses() {
  RegisterComponentClass(&TSteeringController::Class, 65);
  RegisterComponentClass(&TSteeringBehaviour::Class, 66);
}
