// Control-flow commands: loops, conditions, key triggers, content refresh and timers.
#pragma once
#include <cstdint>

#include "core/command.h"

class TRepeat : public TCommand {
  ORVA_COMPONENT_DECL(TRepeat)
  int32_t Count = 0;
  TNuComponentList* OnIteration = nullptr;
  TNuComponentList* WhileExp = nullptr;
  float Iteration = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override { TickList(OnIteration); }
  void Run() override;
};

class TCondition : public TCommand {
  ORVA_COMPONENT_DECL(TCondition)
  TNuComponentList* Expression = nullptr;
  TNuComponentList* OnTrue = nullptr;
  TNuComponentList* OnFalse = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override;
  void Run() override;
};

class TKeyPress : public TCommand {
  ORVA_COMPONENT_DECL(TKeyPress)
  const char* Keys = nullptr;
  float RepeatDelay = 0;
  TNuComponentList* OnPressed = nullptr;
  float KeyIndex = 0;
  float LastPressTime = 0;  // not a property: never loaded or copied
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

class TRefreshContent : public TCommand {
  ORVA_COMPONENT_DECL(TRefreshContent)
  TNuComponent* Component = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

class TNuTimer : public TCommand {
  ORVA_COMPONENT_DECL(TNuTimer)
  TNuComponentList* OnTimer = nullptr;
  float Interval = 0;
  float Elapsed = 0;  // not a property
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// True for any result but 0 and NaN: the truth test of conditions and loops.
inline bool ExpressionIsTrue(float result) { return result < 0.0f || result > 0.0f; }
