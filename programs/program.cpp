#include "programs/program.h"

#include "app/application.h"
#include "app/startup.h"
#include "platform/system.h"

void StartProgram(int argc, char** argv, bool screensaver) {
  SetCommandLine(argc, argv);
  SetScreensaverMode(screensaver);
  StartEngine(true);
}

int RunApplication(TNuComponent* root) {
  // A project is outside input: its root must really be an application before it is run.
  if (!IsA(root, &TNuApplication::Class)) FatalError("The project's root component is not an application");
  auto* app = static_cast<TNuApplication*>(root);
  app->Run();
  app->Terminate();
  app->Destroy();
  StopEngine();
  return 0;
}
