// The OpenGL 1.1 layer on OpenGL ES 3.0 against the system's OpenGL 1.1: one scene with the
// fixed-function state the engine uses, drawn through both back ends in turn (each in a window
// of its own) and compared level by level; and the same comparison failing when the layer is
// made to ignore colour material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bitmaps/bitmap.h"
#include "gl/gl.h"
#include "gl/gles.h"
#include "platform/png_file.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/renderer.h"
#include "tests/gl/back_end.h"

namespace {

constexpr int32_t W = 200, H = 150;

struct TSphere {
  std::vector<float> Vertices, Normals, TexCoords;
  std::vector<uint16_t> Indices;
};

TSphere MakeSphere(float radius, int rings, int slices) {
  TSphere s;
  for (int r = 0; r <= rings; ++r)
    for (int c = 0; c <= slices; ++c) {
      float a = 3.14159265f * float(r) / float(rings), b = 6.2831853f * float(c) / float(slices);
      float n[3] = {std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)};
      for (float v : n) s.Normals.push_back(v), s.Vertices.push_back(v * radius);
      s.TexCoords.push_back(float(c) / float(slices));
      s.TexCoords.push_back(float(r) / float(rings));
    }
  for (int r = 0; r < rings; ++r)
    for (int c = 0; c < slices; ++c) {
      uint16_t i = uint16_t(r * (slices + 1) + c), j = uint16_t(i + slices + 1);
      for (uint16_t k : {i, uint16_t(i + 1), j, uint16_t(i + 1), uint16_t(j + 1), j}) s.Indices.push_back(k);
    }
  return s;
}

