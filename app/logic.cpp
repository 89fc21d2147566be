/*
 * Holds the run logic of the control-flow commands. Each Run decides which of its component lists
 * to hand to RunList. Loops and conditions test the value RunExpression leaves in ExpressionResult
 * with ExpressionIsTrue, so 0 and NaN count as false. TRepeat and TCondition forward Tick to their
 * lists, while TKeyPress and TNuTimer keep their own timing state between runs.
 */
#include "app/logic.h"

#include "app/application.h"
#include "expr/expression.h"
#include "platform/window.h"

ORVA_COMPONENT_DEF(TRepeat, TCommand)
ORVA_COMPONENT_DEF(TCondition, TCommand)
ORVA_COMPONENT_DEF(TKeyPress, TCommand)
ORVA_COMPONENT_DEF(TRefreshContent, TCommand)
ORVA_COMPONENT_DEF(TNuTimer, TCommand)

void TRepeat::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Count, PropInteger, "Count");
  AddProperty(list, this, &OnIteration, PropComponentList, "OnIteration");
  AddProperty(list, this, &WhileExp, PropExpression, "WhileExp")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &Iteration, PropFloat, "Iteration")->SetNotStored();
}

void TRepeat::Run() {
  // A non-empty WhileExp overrides Count, and the loop has no bound: it ends only when the
  // expression turns false. Iteration counts the finished passes from 0, so OnIteration can read
  // it.
  if (WhileExp && WhileExp->Count > 0) {
    Iteration = 0;
    for (;;) {
      RunExpression(WhileExp);
      if (!ExpressionIsTrue(ExpressionResult)) break;
      RunList(OnIteration);
      Iteration += 1.0f;
    }
    return;
  }
  // A Count of 0 or below runs nothing.
  for (int32_t i = 0; i < Count; ++i) RunList(OnIteration);
}

// Only the chosen branch runs, but Tick below reaches both branches.
void TCondition::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &OnTrue, PropComponentList, "OnTrue");
  AddProperty(list, this, &OnFalse, PropComponentList, "OnFalse");
}

void TCondition::Tick() {
  TickList(OnTrue);
  TickList(OnFalse);
}

void TCondition::Run() {
  RunExpression(Expression);
  if (ExpressionIsTrue(ExpressionResult))
    RunList(OnTrue);
  else
    RunList(OnFalse);
}

void TKeyPress::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Keys, PropString, "Keys")
      ->SetInfo("the keys watched, one character each: letters, digits, \" \" for space, < > ^ _ for the arrows");
  AddProperty(list, this, &RepeatDelay, PropFloat, "RepeatDelay");
  AddProperty(list, this, &OnPressed, PropComponentList, "OnPressed");
  AddProperty(list, this, &KeyIndex, PropFloat, "KeyIndex")->SetNotStored();
}

void TKeyPress::Run() {
  if (!Keys) return;
  // Without a Clock the time stays 0, so with a positive RepeatDelay no key ever triggers.
  float now = Clock ? Clock->Time : 0.0f;
  // LastPressTime starts at 0. With RepeatDelay 0.5 and a press handled at time 2.0, keys are
  // ignored until the time reaches 2.5; the first press also waits until the time reaches
  // RepeatDelay.
  if (LastPressTime + RepeatDelay > now) return;
  // Keys are tested in string order, and only the first held key runs OnPressed per call; KeyIndex
  // gives its position, 0 for the first character.
  for (int32_t i = 0; Keys[i] != 0; ++i) {
    if (IsKeyDown(static_cast<uint8_t>(Keys[i]))) {
      KeyIndex = static_cast<float>(i);
      RunList(OnPressed);
      LastPressTime = now;
      return;
    }
  }
}

void TRefreshContent::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Component, PropComponentRef, "Component");
}

void TRefreshContent::Run() {
  if (!Component) return;
  // The component is marked dirty before its Tick, so that Tick sees it as changed.
  MarkDirty(Component);
  Component->Tick();
}

void TNuTimer::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &OnTimer, PropComponentList, "OnTimer");
  AddProperty(list, this, &Interval, PropFloat, "Interval");
}

void TNuTimer::Run() {
  // An Interval of 0 turns the timer off.
  if (Interval == 0.0f) return;
  Elapsed += Application ? Application->DeltaTime : 0.0f;
  // OnTimer runs at most once per call, and subtracting keeps the overshoot. With Interval 0.1 and
  // a frame of 0.25, Elapsed goes 0.25, fires, and leaves 0.15, which fires again on the next
  // call.
  if (Elapsed >= Interval) {
    RunList(OnTimer);
    Elapsed -= Interval;
  }
}
