#include "platform/programs/program.h"

#include "app/application.h"
#include "platform/startup.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/gl.h"

namespace {
// The platform's start-up step: the screen saver's own options (which may end the process at
// once), the timer, the key map and video first, so that a missing OpenGL library is already
// reported in a box.
void StartProgramPlatform() {
  StartPlatform();
  BindOpenGL(OpenGLLibraryName);
}

void StopProgramPlatform() {
  UnbindOpenGL();
  StopPlatform();
}
}  // namespace

void StartProgram(int argc, char** argv, bool screensaver) {
  SetCommandLine(argc, argv);
  SetScreensaverMode(screensaver);
  StartPlatformHook = StartProgramPlatform;
  StopPlatformHook = StopProgramPlatform;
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
