/*
 * Walks command lists, runs content producers over a shared stack, and switches states.
 * RebuildContent points ProducerTarget and ProducerStack at the content and a fresh stack while
 * the content's Producers list runs, so each TContentProducer::Run produces into them. The top of
 * the stack then becomes the content's data and the rest is destroyed.
 */
#include "core/command.h"

ORVA_COMPONENT_DEF(TLogicalGroup, TCommand)
ORVA_ABSTRACT_COMPONENT_DEF(TContent, TNuComponent)
ORVA_ABSTRACT_COMPONENT_DEF(TContentProducer, TCommand)
ORVA_ABSTRACT_COMPONENT_DEF(TStateBase, TNuComponent)

TContent* ProducerTarget = nullptr;
TNuArrayList* ProducerStack = nullptr;

void RunList(TNuComponentList* list) {
  if (!list) return;
  int32_t count = list->Count;
  for (int32_t i = 0; i < count && i < list->Count; ++i) {
    TNuComponent* item = list->At(i);
    if (!item) continue;
    // Commands are run; any other component in the list is ticked instead.
    if (item->IsCommand())
      static_cast<TCommand*>(item)->Run();
    else
      item->Tick();
  }
}

void TickList(TNuComponentList* list) {
  if (!list) return;
  int32_t count = list->Count;
  for (int32_t i = 0; i < count && i < list->Count; ++i) {
    TNuComponent* item = list->At(i);
    if (item) item->Tick();
  }
}

void TLogicalGroup::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Children, PropComponentList, "Children");
}

void TContent::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Producers, PropComponentList, "Producers");
}

void TContentProducer::Run() {
  // Outside a refresh there is nothing to produce into.
  if (ProducerTarget && ProducerStack) Produce(ProducerTarget, ProducerStack);
}

void RebuildContent(TContent* content) {
  // A producer may make another content refresh; the outer refresh state is kept.
  TContent* savedTarget = ProducerTarget;
  TNuArrayList* savedStack = ProducerStack;
  TNuArrayList stack(true);
  ProducerTarget = content;
  ProducerStack = &stack;
  RunList(content->Producers);
  // The topmost result is adopted, which also destroys it; an empty stack leaves the current data
  // as it is.
  if (stack.Count > 0) content->AdoptData(static_cast<TContent*>(stack.Pop()));
  // Anything below the top is destroyed, so the stack ends empty.
  while (stack.Count > 0) {
    auto* leftover = static_cast<TNuObject*>(stack.Pop());
    if (leftover) leftover->Destroy();
  }
  // Clearing both flags marks the content up to date until MarkDirty sets them again.
  content->Dirty = 0;
  if (content->Producers) content->Producers->MemberDirty = false;
  ProducerTarget = savedTarget;
  ProducerStack = savedStack;
}

void TStateBase::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &OnEnter, PropComponentList, "OnEnter");
  AddProperty(list, this, &OnUpdate, PropComponentList, "OnUpdate");
  AddProperty(list, this, &OnExit, PropComponentList, "OnExit");
  AddProperty(list, this, &OnRender, PropComponentList, "OnRender");
  AddProperty(list, this, &Declarations, PropComponentList, "Declarations");
}

void TStateBase::Tick() {
  RunList(OnUpdate);
  TickList(OnRender);
}

void SwitchState(TStateBase** slot, TStateBase* state) {
  TStateBase* old = *slot;
  *slot = state;
  if (old) RunList(old->OnExit);
  if (state) RunList(state->OnEnter);
}

