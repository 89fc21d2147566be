// The web runtime: the player in a page. The page puts the game's image (orva.dat) and its data
// files into /game of the in-memory file system and calls main with the player's letter options
// and these of its own:
//   --fixed-step   steps of 1/60 s, the mouse at the centre and the sound mixed per frame, as
//                  `orva shot` and `orva audio` run a project (the browser tests compare them)
//   --frames N     ends after frame N, keeping that frame for the page (Module.orvaLastFrame)
#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "audio/output.h"
#include "audio/synth.h"
#include "core/reader.h"
#include "gl/gl.h"
#include "platform/data_file.h"
#include "platform/system.h"
#include "platform/web_window.h"
#include "platform/window.h"

namespace {

constexpr const char* GameFolder = "/game";

EM_JS(void, OrvaWebLastFrame, (const unsigned char* pixels, int width, int height), {
  Module['orvaLastFrame'] = {width: width, height: height, rgba: HEAPU8.slice(pixels, pixels + width * height * 4)};
});

// The browser tests set Module.orvaGrab to have the next frame copied to Module.orvaFrame.
EM_JS(int, OrvaWebWantsFrame, (), {
  if (!Module['orvaGrab']) return 0;
  Module['orvaGrab'] = false;
  return 1;
});

EM_JS(void, OrvaWebFrame, (const unsigned char* pixels, int width, int height, int frame), {
  Module['orvaFrame'] = {width: width, height: height, frame: frame, rgba: HEAPU8.slice(pixels, pixels + width * height * 4)};
});

// Frames shown so far, for the page's frame-rate figures.
EM_JS(void, OrvaWebCount, (int frames), { Module['orvaFrames'] = frames; });

EM_JS(void, OrvaWebEnded, (int frames), {
  if (Module['orvaEnded']) Module['orvaEnded'](frames);
});

class TWebDriver : public TFrameDriver {
 public:
  bool FixedStep = false;
  long long Frame = 0;
  long long LastFrame = 0;  // 0: no end

  bool BeginFrame(TFrameInput* input) override {
    ++Frame;
    if (FixedStep) {
      input->Now = static_cast<float>(static_cast<double>(Frame) / 60.0);
      input->Mouse[0] = 0;
      input->Mouse[1] = 0;
    }
    return true;
  }

  bool EndFrame() override {
    OrvaWebCount(static_cast<int>(Frame));
    // The samples of this game frame, as an offline render spreads a second over 60 frames.
    if (FixedStep && !Silent) PumpAudio(static_cast<int32_t>(Frame * OutputRate / 60 - (Frame - 1) * OutputRate / 60));
    return LastFrame == 0 || Frame < LastFrame;
  }

  // Before the frame is shown: the last one, or one the page asked for, goes to the page, top
  // row first in RGBA.
  void Capture() {
    bool last = LastFrame != 0 && Frame == LastFrame;
    bool asked = OrvaWebWantsFrame();
    if (!last && !asked) return;
    std::vector<unsigned char> pixels(static_cast<size_t>(ScreenWidth) * static_cast<size_t>(ScreenHeight) * 4);
    std::vector<unsigned char> flipped(pixels.size());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, ScreenWidth, ScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t row = static_cast<size_t>(ScreenWidth) * 4;
    for (int32_t y = 0; y < ScreenHeight; ++y)
      std::memcpy(flipped.data() + static_cast<size_t>(y) * row,
                  pixels.data() + static_cast<size_t>(ScreenHeight - 1 - y) * row, row);
    if (last) OrvaWebLastFrame(flipped.data(), ScreenWidth, ScreenHeight);
    if (asked) OrvaWebFrame(flipped.data(), ScreenWidth, ScreenHeight, static_cast<int>(Frame));
  }
};

TWebDriver Driver;
TNuApplication* App = nullptr;

// The loop has ended (Escape, or the last frame asked for): the sound stops and the page says so;
// the last picture stays on the canvas.
void OnLoopEnd(void*) {
  if (App && !Silent) StopAudio();
  OrvaWebEnded(static_cast<int>(Driver.Frame));
}

}  // namespace

// The game's clock (App.Time), for the browser tests.
extern "C" EMSCRIPTEN_KEEPALIVE float OrvaWebAppTime() { return App ? App->Time : -1.0f; }

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--fixed-step") == 0) {
      Driver.FixedStep = true;
    } else if (i > 0 && std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      Driver.LastFrame = std::atoll(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  SetCommandLine(static_cast<int>(rest.size()) - 1, rest.data());
  // The game's folder holds its image and its data files, confined as on the desktop.
  if (chdir(GameFolder) != 0) FatalErrorF("The page put no game into %s", GameFolder);
  SetDataFolder(GameFolder);
  StartEngine(true);
  SetFixedAudioSteps(Driver.FixedStep);
  FrameDriver = &Driver;
  SetPresentHook([](void*) { Driver.Capture(); }, nullptr);
  SetLoopEndHandler(OnLoopEnd, nullptr);

  TNuComponent* root = LoadProject();
  if (!IsA(root, &TNuApplication::Class)) FatalError("The project's root component is not an application");
  App = static_cast<TNuApplication*>(root);
  // Does not return: the page calls the frame step on every animation frame from here on.
  App->Run();
  return 0;
}
