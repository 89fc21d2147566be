// Animators: components that move property values over time without expression code, the
// command that (re)starts one, and the command that steers the current model towards the mouse.
#pragma once
#include "core/command.h"

class TAnimatorBase : public TNuComponent {
  ORVA_COMPONENT_DECL(TAnimatorBase)
  float Time = 0;       // seconds since the last start
  float LocalTime = 0;  // the time the animation step uses
  uint8_t Running = 0;
  uint8_t Finished = 0;
  float StartTime = 0;  // seconds after the start before the animation begins
  float Duration = 0;   // seconds of animation after StartTime; 0 = no limit
  uint8_t AutoStart = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  // Advances by the clock's step of this frame.
  void Tick() override;
  virtual void Animate() {}
  // Answers whether this update animates; stops the animator once its Duration has passed.
  virtual bool CheckTime();
  virtual void Update(float dt);
  virtual void Start();
  virtual void Stop();
};

// Runs its member animators together and runs OnStop when it stops.
class TAnimatorGroup : public TAnimatorBase {
  ORVA_COMPONENT_DECL(TAnimatorGroup)
  TNuComponentList* Animators = nullptr;
  TNuComponentList* OnStop = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  // Advances its members too; without a Duration it stops once every member has finished.
  void Update(float dt) override;
  void Start() override;
  void Stop() override;
};

// An animator that writes one float element of some property.
class TAnimatorWithTargetBase : public TAnimatorBase {
  ORVA_COMPONENT_DECL(TAnimatorWithTargetBase)
  float* TargetAddress = nullptr;  // resolved from Target at each start
  TPropertyRef Target{};
  void DescribeProperties(TNuPropertyList* list) override;
  void Start() override;
};

// Moves its target from FromValue to ToValue over Duration, optionally eased, back and forth
// and repeated.
class TAnimatorSimple : public TAnimatorWithTargetBase {
  ORVA_COMPONENT_DECL(TAnimatorSimple)
  float CycleStart = 0;  // the Time at which the current pass began
  uint8_t Forward = 0;   // 1 while moving from FromValue to ToValue
  int32_t RepeatCounter = 0;
  float FromValue = 0;
  float ToValue = 0;
  uint8_t Smooth = 0;
  uint8_t AutoReverse = 0;
  int32_t RepeatCount = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Animate() override;
  bool CheckTime() override;
  void Start() override;
};

// Sets the current model's velocity towards the scaled mouse position.
class TMouseModelController : public TCommand {
  ORVA_COMPONENT_DECL(TMouseModelController)
  float ScaleX = 0;
  float ScaleY = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// Starts its animator, or starts a running one over.
class TStartAnimator : public TCommand {
  ORVA_COMPONENT_DECL(TStartAnimator)
  TAnimatorBase* Animator = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};