void DrawSphere(const TSphere& s, bool textured) {
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(3, GL_FLOAT, 0, s.Vertices.data());
  gl.EnableClientState(GL_NORMAL_ARRAY);
  gl.NormalPointer(GL_FLOAT, 0, s.Normals.data());
  if (textured) {
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, GL_FLOAT, 0, s.TexCoords.data());
  }
  gl.DrawElements(GL_TRIANGLES, GLsizei(s.Indices.size()), GL_UNSIGNED_SHORT, s.Indices.data());
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The engine's kinds of drawing, in the engine's state, through whichever back end is bound.
void DrawScene() {
  InitGLState(W, H);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  SetPerspective(45, double(W) / double(H), 0.1, 100);
  gl.Translatef(0, 0, -10);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.ClearColor(0.1f, 0.1f, 0.25f, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // A float texture, converted to bytes on upload.
  std::vector<float> pixels(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    float v = ((i % 16) / 4 + (i / 64)) % 2 ? 1.0f : 0.3f;
    float* p = &pixels[size_t(i) * 4];
    p[0] = v, p[1] = 0.5f + 0.03f * float(i % 16), p[2] = 1.3f - v, p[3] = 1;
  }
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 16, 16, 0, GL_RGBA, GL_FLOAT, pixels.data());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);

  TSphere sphere = MakeSphere(1.6f, 12, 16);
  // Lit, coloured, textured through generated coordinates and a texture matrix.
  gl.PushMatrix();
  gl.Translatef(-2.4f, 0.6f, 0);
  gl.Rotatef(30, 1, 0, 0);
  gl.Rotatef(-20, 0, 1, 0);
  gl.Color4f(0.9f, 0.5f, 0.2f, 1);
  gl.Enable(GL_TEXTURE_2D);
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Translatef(0.25f, 0.1f, 0);
  gl.Scalef(0.7f, 0.7f, 0.7f);
  gl.MatrixMode(GL_MODELVIEW);
  gl.Enable(GL_TEXTURE_GEN_S);
  gl.Enable(GL_TEXTURE_GEN_T);
  gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  DrawSphere(sphere, false);
  gl.Disable(GL_TEXTURE_GEN_S);
  gl.Disable(GL_TEXTURE_GEN_T);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();

  // A floor whose near corners lie in the eye's own plane (clip w = 0), textured and coloured per
  // corner: the layer clips it to the near plane itself, which must match OpenGL's own clipping.
  {
    const float floor[] = {-6, -2.5f, 10, 6, -2.5f, 10, 6, -2.5f, -20, -6, -2.5f, -20};
    const float colours[] = {1, 0.2f, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 0.2f, 1, 1, 1, 1, 0.2f, 1};
    const float coords[] = {0, 0, 3, 0, 3, 5, 0, 5};
    const GLushort corners[] = {0, 1, 2, 0, 2, 3};
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    gl.Disable(GL_LIGHTING);
    gl.Enable(GL_TEXTURE_2D);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, floor);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.ColorPointer(4, GL_FLOAT, 0, colours);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, GL_FLOAT, 0, coords);
    gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, corners);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.PopAttrib();
  }

  // Flat shaded, mesh texture coordinates, recorded into a list and drawn twice; the arrays are
  // changed after the list is made, which must not change what it draws. (Mesa's OpenGL 1.1
  // draws the arrays of a list being compiled and executed smooth, so the list is compiled
  // first; the bracket's compiled-and-executed lists draw smooth anyway.)
  GLuint list = gl.GenLists(1);
  gl.NewList(list, GL_COMPILE);
  gl.PushMatrix();
  gl.Scalef(0.6f, 0.6f, 0.6f);
  gl.ShadeModel(GL_FLAT);
  gl.Color3f(0.3f, 0.8f, 0.4f);
  DrawSphere(sphere, true);
  gl.ShadeModel(GL_SMOOTH);
  gl.PopMatrix();
  gl.EndList();
  TSphere changed = sphere;
  std::fill(sphere.Vertices.begin(), sphere.Vertices.end(), 0.0f);
  for (float y : {1.2f, -1.2f}) {
    gl.PushMatrix();
    gl.Translatef(1.8f, y, 0);
    gl.CallList(list);
    gl.PopMatrix();
  }
  gl.DeleteLists(list, 1);
  // Compiled and executed at once, as the bracket records what it draws.
  list = gl.GenLists(1);
  gl.NewList(list, GL_COMPILE_AND_EXECUTE);
  gl.PushMatrix();
  gl.Translatef(3.6f, 0, 0);
  gl.Scalef(0.4f, 0.4f, 0.4f);
  DrawSphere(changed, true);
  gl.PopMatrix();
  gl.EndList();
  gl.PushMatrix();
  gl.Translatef(0, -1.5f, 0);
  gl.CallList(list);
  gl.PopMatrix();
  gl.DeleteLists(list, 1);
  gl.Disable(GL_TEXTURE_2D);

  // Wireframe, as a material sets it.
  gl.PushMatrix();
  gl.Translatef(0.2f, 0.6f, 0);
  gl.Scalef(0.5f, 0.5f, 0.5f);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl.LineWidth(4);
  gl.Color3f(1, 1, 0.5f);
  DrawSphere(changed, false);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.LineWidth(1);
  gl.PopMatrix();

  // Particles: one colour per quad, unlit, blended, no depth.
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.Disable(GL_LIGHTING);
  gl.DepthFunc(GL_ALWAYS);
  gl.DepthMask(GL_FALSE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
  gl.Begin(GL_QUADS);
  for (int i = 0; i < 40; ++i) {
    float x = -4 + 0.2f * float(i), y = -1.5f + std::sin(float(i)) * 1.2f;
    gl.Color4f(1, 0.3f + 0.015f * float(i), 0.2f, 0.6f);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(x - 0.2f, y - 0.2f);
    gl.Vertex2f(x + 0.2f, y - 0.2f);
    gl.Vertex2f(x + 0.2f, y + 0.2f);
    gl.Vertex2f(x - 0.2f, y + 0.2f);
  }
  gl.End();
  gl.PopAttrib();

  // A bitmap at a raster position, as the glyph sets are drawn.
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_DEPTH_TEST);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(-1, 1, -1, 1, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Color3f(1, 1, 1);
  gl.RasterPos2f(0.3f, -0.9f);
  const GLubyte bits[] = {0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81, 0x3C, 0xC3};
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 4; ++i) gl.Bitmap(16, 4, 0.5f, 1, 18.5f, 0, bits);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PopMatrix();
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopAttrib();

  gl.DeleteTextures(1, &texture);
  UseMaterial(nullptr);
}

struct TFrame {
  std::vector<uint8_t> Pixels;
  float RasterX = 0;
  GLenum Error = GL_NO_ERROR;
};

TFrame Render(bool es) {
  UseOpenGLES(es);
  BindOpenGLBackEnd();
  int32_t w = W, h = H;
  OpenWindow(&w, &h, false, "back ends");
  SetFatalBoxHook(nullptr);
  DrawScene();
  TFrame frame;
  float raster[4];
  gl.GetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  frame.RasterX = raster[0];
  frame.Pixels.resize(size_t(W) * H * 4);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, frame.Pixels.data());
  frame.Error = gl.GetError();
  ReleaseBitmapRenderTarget();
  CloseWindow();
  UnbindOpenGL();
  UseOpenGLES(false);
  return frame;
}

struct TDifference {
  double Within = 0;  // share of pixels within 1 level on every channel
  int Largest = 0;
  int X = 0, Y = 0;
};

TDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  TDifference d;
  size_t within = 0;
  for (int i = 0; i < W * H; ++i) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(a[size_t(i) * 4 + c]) - int(b[size_t(i) * 4 + c])));
    if (largest <= 1) ++within;
    if (largest > d.Largest) d.Largest = largest, d.X = i % W, d.Y = i / W;
  }
  d.Within = double(within) / double(W * H);
  return d;
}

