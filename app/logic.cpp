#include "app/logic.h"


ORVA_COMPONENT_DEF(TRepeat, TCommand)
ORVA_COMPONENT_DEF(TCondition, TCommand)
ORVA_COMPONENT_DEF(TKeyPress, TCommand)
ORVA_COMPONENT_DEF(TRefreshContent, TCommand)
ORVA_COMPONENT_DEF(TNuTimer, TCommand)

void TRepeat::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Count, PropInteger, "Count");
  AddProperty(list, this, &OnIteration, PropComponentList, "OnIteration");
  AddProperty(list, this, &WhileExp, PropExpression, "WhileExp");
  AddProperty(list, this, &Iteration, PropFloat, "Iteration")->SetNotStored();
}

void TRepeat::Run() {}

void TCondition::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression");
  AddProperty(list, this, &OnTrue, PropComponentList, "OnTrue");
  AddProperty(list, this, &OnFalse, PropComponentList, "OnFalse");
}

void TCondition::Tick() {
  TickList(OnTrue);
  TickList(OnFalse);
}

void TCondition::Run() {}

void TKeyPress::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Keys, PropString, "Keys");
  AddProperty(list, this, &RepeatDelay, PropFloat, "RepeatDelay");
  AddProperty(list, this, &OnPressed, PropComponentList, "OnPressed");
  AddProperty(list, this, &KeyIndex, PropFloat, "KeyIndex")->SetNotStored();
}

void TKeyPress::Run() {}

void TRefreshContent::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Component, PropComponentRef, "Component");
}

void TRefreshContent::Run() {
  if (!Component) return;
  MarkDirty(Component);
  Component->Tick();
}

void TNuTimer::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &OnTimer, PropComponentList, "OnTimer");
  AddProperty(list, this, &Interval, PropFloat, "Interval");
}

void TNuTimer::Run() {}
