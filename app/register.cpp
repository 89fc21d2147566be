#include "app/files.h"
#include "platform/startup.h"

// Class registration of this subsystem; filled in as its classes arrive.
void RegisterLogicClasses() {}
void RegisterAppClasses() {}

void RegisterFileClasses() {
  RegisterComponentClass(&TNuFile::Class, 67);
  RegisterComponentClass(&TFileAction::Class, 68);
  RegisterComponentClass(&TFileMoveData::Class, 69);
}
