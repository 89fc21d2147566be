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
void RegisterAppClasses() {
  RegisterComponentClass(&TNuApplication::Class, 43);
  RegisterComponentClass(&TAppState::Class, 44);
  RegisterComponentClass(&TSetAppState::Class, 45);
}

void RegisterFileClasses() {
  RegisterComponentClass(&TNuFile::Class, 67);
  RegisterComponentClass(&TFileAction::Class, 68);
  RegisterComponentClass(&TFileMoveData::Class, 69);
}
