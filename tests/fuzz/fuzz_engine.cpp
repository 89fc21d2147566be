// Fuzzes the running engine: a fuzzed image is loaded and played for a few frames headless, on a
// hidden offscreen OpenGL context, with a fixed time step, keys pressed on some frames and the
// synthesizer mixing into a buffer instead of a device. Whatever loads must run or end through
// FatalError (which here throws back to the target); nothing may crash or touch memory it does
// not own.
//
// Loops that never end are a project's right, and so is heavy work, so two kinds are bounded
// here: expressions together take at most ExpressionWork steps per input (a loop, or a long
// expression run for each of 65,536 particles, ends there), and a Repeat runs at most RepeatCap
// times (its while expression, when it has one, is dropped: the expression fuzzer and the bound
// cover it).
// Bitmaps are cut to 64 x 64 pixels: a per-pixel expression over 512 x 512 under the
// sanitizers takes seconds, and the size only scales the same work.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/application.h"
#include "app/logic.h"
#include "app/startup.h"
#include "bitmaps/bitmap.h"
#include "audio/synth.h"
#include "core/reader.h"
#include "expr/expression.h"
#include "gl/gl.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/renderer.h"

namespace {

constexpr int32_t Width = 160;
constexpr int32_t Height = 120;
constexpr int32_t Frames = 8;
constexpr float Step = 1.0f / 60;
constexpr int32_t FramesPerStep = 368;  // 22,050 Hz over 60 frames, rounded up
constexpr int32_t RepeatCap = 16;
constexpr int64_t ExpressionWork = 4'000'000;
constexpr uint8_t BitmapCodeCap = 2;

struct TFatalEscape {};

// ORVA_FUZZ_VERBOSE=1 shows why each input ended (useful when running single inputs).
[[noreturn]] void Escape(const char* message) {
  static const bool verbose = std::getenv("ORVA_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "ORVA Error: %s\n", message);
  throw TFatalEscape{};
}

void BoundWork(TNuComponent* component) {
  if (IsA(component, &TNuBitmap::Class)) {
    auto* bitmap = static_cast<TNuBitmap*>(component);
    if (bitmap->WidthCode > BitmapCodeCap) bitmap->WidthCode = BitmapCodeCap;
    if (bitmap->HeightCode > BitmapCodeCap) bitmap->HeightCode = BitmapCodeCap;
  }
  if (IsA(component, &TRepeat::Class)) {
    auto* repeat = static_cast<TRepeat*>(component);
    if (repeat->WhileExp && repeat->WhileExp->Count > 0) {
      while (repeat->WhileExp->Count > 0) repeat->WhileExp->At(repeat->WhileExp->Count - 1)->Destroy();
      repeat->Count = RepeatCap;
    }
    if (repeat->Count > RepeatCap) repeat->Count = RepeatCap;
  }
  ForEachChild(component, BoundWork);
}

void Mix() {
  static int32_t mix[2 * FramesPerStep];
  std::memset(mix, 0, sizeof mix);
  std::lock_guard<std::recursive_mutex> lock(SynthLock);
  MixFrames(mix, FramesPerStep);
}

void Play(TNuApplication* app) {
  BoundWork(app);
  ScreenWidth = Width;
  ScreenHeight = Height;
  InitGLState(Width, Height);
  app->Tick();
  RunList(app->OnBegin);
  for (int32_t frame = 0; frame < Frames && !app->Terminating; ++frame) {
    // Every key is down on frames 2 and 3, so that key triggers and the mouse controller run.
    std::memset(KeyState, frame == 2 || frame == 3 ? 1 : 0, sizeof KeyState);
    app->Update(Step * float(frame + 1), {Width / 2 + frame * 7, Height / 2 - frame * 5});
    RenderPass(app);
    Mix();
  }
  std::memset(KeyState, 0, sizeof KeyState);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Mesa's EGL through SDL's offscreen driver: no X server, nothing shown.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // The software rasterizer draws on this thread: no worker threads to wait for on a busy machine.
  setenv("LP_NUM_THREADS", "0", 1);
  StartEngine(false);
  if (!OpenHiddenContext(Width, Height)) {
    std::fprintf(stderr, "fuzz_engine: no offscreen OpenGL context\n");
    std::abort();
  }
  BindOpenGL(OpenGLLibraryName);
  SetFatalHandler(Escape);
  // Notes start in the synthesizer (Mix renders them) but no device is ever opened.
  Silent = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  SynthFinalize();
  SynthInitialize();
  ExpressionWorkLeft = ExpressionWork;
  TNuComponent* root = nullptr;
  try {
    TNuInputStream stream(data, static_cast<int32_t>(size), false);
    root = ReadProject(&stream, &TNuApplication::Class, "fuzzed image");
    if (!IsA(root, &TNuApplication::Class)) {
      root->Destroy();
      root = nullptr;
    } else {
      auto* app = static_cast<TNuApplication*>(root);
      // The hidden context stays: the application has no window of its own to close.
      app->WindowClosed = 1;
      Play(app);
      app->Terminate();
      app->Destroy();
    }
  } catch (const TFatalEscape&) {
    // The run ended with a message; what it had built leaks, as FatalError allows.
  }
  FreeProjectStrings();
  return 0;
}
