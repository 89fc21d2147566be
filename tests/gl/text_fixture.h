// A window, and applications compiled from their text form, drawn through the render pass and
// read back: the fixture of the text and effects tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "authoring/compiler.h"
#include "bitmaps/bitmap.h"
#include "core/reader.h"
#include "app/startup.h"
#include "platform/system.h"
#include "platform/window.h"
#include "gl/gl.h"
#include "tests/gl/back_end.h"
#include "render/renderer.h"

struct TRgba {
  int R, G, B, A;
};

inline std::ostream& operator<<(std::ostream& out, const TRgba& p) {
  return out << "(" << p.R << ", " << p.G << ", " << p.B << ", " << p.A << ")";
}

inline bool Near(const TRgba& p, int r, int g, int b, int tolerance = 3) {
  return std::abs(p.R - r) <= tolerance && std::abs(p.G - g) <= tolerance && std::abs(p.B - b) <= tolerance;
}

class GLFrames : public ::testing::Test {
 public:
  static constexpr int32_t WindowW = 320, WindowH = 240;

  static void SetUpTestSuite() {
    StartEngine(false);
    BindTestBackEnd();
    int32_t w = WindowW, h = WindowH;
    OpenWindow(&w, &h, false, "text and effects test");
    SetFatalBoxHook(nullptr);
  }
  static void TearDownTestSuite() {
    ReleaseBitmapRenderTarget();
    CloseWindow();
    UnbindOpenGL();
  }
  void SetUp() override { InitGLState(ScreenWidth, ScreenHeight); }
  void TearDown() override {
    if (!App) return;
    App->WindowClosed = 1;  // the suite owns the window
    App->Destroy();
  }

  // Compiles and loads an application; `body` goes inside its element.
  void Load(const std::string& body) {
    std::string xml = "<Application ClearColor=\"0 0 0 1\">" + body + "</Application>";
    TCompileResult result = CompileProject(xml, TCompileOptions{});
    ASSERT_TRUE(result.Ok()) << result.Errors[0].Message << " at line " << result.Errors[0].Line;
    TNuInputStream stream(result.Image.data(), static_cast<int32_t>(result.Image.size()), false);
    App = static_cast<TNuApplication*>(ReadProject(&stream, &TNuApplication::Class, "test image"));
    App->Tick();
    RunList(App->OnBegin);
  }
  // One update with step `dt` (none: no update) and one render pass; the frame is read back.
  void Frame(float dt = 0) {
    if (dt > 0) {
      Clock->DeltaTime = dt;
      App->UpdatePhase();
    }
    RenderPass(App);
    Image.assign(size_t(WindowW) * WindowH * 4, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, WindowW, WindowH, GL_RGBA, GL_UNSIGNED_BYTE, Image.data());
  }
  // Window pixels from the lower-left corner.
  TRgba At(int x, int y) const {
    const uint8_t* p = &Image[(size_t(y) * WindowW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // The pixel of screen-space point (-1..1 in both directions).
  TRgba AtScreen(float x, float y) const {
    return At(int((x + 1) / 2 * WindowW), int((y + 1) / 2 * WindowH));
  }
  // The pixel of a world point in the plane z = 0 under the render pass's camera.
  TRgba AtWorld(float x, float y) const {
    float unit = WindowH / (2 * 10 * 0.41421356f);
    return At(int(WindowW / 2 + x * unit), int(WindowH / 2 + y * unit));
  }
  // The bounding box and count of the pixels for which `lit` holds.
  template <typename F>
  void Find(F lit, int* count, int box[4]) const {
    *count = 0;
    box[0] = box[1] = 1 << 30;
    box[2] = box[3] = -1;
    for (int y = 0; y < WindowH; ++y)
      for (int x = 0; x < WindowW; ++x)
        if (lit(At(x, y))) {
          ++*count;
          box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
        }
  }

  TNuApplication* App = nullptr;
  std::vector<uint8_t> Image;
};
