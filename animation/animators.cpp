#include "animation/animators.h"

ORVA_ABSTRACT_COMPONENT_DEF(TAnimatorBase, TNuComponent)
ORVA_COMPONENT_DEF(TAnimatorGroup, TAnimatorBase)
ORVA_ABSTRACT_COMPONENT_DEF(TAnimatorWithTargetBase, TAnimatorBase)
ORVA_COMPONENT_DEF(TAnimatorSimple, TAnimatorWithTargetBase)
ORVA_COMPONENT_DEF(TMouseModelController, TCommand)
ORVA_COMPONENT_DEF(TStartAnimator, TCommand)

void TAnimatorBase::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Duration, PropFloat, "Duration");
  AddProperty(list, this, &StartTime, PropFloat, "StartTime");
  AddProperty(list, this, &AutoStart, PropBoolean, "AutoStart");
}

void TAnimatorGroup::DescribeProperties(TNuPropertyList* list) {
  TAnimatorBase::DescribeProperties(list);
  AddProperty(list, this, &Animators, PropComponentList, "Animators")->SetRefClass(&TAnimatorBase::Class);
  AddProperty(list, this, &OnStop, PropComponentList, "OnStop");
}

void TAnimatorWithTargetBase::DescribeProperties(TNuPropertyList* list) {
  TAnimatorBase::DescribeProperties(list);
  AddProperty(list, this, &Target, PropPropertyRef, "Target");
}

void TAnimatorSimple::DescribeProperties(TNuPropertyList* list) {
  TAnimatorWithTargetBase::DescribeProperties(list);
  AddProperty(list, this, &FromValue, PropFloat, "FromValue");
  AddProperty(list, this, &ToValue, PropFloat, "ToValue");
  AddProperty(list, this, &Smooth, PropBoolean, "Smooth");
  AddProperty(list, this, &AutoReverse, PropBoolean, "AutoReverse");
  AddProperty(list, this, &RepeatCount, PropInteger, "RepeatCount");
}

void TMouseModelController::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &ScaleX, PropFloat, "ScaleX");
  AddProperty(list, this, &ScaleY, PropFloat, "ScaleY");
}

void TStartAnimator::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Animator, PropComponentRef, "Animator")->SetRefClass(&TAnimatorBase::Class);
}
