#include "programs/program.h"

#include <malloc.h>

#include "app/application.h"
#include "app/startup.h"
#include "platform/system.h"

void StartProgram(int argc, char** argv, bool screensaver) {
  // Large blocks (the software renderer's per-frame scene memory among them) come from the
  // system and go back to it when freed. Left to itself, glibc raises this threshold after the
  // first such block is freed and places later ones in the heap, where a run of hours climbs in
  // megabyte steps as they land in new places.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
