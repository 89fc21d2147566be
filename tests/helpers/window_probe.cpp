// Runs the window layer and the frame loop on a project built in code, and reports key and
// mouse state on standard output whenever it changes. "screensaver" as the first argument runs
// the screen-saver variant.
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "programs/program.h"
#include "platform/window.h"

namespace {
class TProbe : public TCommand {
  ORVA_COMPONENT_DECL(TProbe)
  uint8_t Seen[256] = {};
  int32_t Frames = 0;
  void Run() override {
    if (++Frames == 1) std::printf("frame size=%dx%d fullscreen=%d\n", ScreenWidth, ScreenHeight, IsFullscreen);
    const char* watched = "az09 ^_<>{}";
    for (const char* c = watched; *c; ++c) {
      uint8_t down = IsKeyDown(static_cast<uint8_t>(*c));
      if (down != Seen[static_cast<uint8_t>(*c)]) {
        Seen[static_cast<uint8_t>(*c)] = down;
        std::printf("key %c %s\n", *c, down ? "down" : "up");
      }
    }
    std::printf("mouse %.3f %.3f\n", Application->MousePosition[0], Application->MousePosition[1]);
    std::fflush(stdout);
  }
};
ORVA_COMPONENT_DEF(TProbe, TCommand)
}  // namespace

int main(int argc, char** argv) {
  bool screensaver = argc > 1 && std::strcmp(argv[1], "screensaver") == 0;
  StartProgram(argc, argv, screensaver);
  auto* app = static_cast<TNuApplication*>(CreateComponent(&TNuApplication::Class, nullptr));
  app->Caption = "Probe";
  // A clear colour the tests can find on the screen.
  app->ClearColor[0] = 0.2f;
  app->ClearColor[1] = 0.4f;
  app->ClearColor[2] = 0.8f;
  CreateComponent(&TProbe::Class, app->OnUpdate);
  return RunApplication(app);
}
