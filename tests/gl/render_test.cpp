// The renderer and bitmaps against a real GL context: frames are drawn through the render pass
// and read back from the presented image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/application.h"
#include "bitmaps/bitmap.h"
#include "models/mesh.h"
#include "models/model.h"
#include "app/startup.h"
#include "platform/system.h"
#include "platform/window.h"
#include "gl/gl.h"
#include "tests/gl/back_end.h"
#include "render/renderer.h"

namespace {

struct TPixel {
  int R, G, B, A;
};

bool Near(const TPixel& p, int r, int g, int b, int tolerance = 3) {
  return std::abs(p.R - r) <= tolerance && std::abs(p.G - g) <= tolerance && std::abs(p.B - b) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const TPixel& p) {
  return out << "(" << p.R << ", " << p.G << ", " << p.B << ", " << p.A << ")";
}

// The window is smaller than the 256-pixel bitmaps below, so those take several tiles.
constexpr int32_t WindowW = 160, WindowH = 120;

class Render : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    StartEngine(false);
    BindTestBackEnd();
    int32_t w = WindowW, h = WindowH;
    OpenWindow(&w, &h, false, "render test");
    SetFatalBoxHook(nullptr);  // a box would wait for a click
  }
  static void TearDownTestSuite() {
    ReleaseBitmapRenderTarget();
    CloseWindow();
    UnbindOpenGL();
  }

  void SetUp() override {
    InitGLState(ScreenWidth, ScreenHeight);
    App = static_cast<TNuApplication*>(CreateComponent(&TNuApplication::Class, nullptr));
  }
  void TearDown() override {
    App->WindowClosed = 1;  // the suite owns the window
    App->Destroy();
  }

  TNuApplication* App = nullptr;
  std::vector<uint8_t> Image;

  template <typename T>
  T* Add(TNuComponentList* list) {
    return static_cast<T*>(CreateComponent(&T::Class, list));
  }
  template <typename T>
  T* Content() {
    return Add<T>(App->Content);
  }
  TMaterial* Material(float r, float g, float b, float a = 1) {
    auto* m = Content<TMaterial>();
    m->Color[0] = r, m->Color[1] = g, m->Color[2] = b, m->Color[3] = a;
    m->Lighting = 0;  // exact colours
    return m;
  }
  TMesh* Mesh(TMeshProducer* producer) {
    auto* mesh = Content<TMesh>();
    AddComponent(mesh->Producers, producer);
    return mesh;
  }
  TMesh* Box() { return Mesh(static_cast<TMeshProducer*>(CreateComponent(&TMeshBox::Class, nullptr))); }
  void Use(TMaterial* m) { Add<TUseMaterial>(App->OnRender)->Material = m; }
  void Draw(TMesh* mesh) { Add<TRenderMesh>(App->OnRender)->Mesh = mesh; }
  // Draws `mesh` under its own transform.
  void DrawAt(TMesh* mesh, TVector3 translate, TVector3 scale = {1, 1, 1}, TVector3 rotate = {0, 0, 0}) {
    auto* group = Add<TRenderTransformGroup>(App->OnRender);
    group->Translate = translate;
    group->Scale = scale;
    group->Rotate = rotate;
    Add<TRenderMesh>(group->Children)->Mesh = mesh;
  }

  // One render pass; the presented frame is read back.
  void Frame() {
    RenderPass(App);
    Image.assign(size_t(WindowW) * WindowH * 4, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, WindowW, WindowH, GL_RGBA, GL_UNSIGNED_BYTE, Image.data());
    gl.ReadBuffer(GL_BACK);
  }
  // Window pixels, from the lower-left corner.
  TPixel At(int x, int y) const {
    const uint8_t* p = &Image[(size_t(y) * WindowW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Pixel of a world point in the plane z = 0 (one unit is WindowH / 8.28 pixels there).
  TPixel AtWorld(float x, float y) const {
    float unit = WindowH / (2 * 10 * 0.41421356f);
    return At(int(WindowW / 2 + x * unit), int(WindowH / 2 + y * unit));
  }
};

TEST_F(Render, ClearColourAndSkipClear) {
  App->ClearColor[0] = 0.2f, App->ClearColor[1] = 0.4f, App->ClearColor[2] = 0.6f, App->ClearColor[3] = 1;
  Frame();
  EXPECT_TRUE(Near(At(3, 3), 51, 102, 153)) << At(3, 3);
  EXPECT_TRUE(Near(At(WindowW - 1, WindowH - 1), 51, 102, 153));
  GLint alphaBits = 0;
  gl.GetIntegerv(GL_ALPHA_BITS, &alphaBits);
  if (alphaBits > 0) {
    EXPECT_EQ(At(3, 3).A, 0) << "the clear colour's alpha is not used";
  }

  // Without clearing, the new frame draws over the previous image.
  App->ClearColor[0] = 1, App->ClearColor[1] = 0, App->ClearColor[2] = 0;
  App->SkipClear = 1;
  Use(Material(1, 1, 0));
  Draw(Box());
  Frame();
  EXPECT_TRUE(Near(At(3, 3), 51, 102, 153)) << At(3, 3);
  EXPECT_TRUE(Near(AtWorld(0, 0), 255, 255, 0)) << AtWorld(0, 0);
}

TEST_F(Render, LitSphereIsBrightestWhereItFacesTheLight) {
  auto* sphere = static_cast<TMeshSphere*>(CreateComponent(&TMeshSphere::Class, nullptr));
  sphere->Levels = sphere->Slices = 24;
  TMesh* mesh = Mesh(sphere);
  auto* grey = Material(0.5f, 0.5f, 0.5f);  // darker than white, so that light does not saturate
  grey->Lighting = 255;
  Use(grey);
  DrawAt(mesh, {0, 0, 0}, {3, 3, 3});
  Frame();
  TPixel centre = AtWorld(0, 0), rim = AtWorld(2.8f, 0), outside = AtWorld(3.6f, 0);
  EXPECT_TRUE(Near(outside, 0, 0, 0)) << outside;
  EXPECT_GT(centre.R, 150) << centre;
  EXPECT_GT(rim.R, 0) << "the rim is drawn";
  EXPECT_GT(centre.R, rim.R + 60) << centre << " " << rim;
  EXPECT_EQ(centre.R, centre.B) << "grey material, white light";
}

// A transform in one model's render list moves that model only; the next starts afresh.
TEST_F(Render, ModelsAreDrawnWithTheirOwnTransforms) {
  TMesh* box = Box();
  auto model = [&](float x, TMaterial* material) {
    auto* m = Content<TModel>();
    m->Position = {x, 0, 0};
    m->Scale = {0.5f, 0.5f, 0.5f};
    Add<TUseMaterial>(m->OnRender)->Material = material;
    Add<TRenderTransform>(m->OnRender)->Translate = {0, 4, 0};  // in the model's units: 2 up
    Add<TRenderMesh>(m->OnRender)->Mesh = box;
    m->IsReference = true;  // put into the world as itself, as a spawn of the template would
    App->Models->AddModel(m);
    return m;
  };
  model(-2, Material(1, 0, 0));
  TModel* second = model(2, Material(0, 1, 0));
  second->Rotation = {0, 0, 0.5f};  // half a turn about Z: its transform now points down
  Frame();
  EXPECT_TRUE(Near(AtWorld(-2, 2), 255, 0, 0)) << AtWorld(-2, 2);
  EXPECT_TRUE(Near(AtWorld(2, -2), 0, 255, 0)) << AtWorld(2, -2);
  EXPECT_TRUE(Near(AtWorld(2, 2), 0, 0, 0)) << AtWorld(2, 2);
  EXPECT_TRUE(Near(AtWorld(-2, 0), 0, 0, 0)) << AtWorld(-2, 0);
  EXPECT_EQ(CurrentModel, nullptr);
}

TEST_F(Render, MaterialColourRules) {
  TMesh* box = Box();
  TMaterial* red = Material(1, 0, 0);
  Use(red);
  Add<TRenderSetColor>(App->OnRender)->Color[1] = 1;
  Use(red);  // re-asserts red over the set colour
  DrawAt(box, {-3, 0, 0}, {0.5f, 0.5f, 0.5f});
  Use(Material(0, 0, 0, 0));  // all zero: white
  DrawAt(box, {0, 0, 0}, {0.5f, 0.5f, 0.5f});
  Use(Material(0, 0, 0, 1));  // black
  DrawAt(box, {3, 0, 0}, {0.5f, 0.5f, 0.5f});
  App->ClearColor[2] = 1;
  Frame();
  EXPECT_TRUE(Near(AtWorld(-3, 0), 255, 0, 0)) << AtWorld(-3, 0);
  EXPECT_TRUE(Near(AtWorld(0, 0), 255, 255, 255)) << AtWorld(0, 0);
  EXPECT_TRUE(Near(AtWorld(3, 0), 0, 0, 0)) << AtWorld(3, 0);
}

// Each special material state shows on its own object and is gone for the next material.
TEST_F(Render, WireframeDrawsThickOutlinesUntilTheNextMaterial) {
  TMesh* box = Box();
  auto* wire = Material(1, 0, 0);
  wire->ShadingMode = ShadingWireframe;
  Use(wire);
  DrawAt(box, {-2, 0, 0});
  Use(Material(0, 0, 1));
  DrawAt(box, {2, 0, 0});
  Frame();
  // Left box: a red outline around an empty face (off its diagonal), several pixels wide.
  EXPECT_TRUE(Near(AtWorld(-2 + 0.4f, 0.4f), 0, 0, 0)) << AtWorld(-2.f + 0.4f, 0.4f);
  float edge = -2 + 1.25f;  // the front face's right edge, seen in perspective
  int hits = 0;
  for (float x = edge - 0.5f; x < edge + 0.5f; x += 0.05f) hits += Near(AtWorld(x, 0.4f), 255, 0, 0);
  EXPECT_GE(hits, 3) << "a line 4 pixels wide";
  // Right box: filled.
  EXPECT_TRUE(Near(AtWorld(2 + 0.4f, 0.4f), 0, 0, 255)) << AtWorld(2.f + 0.4f, 0.4f);
  GLint mode[2];
  GLfloat width;
  gl.GetIntegerv(GL_POLYGON_MODE, mode);
  gl.GetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_EQ(width, 1.0f);
}

TEST_F(Render, AlphaBlendMixesUntilTheNextMaterial) {
  TMesh* box = Box();
  Use(Material(1, 0, 0));
  DrawAt(box, {0, 0, -1}, {2, 2, 0.1f});
  auto* glass = Material(0, 0, 1, 0.5f);
  glass->BlendMode = BlendAlpha;
  Use(glass);
  DrawAt(box, {-1, 0, 0}, {1, 1, 0.1f});
  Use(Material(0, 1, 0, 0.5f));
  DrawAt(box, {1, 0, 0}, {1, 1, 0.1f});
  Frame();
  TPixel mixed = AtWorld(-1, 0), opaque = AtWorld(1, 0);
  EXPECT_TRUE(Near(mixed, 128, 0, 127, 4)) << mixed;
  EXPECT_TRUE(Near(opaque, 0, 255, 0)) << opaque;
}

TEST_F(Render, TwoSidedShowsBackFacesUntilTheNextMaterial) {
  TMesh* box = Box();
  // A thin box seen from inside: only back faces point at the eye.
  auto inside = [&](float x) { DrawAt(box, {x, 0, 9}, {0.3f, 0.3f, 1.5f}); };
  Use(Material(1, 0, 0));
  inside(-0.15f);
  auto* both = Material(0, 1, 0);
  both->TwoSided = 255;
  Use(both);
  inside(0);
  Use(Material(0, 0, 1));
  inside(0.15f);
  Frame();
  int green = 0, other = 0;
  for (int x = 0; x < WindowW; x += 4)
    for (int y = 0; y < WindowH; y += 4) {
      TPixel p = At(x, y);
      green += Near(p, 0, 255, 0);
      other += Near(p, 255, 0, 0) || Near(p, 0, 0, 255);
    }
  EXPECT_GT(green, 0) << "back faces of the two-sided material are drawn";
  EXPECT_EQ(other, 0) << "back faces are culled with the other materials";
}

TEST_F(Render, DepthBufferOffIgnoresAndKeepsDepthUntilTheNextMaterial) {
  TMesh* box = Box();
  Use(Material(1, 0, 0));
  DrawAt(box, {0, 0, 2}, {1, 1, 0.1f});  // near
  auto* overlay = Material(0, 1, 0);
  overlay->DepthBuffer = 0;
  Use(overlay);
  DrawAt(box, {0, 0, -2}, {1.5f, 1.5f, 0.1f});  // far, drawn over the near one
  Use(Material(0, 0, 1));
  DrawAt(box, {0, 0, -3}, {3, 3, 0.1f});  // farther still: hidden where depth was written
  Frame();
  EXPECT_TRUE(Near(AtWorld(0, 0), 0, 255, 0)) << AtWorld(0, 0);
  EXPECT_TRUE(Near(AtWorld(2.2f, 0), 0, 0, 255)) << AtWorld(2.2f, 0);
}

// ---- bitmaps

std::vector<uint8_t> TextureImage(TNuBitmap* bitmap) {
  std::vector<uint8_t> pixels(size_t(BitmapWidth(bitmap)) * BitmapHeight(bitmap) * 4);
  UseBitmap(bitmap);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST_F(Render, PlainBitmapHasItsSizeAndIsTransparentBlack) {
  auto* bitmap = Content<TNuBitmap>();
  bitmap->WidthCode = 3;
  bitmap->HeightCode = 1;
  std::vector<uint8_t> image = TextureImage(bitmap);
  GLint w = 0, h = 0;
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 32);
  for (uint8_t byte : image) ASSERT_EQ(byte, 0);

  // Ticking a built, unchanged bitmap keeps its texture; a changed one is rebuilt.
  std::vector<uint8_t> red(size_t(128) * 32 * 3);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  SetPendingPixels(bitmap, red.data(), GL_RGB, GL_UNSIGNED_BYTE);
  bitmap->Tick();
  EXPECT_EQ(TextureImage(bitmap)[0], 0);
  bitmap->Dirty = 1;
  bitmap->Tick();
  std::vector<uint8_t> rebuilt = TextureImage(bitmap);
  EXPECT_EQ(rebuilt[0], 255);
  EXPECT_EQ(rebuilt[3], 255);
  EXPECT_EQ(bitmap->PendingPixels, nullptr);
}

TEST_F(Render, TextureCoordinatesPastOneMirror) {
  auto* bitmap = Content<TNuBitmap>();
  bitmap->WidthCode = bitmap->HeightCode = 0;
  std::vector<uint8_t> ramp(16 * 16 * 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ramp[(y * 16 + x) * 3] = uint8_t(x * 16 + 8);
  SetPendingPixels(bitmap, ramp.data(), GL_RGB, GL_UNSIGNED_BYTE);
  // TextureScale 0 makes the coordinate the offset alone: one texel position per box.
  const float s[4] = {0.25f, 0.75f, 1.25f, 2.25f};
  TMesh* box = Box();
  for (int i = 0; i < 4; ++i) {
    auto* m = Material(0, 0, 0, 0);
    m->Texture = bitmap;
    m->TextureScale = 0;
    m->TextureOffsetX = s[i];
    m->TextureOffsetY = 0.5f;
    Use(m);
    DrawAt(box, {-3 + 2.0f * i, 0, 0}, {0.5f, 0.5f, 0.5f});
  }
  Frame();
  TPixel p[4];
  for (int i = 0; i < 4; ++i) p[i] = AtWorld(-3 + 2.0f * i, 0);
  EXPECT_NEAR(p[0].R, 0.25 * 255, 10) << p[0];
  EXPECT_NEAR(p[1].R, 0.75 * 255, 10) << p[1];
  EXPECT_NEAR(p[2].R, p[1].R, 1) << "1.25 samples where 0.75 does";
  EXPECT_NEAR(p[3].R, p[0].R, 1) << "2.25 samples where 0.25 does";
  float matrix[16];
  gl.GetFloatv(GL_TEXTURE_MATRIX, matrix);
  EXPECT_EQ(matrix[0], 1.0f) << "the texture matrix is popped with the material";
  EXPECT_EQ(matrix[12], 0.0f);
}

void Quad(float x1, float y1, float x2, float y2) {
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x2, y1);
  gl.Vertex2f(x2, y2);
  gl.Vertex2f(x1, y2);
  gl.End();
}

// Compares a 256 x 256 image with a function of the -1..1 position (a negative red: any colour).
template <typename F>
void ExpectImage(TNuBitmap* bitmap, F expected, const char* what) {
  std::vector<uint8_t> image = TextureImage(bitmap);
  int wrong = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float u = (x + 0.5f) / 128 - 1, v = (y + 0.5f) / 128 - 1;
      TPixel want = expected(u, v);
      if (want.R < 0) continue;
      const uint8_t* got = &image[(size_t(y) * 256 + x) * 4];
      if (!Near({got[0], got[1], got[2], got[3]}, want.R, want.G, want.B, 2)) {
        if (++wrong <= 3)
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(got[0]) << "," << int(got[1]) << ","
                        << int(got[2]);
      }
    }
  EXPECT_EQ(wrong, 0) << what;
}

TEST_F(Render, BitmapsLargerThanTheWindowComeOutWhole) {
  auto big = [&] {
    auto* b = Content<TNuBitmap>();
    b->WidthCode = b->HeightCode = 4;
    return b;
  };
  // A cleared red image with a green upper-right quarter.
  TNuBitmap* first = big();
  BeginRenderTo(first);
  gl.ClearColor(1, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Color3f(0, 1, 0);
  Quad(0, 0, 1, 1);
  EndRenderTo(first);
  auto firstImage = [](float u, float v) { return u > 0 && v > 0 ? TPixel{0, 255, 0, 0} : TPixel{255, 0, 0, 0}; };
  ExpectImage(first, firstImage, "first");

  // The next bracket starts from what the previous one left, on every tile.
  TNuBitmap* second = big();
  BeginRenderTo(second);
  gl.Color3f(0, 0, 1);
  Quad(-0.25f, -0.25f, 0.25f, 0.25f);
  EndRenderTo(second);
  ExpectImage(second, [&](float u, float v) {
    return std::abs(u) < 0.25f && std::abs(v) < 0.25f ? TPixel{0, 0, 255, 0} : firstImage(u, v);
  }, "second");

  // A copy through a texture that is freed inside the bracket, as producers do with their input.
  TNuBitmap* third = big();
  BeginRenderTo(third);
  UseBitmap(first);
  gl.Enable(GL_TEXTURE_2D);
  gl.Color3f(1, 1, 1);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
  gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
  gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
  gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
  gl.End();
  first->Destroy();
  EndRenderTo(third);
  // Linear filtering blurs the quarter's border by a pixel; away from it the copy is exact.
  ExpectImage(third, [&](float u, float v) {
    bool border = std::abs(u) < 0.02f || std::abs(v) < 0.02f;
    return border ? TPixel{-1, 0, 0, 0} : firstImage(u, v);
  }, "third");
}

// A bitmap first built in the middle of a frame must not change how the rest of it is drawn.
TEST_F(Render, BracketRestoresTheCallersStateAndMatrices) {
  auto* bitmap = Content<TNuBitmap>();
  bitmap->WidthCode = bitmap->HeightCode = 4;
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  SetPerspective(45, 4.0 / 3.0, 0.1, 100);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Translatef(1, 2, 3);
  float projectionBefore[16], modelViewBefore[16];
  gl.GetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
  gl.GetFloatv(GL_MODELVIEW_MATRIX, modelViewBefore);
  gl.Enable(GL_LIGHTING);
  GLint before[4];
  gl.GetIntegerv(GL_VIEWPORT, before);
  BeginRenderTo(bitmap);
  EXPECT_FALSE(gl.IsEnabled(GL_LIGHTING));
  gl.Disable(GL_DEPTH_TEST);
  EndRenderTo(bitmap);
  GLint after[4];
  gl.GetIntegerv(GL_VIEWPORT, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  EXPECT_TRUE(gl.IsEnabled(GL_LIGHTING));
  EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
  float projection[16], modelView[16];
  gl.GetFloatv(GL_PROJECTION_MATRIX, projection);
  gl.GetFloatv(GL_MODELVIEW_MATRIX, modelView);
  EXPECT_EQ(std::memcmp(projection, projectionBefore, sizeof projection), 0);
  EXPECT_EQ(std::memcmp(modelView, modelViewBefore, sizeof modelView), 0);
  GLint mode = 0;
  gl.GetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Runs after the suite above, which closed its window.
TEST(GLBindingReload, BindingTwiceReloadsAndUnbindingDisarms) {
  BindOpenGL(OpenGLLibraryName);
  auto first = gl.Clear;
  BindOpenGL(OpenGLLibraryName);
  EXPECT_TRUE(OpenGLBound());
  EXPECT_EQ(gl.Clear, first);
  UnbindOpenGL();
  EXPECT_FALSE(OpenGLBound());
  EXPECT_NE(gl.Clear, first);
}

}  // namespace
