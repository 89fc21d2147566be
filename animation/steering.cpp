#include "animation/steering.h"

#include "expr/expression.h"
#include "models/model.h"

ORVA_COMPONENT_DEF(TSteeringController, TCommand)
ORVA_COMPONENT_DEF(TSteeringBehaviour, TNuComponent)

void TSteeringController::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Behaviours, PropComponentList, "Behaviours")->SetRefClass(&TSteeringBehaviour::Class);
  AddProperty(list, this, &Mass, PropFloat, "Mass")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &MaxSpeed, PropFloat, "MaxSpeed");
  AddProperty(list, this, &MaxForce, PropFloat, "MaxForce")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &AdjustRotation, PropBoolean, "AdjustRotation");
  AddProperty(list, this, &Radius, PropFloat, "Radius");
}

void TSteeringBehaviour::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind");
  AddProperty(list, this, &TargetModel, PropComponentRef, "TargetModel")->SetRefClass(&TModel::Class);
  AddProperty(list, this, &Category, PropInteger, "Category");
  AddProperty(list, this, &Weight, PropFloat, "Weight")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &OutputVector, PropVector3, "OutputVector")->SetNotStored();
}
