#include "platform/startup.h"

#include "core/command.h"

namespace {
bool Started = false;
bool PlatformStarted = false;
}  // namespace

// Platform hooks filled in by the window layer when it is linked in; none in pure builds.
void (*StartPlatformHook)() = nullptr;  // binds OpenGL, timer, key map
void (*StopPlatformHook)() = nullptr;

void StartEngine(bool withPlatform) {
  if (Started) return;
  Started = true;
  if (withPlatform && StartPlatformHook) {
    StartPlatformHook();
    PlatformStarted = true;
  }
  RegisterBitmapClasses();
  StartExpressions();
  RegisterModelClasses();
  RegisterCollisionClasses();
  RegisterLogicClasses();
  RegisterRenderClasses();
  StartSynthesizer();
  RegisterAudioClasses();
  RegisterAppClasses();
  RegisterCoreClasses();
  RegisterBitmapProducerClasses();
  RegisterAnimatorClasses();
  RegisterSteeringClasses();
  RegisterImplicitClasses();
  RegisterFileClasses();
}

void StopEngine() {
  if (!Started) return;
  StopSynthesizer();
  if (PlatformStarted && StopPlatformHook) StopPlatformHook();
  PlatformStarted = false;
  Started = false;
}
