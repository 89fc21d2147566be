/*
 * Animator components that change values over time, plus two commands that use them. Each frame
 * Tick passes the world's step to Update. While the animator runs, Update advances Time, lets
 * CheckTime decide whether this update animates, and then calls Animate. An idle animator with
 * AutoStart starts itself unless it has finished. A group updates, starts and stops its members
 * along with itself. The simple animator resolves its target at Start and writes an interpolated
 * float on each Animate.
 */
#include "animation/animators.h"

#include "core/world.h"
#include "math/scalar.h"
#include "models/model.h"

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
  // Restricting this list to animators is what lets MemberAt cast its entries without a check.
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

// ---- base: time, start and stop

void TAnimatorBase::Tick() { Update(WorldDeltaTime()); }

// LocalTime is the time past StartTime. With StartTime 0.5 and Duration 2, Time 1 gives LocalTime
// 0.5. Time 2.6 gives 2.1, which stops the animator without animating.
bool TAnimatorBase::CheckTime() {
  float t = Time - StartTime;
  if (t < 0.0f) return false;
  if (Duration != 0.0f && t > Duration) {
    Stop();
    return false;
  }
  LocalTime = t;
  return true;
}

// Start resets Time but does not animate, so an auto-started animator first animates on the next
// update, at Time equal to that step. Finished keeps AutoStart from restarting a stopped animator;
// only an explicit Start clears it.
void TAnimatorBase::Update(float dt) {
  if (Running) {
    Time += dt;
    if (CheckTime()) Animate();
  } else if (AutoStart && !Finished) {
    Start();
  }
}

void TAnimatorBase::Start() {
  Finished = 0;
  Time = 0;
  Running = 1;
}

void TAnimatorBase::Stop() {
  Running = 0;
  Finished = 1;
}

// ---- group

static TAnimatorBase* MemberAt(TNuComponentList* list, int32_t index) {
  // The reader admits only animators to Animators.
  return static_cast<TAnimatorBase*>(list->Get(index));
}

// The base update may start the group, and so every member, or stop it, which returns here. If it
// starts the group, the members then take the same dt and already animate in this call. A missing
// or empty list leaves allDone false, so such a group without Duration never stops itself.
void TAnimatorGroup::Update(float dt) {
  TAnimatorBase::Update(dt);
  if (!Running) return;
  bool allDone = Animators && Animators->Count > 0;
  for (int32_t i = 0; Animators && i < Animators->Count; ++i) {
    TAnimatorBase* member = MemberAt(Animators, i);
    member->Update(dt);
    if (!member->Finished) allDone = false;
  }
  if (Duration == 0.0f && allDone) Stop();
}

void TAnimatorGroup::Start() {
  TAnimatorBase::Start();
  for (int32_t i = 0; Animators && i < Animators->Count; ++i) MemberAt(Animators, i)->Start();
}

// Members are stopped, and so marked finished, before OnStop runs.
void TAnimatorGroup::Stop() {
  TAnimatorBase::Stop();
  for (int32_t i = 0; Animators && i < Animators->Count; ++i) MemberAt(Animators, i)->Stop();
  RunList(OnStop);
}

// ---- simple animator

void TAnimatorWithTargetBase::Start() {
  TAnimatorBase::Start();
  // A reference without a component, or to something other than a float element, resolves to
  // a scratch cell, so a broken target animates nothing instead of writing at random.
  TargetAddress = ResolvePropertyRef(Target);
}

void TAnimatorSimple::Start() {
  // The base resolves TargetAddress before FromValue is written through it, so the target shows
  // FromValue during the StartTime delay. CycleStart = StartTime makes the first pass count from
  // the end of that delay.
  TAnimatorWithTargetBase::Start();
  *TargetAddress = FromValue;
  Forward = 1;
  CycleStart = StartTime;
  RepeatCounter = 0;
}

// Duration bounds one pass here, not the whole run, and 0 makes the first pass endless. Each pass
// that ends without turning into a reverse pass counts one repeat. So RepeatCount n gives n + 1
// forward passes, each followed by a reverse one when AutoReverse is set, and a negative count
// acts as 0. With AutoReverse and RepeatCount 0 the sequence is forward, backward, stop.
bool TAnimatorSimple::CheckTime() {
  float t = Time - CycleStart;
  if (t < 0.0f) return false;
  if (Duration == 0.0f || t <= Duration) {
    LocalTime = t;
    return true;
  }
  // The pass is over; the overrun is dropped at each turn.
  if (Forward && AutoReverse) {
    Forward = 0;
    CycleStart = Time;
    LocalTime = 0;
    return true;
  }
  RepeatCounter += 1;
  if (RepeatCounter > RepeatCount) {
    Stop();
    LocalTime = t;  // past Duration: the stopping update still animates once
    return true;
  }
  Forward = 1;
  CycleStart = Time;
  LocalTime = 0;
  return true;
}

// 1 - SmoothStep(1 - a) above the middle keeps the curve symmetric in float32.
static float SmoothFraction(float a) {
  if (a >= 0.5f) return 1.0f - SmoothStep(0.0f, 1.0f, 1.0f - a);
  return SmoothStep(0.0f, 1.0f, a);
}

// With FromValue 10, ToValue 20 and Duration 2, LocalTime 0.5 gives a = 0.25 and writes 12.5 on a
// forward pass. On a reverse pass a becomes 0.75 and writes 17.5.
void TAnimatorSimple::Animate() {
  if (!TargetAddress) return;
  // A pass of no length has nowhere to go but its end; dividing would write NaN or infinity.
  float a = Duration != 0.0f ? LocalTime / Duration : 1.0f;
  if (Smooth) a = SmoothFraction(a);
  if (!Forward) a = 1.0f - a;
  *TargetAddress = FromValue + (ToValue - FromValue) * a;
}

// ---- commands

void TMouseModelController::Run() {
  TModel* model = CurrentModel;
  if (!model) return;
  // The velocity is ten times the gap to the scaled mouse coordinate. With ScaleX 4, a mouse X of
  // 0.5 and Position.X 1, Velocity.X becomes 10.
  model->Velocity.X = (WorldMouse(0) * ScaleX - model->Position.X) * 10.0f;
  model->Velocity.Y = (WorldMouse(1) * ScaleY - model->Position.Y) * 10.0f;
}

void TStartAnimator::Run() {
  if (Animator) Animator->Start();
}
