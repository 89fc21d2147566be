#include "animation/motion_input.h"
#include "app/application.h"
#include "app/files.h"
#include "app/logic.h"
#include "platform/startup.h"

// Class registration of this subsystem; filled in as its classes arrive.
void RegisterLogicClasses() {
  RegisterComponentClass(&TRepeat::Class, 38);
  RegisterComponentClass(&TCondition::Class, 39);
  RegisterComponentClass(&TKeyPress::Class, 40);
  RegisterComponentClass(&TRefreshContent::Class, 41);
  RegisterComponentClass(&TNuTimer::Class, 42);
}
// Animators and steering sit below the application; this is how they read its frame values.
static TMotionInput ApplicationMotionInput() {
  TMotionInput input;
  if (Clock) input.ClockDeltaTime = Clock->DeltaTime;
  if (Application) {
    input.DeltaTime = Application->DeltaTime;
    input.Time = Application->Time;
    input.MouseX = Application->MousePosition[0];
    input.MouseY = Application->MousePosition[1];
  }
  return input;
}

void RegisterAppClasses() {
  SetMotionInputSource(ApplicationMotionInput);
  RegisterComponentClass(&TNuApplication::Class, 43);
  RegisterComponentClass(&TAppState::Class, 44);
  RegisterComponentClass(&TSetAppState::Class, 45);
}

void RegisterFileClasses() {
  RegisterComponentClass(&TNuFile::Class, 67);
  RegisterComponentClass(&TFileAction::Class, 68);
  RegisterComponentClass(&TFileMoveData::Class, 69);
}
