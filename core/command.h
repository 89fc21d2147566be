// Walking command lists, the plain container command, content rebuilt from producers over the
// shared producer stack, and states.
#pragma once
#include "core/component.h"

// Runs commands and ticks everything else. Count is taken once; items added during the walk are
// not visited, and the walk ends early if items were removed under it.
void RunList(TNuComponentList* list);
void TickList(TNuComponentList* list);

class TLogicalGroup : public TCommand {
  ORVA_COMPONENT_DECL(TLogicalGroup)
  TNuComponentList* Children = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override { TickList(Children); }
  void Run() override { RunList(Children); }
};

class TContent : public TNuComponent {
  ORVA_COMPONENT_DECL(TContent)
  TNuComponentList* Producers = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  // Releases this content's generated data, takes over the source's, then destroys the source.
  virtual void AdoptData(TContent* source) = 0;
};

class TContentProducer : public TCommand {
  ORVA_COMPONENT_DECL(TContentProducer)
  void Run() override;
  virtual void Produce(TContent* target, TNuArrayList* stack) = 0;
};

// Valid only while RebuildContent runs; none otherwise.
extern TContent* ProducerTarget;
extern TNuArrayList* ProducerStack;
void RebuildContent(TContent* content);

class TStateBase : public TNuComponent {
  ORVA_COMPONENT_DECL(TStateBase)
  TNuComponentList* OnEnter = nullptr;
  TNuComponentList* OnUpdate = nullptr;
  TNuComponentList* OnExit = nullptr;
  TNuComponentList* OnRender = nullptr;
  TNuComponentList* Declarations = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override;
};

// Puts `state` into `slot`, runs the old state's OnExit, then the new state's OnEnter.
// Switching to no state runs the old OnExit only.
void SwitchState(TStateBase** slot, TStateBase* state);