// With ORVA_GLES_PICTURES=FOLDER the frames are written there as PNG, to look at a failure.
void Keep(const TFrame& frame, const char* name) {
  const char* folder = std::getenv("ORVA_GLES_PICTURES");
  if (!folder) return;
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      std::memcpy(&rgb[(size_t(H - 1 - y) * W + size_t(x)) * 3], &frame.Pixels[(size_t(y) * W + size_t(x)) * 4], 3);
  std::string error;
  WritePngFile((std::string(folder) + "/" + name + ".png").c_str(), rgb.data(), W, H, &error);
}

class GLES : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    // The comparison opens both kinds of context itself; once is enough.
    if (TestsUseOpenGLES()) GTEST_SKIP() << "runs in the OpenGL 1.1 pass";
  }
};

TEST_F(GLES, SceneMatchesOpenGL11) {
  TFrame reference = Render(false);
  TFrame es = Render(true);
  Keep(reference, "scene-gl");
  Keep(es, "scene-es");
  EXPECT_EQ(reference.Error, GLenum(GL_NO_ERROR));
  EXPECT_EQ(es.Error, GLenum(GL_NO_ERROR));
  // The advance of the four bitmaps is read back as the glyph sets read it.
  EXPECT_FLOAT_EQ(es.RasterX, reference.RasterX);
  TDifference d = Compare(reference.Pixels, es.Pixels);
  std::printf("ES against OpenGL 1.1: %.4f%% within 1 level, largest %d at (%d, %d)\n", d.Within * 100, d.Largest, d.X,
              d.Y);
  EXPECT_GE(d.Within, 0.999);
  // Something was drawn: the scene is not just the clear colour.
  size_t lit = 0;
  for (int i = 0; i < W * H; ++i) lit += reference.Pixels[size_t(i) * 4] > 60;
  EXPECT_GT(lit, size_t(W * H / 10));
}

TEST_F(GLES, ComparisonCatchesColourMaterialIgnored) {
  TFrame reference = Render(false);
  BreakColorMaterialForTest(true);
  TFrame broken = Render(true);
  BreakColorMaterialForTest(false);
  TDifference d = Compare(reference.Pixels, broken.Pixels);
  EXPECT_LT(d.Within, 0.999) << "a layer without colour material drew the same frame";
}

TEST(GLESBackEnd, VersionIsTheContextAskedFor) {
  StartEngine(false);
  BindTestBackEnd();
  int32_t w = 32, h = 32;
  OpenWindow(&w, &h, false, "version");
  SetFatalBoxHook(nullptr);
  std::string version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  EXPECT_EQ(version.find("OpenGL ES") != std::string::npos, TestsUseOpenGLES()) << version;
  CloseWindow();
  UnbindOpenGL();
  UseOpenGLES(false);
}

}  // namespace

namespace {

// State the layer keeps itself, checked on whichever back end the run binds: both must agree
// with OpenGL 1.1.
TEST(GLESBackEnd, AttribStackListsAndRasterAdvance) {
  StartEngine(false);
  BindTestBackEnd();
  int32_t w = 32, h = 32;
  OpenWindow(&w, &h, false, "state");
  SetFatalBoxHook(nullptr);
  gl.Viewport(0, 0, 32, 32);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();

  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.Enable(GL_BLEND);
  gl.Disable(GL_DITHER);
  gl.LineWidth(3);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopAttrib();
  GLint mode[2] = {0, 0}, matrixMode = 0;
  GLfloat width = 0;
  gl.GetIntegerv(GL_POLYGON_MODE, mode);
  gl.GetIntegerv(GL_MATRIX_MODE, &matrixMode);
  gl.GetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
  EXPECT_TRUE(gl.IsEnabled(GL_DITHER));
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  EXPECT_EQ(width, 1.0f);

  // A bitmap in a list advances the raster position on every call, also from a nested list.
  const GLubyte bits[4] = {0xFF, 0, 0, 0};
  GLuint base = gl.GenLists(2);
  ASSERT_NE(base, 0u);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.NewList(base, GL_COMPILE);
  gl.Bitmap(8, 1, 0, 0, 5.5f, 0, bits);
  gl.EndList();
  gl.NewList(base + 1, GL_COMPILE);
  gl.CallList(base);
  gl.CallList(base);
  gl.EndList();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.RasterPos2f(-1, 0);
  float raster[4] = {};
  gl.GetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  EXPECT_FLOAT_EQ(raster[0], 0);
  EXPECT_FLOAT_EQ(raster[1], 16);
  gl.CallList(base);
  gl.CallList(base + 1);
  gl.GetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  EXPECT_FLOAT_EQ(raster[0], 16.5f);
  // Outside the view the position is invalid, and a bitmap neither draws nor advances.
  gl.RasterPos2f(2, 0);
  GLint valid = 1;
  gl.GetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  EXPECT_EQ(valid, 0);
  gl.DeleteLists(base, 2);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
  CloseWindow();
  UnbindOpenGL();
  UseOpenGLES(false);
}

}  // namespace
