/*
 * Tests the bitmap producers by building bitmaps in a 256-pixel window that the suite opens once,
 * and reading each texture back with Read. Read draws the texture unfiltered into the window's
 * lower-left corner and reads those pixels. Each test creates bitmaps under a fresh component
 * list, adds producers to a bitmap's Producers list in the order they should run, and checks
 * single pixels with PixelIs. Suite setup runs in a fixed order (engine, platform, test back end,
 * window, GL state), and teardown releases the bitmap render target before the window closes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bitmaps/bitmap.h"
#include "bitmaps/producers.h"
#include "expr/expression.h"
#include "app/startup.h"
#include "platform/window.h"
#include "gl/gl.h"
#include "tests/gl/back_end.h"
#include "render/renderer.h"

namespace {

// Channels are plain ints so that Near can take signed differences.
struct TRgba {
  int R, G, B, A;
};

// Creates a component of class T as a child of `parent`; the cast holds only because T::Class is
// the class of T.
template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

// Read draws a bitmap at one window pixel per texel, so every bitmap read back must fit inside
// this size.
constexpr int32_t WindowSize = 256;

class Producers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartEngine(false);
    StartPlatform();
    BindTestBackEnd();
    int32_t w = WindowSize, h = WindowSize;
    OpenWindow(&w, &h, false, "producers");
    InitGLState(w, h);
  }
  static void TearDownTestSuite() {
    ReleaseBitmapRenderTarget();
    CloseWindow();
  }
  // Each test gets its own holder and starts from a white current colour, whatever the previous
  // test left.
  void SetUp() override {
    holder = new TNuComponentList;
    gl.Color4f(1, 1, 1, 1);
  }
  void TearDown() override { delete holder; }

  // As the sizes noted in the tests show, a code of 0, 1 or 2 gives 16, 32 or 64 pixels.
  TNuBitmap* Bitmap(uint8_t widthCode, uint8_t heightCode) {
    TNuBitmap* bitmap = Make<TNuBitmap>(holder);
    bitmap->WidthCode = widthCode;
    bitmap->HeightCode = heightCode;
    return bitmap;
  }

  // Builds the bitmap and reads its image back, row 0 at the bottom, by drawing the texture
  // pixel for pixel into the window's corner.
  std::vector<TRgba> Read(TNuBitmap* bitmap) {
    int32_t w = BitmapWidth(bitmap), h = BitmapHeight(bitmap);
    // Saves every attribute group, so PopAttrib undoes the enables, disables and
    // texture-environment settings made below.
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    UseBitmap(bitmap);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-1, 1, -1, 1, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // A w by h viewport at the origin maps the -1..1 quad onto exactly w by h pixels, so each
    // texel lands on its own window pixel.
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_TEXTURE_2D);
    // REPLACE ignores the current colour, and NEAREST keeps neighbouring texels from mixing, so
    // the window shows the texel values unchanged.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1);
    gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1);
    gl.Vertex2f(-1, 1);
    gl.End();
    std::vector<uint8_t> raw(size_t(w) * h * 4);
    // Rows are read tightly packed, which matches the index arithmetic below.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    gl.PopAttrib();
    std::vector<TRgba> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], raw[i * 4 + 3]};
    return pixels;
  }

  TNuComponentList* holder = nullptr;
};

// Every channel, alpha included, must lie within the tolerance.
bool Near(TRgba p, TRgba q, int tolerance = 2) {
  return std::abs(p.R - q.R) <= tolerance && std::abs(p.G - q.G) <= tolerance && std::abs(p.B - q.B) <= tolerance &&
         std::abs(p.A - q.A) <= tolerance;
}

::testing::AssertionResult PixelIs(const std::vector<TRgba>& image, int32_t w, int32_t x, int32_t y, TRgba want,
                                   int tolerance = 2) {
  // Row-major with row 0 at the bottom, as Read produces it.
  TRgba got = image[size_t(y) * w + x];
  if (Near(got, want, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.R << " " << got.G << " "
                                       << got.B << " " << got.A << ", expected " << want.R << " " << want.G << " "
                                       << want.B << " " << want.A;
}

// An empty bitmap is transparent black, so alpha 0 is expected outside anything drawn.
const TRgba Black{0, 0, 0, 0};
const TRgba Grey{128, 128, 128, 255};

TEST_F(Producers, DefaultRectIsAGreySquareOnClearBlack) {
  TNuBitmap* bitmap = Bitmap(2, 2);  // 64 x 64
  Make<TBitmapRect>(bitmap->Producers);
  auto image = Read(bitmap);
  // The square spans 0.4..0.6 of each side: pixels 26 to 37 (centres 26.5..37.5 of 25.6..38.4).
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      bool inside = x >= 26 && x <= 37 && y >= 26 && y <= 37;
      ASSERT_TRUE(PixelIs(image, 64, x, y, inside ? Grey : Black));
    }
}

TEST_F(Producers, SecondRectDrawsOverTheFirst) {
  TNuBitmap* bitmap = Bitmap(2, 1);  // 64 x 32: rectangular
  TBitmapRect* first = Make<TBitmapRect>(bitmap->Producers);
  // Rect is left, bottom, right, top in -1..1. On this 64 by 32 bitmap the first rect covers
  // columns 0 to 31 and every row.
  first->Rect[0] = -1, first->Rect[1] = -1, first->Rect[2] = 0, first->Rect[3] = 1;  // left half
  first->Color[0] = 1, first->Color[1] = 0, first->Color[2] = 0;
  TBitmapRect* second = Make<TBitmapRect>(bitmap->Producers);
  second->Rect[0] = -0.5f, second->Rect[1] = -1, second->Rect[2] = 0.5f, second->Rect[3] = 0;  // lower middle
  second->Color[0] = 0, second->Color[1] = 0, second->Color[2] = 1;
  auto image = Read(bitmap);
  // At (2, 28) only the first rect lies. At (20, 4) both do, because the second spans columns 16
  // to 47 and rows 0 to 15.
  EXPECT_TRUE(PixelIs(image, 64, 2, 28, {255, 0, 0, 255}));   // the first's red, upper left
  EXPECT_TRUE(PixelIs(image, 64, 20, 4, {0, 0, 255, 255}));   // the second over it
  EXPECT_TRUE(PixelIs(image, 64, 40, 4, {0, 0, 255, 255}));   // the second over the background
  EXPECT_TRUE(PixelIs(image, 64, 60, 28, Black));             // the first's black stays
}

TEST_F(Producers, QuarterTurnRotatesCounterClockwise) {
  TNuBitmap* bitmap = Bitmap(2, 2);
  TBitmapRect* mark = Make<TBitmapRect>(bitmap->Producers);  // a block on the right edge
  mark->Rect[0] = 0.5f, mark->Rect[1] = -0.25f, mark->Rect[2] = 1, mark->Rect[3] = 0.25f;
  mark->Color[0] = 0, mark->Color[1] = 1, mark->Color[2] = 0;
  TBitmapZoomRotate* turn = Make<TBitmapZoomRotate>(bitmap->Producers);
  // A quarter turn moves the block's centre (0.75, 0) to (0, 0.75). That is pixel row (0.75 + 1) *
  // 32 = 56, inside the block's new rows 48 to 63, so (32, 58) is green.
  turn->Rotation = 0.25f;
  auto image = Read(bitmap);
  const TRgba green{0, 255, 0, 255};
  EXPECT_TRUE(PixelIs(image, 64, 32, 58, green));  // the block is now at the top
  EXPECT_TRUE(PixelIs(image, 64, 58, 32, Black));  // and gone from the right
  EXPECT_TRUE(PixelIs(image, 64, 32, 5, Black));

  // Zoom 0 without rotation gives the input unchanged; alone, the producer makes nothing.
  TNuBitmap* same = Bitmap(2, 2);
  Make<TBitmapRect>(same->Producers);
  Make<TBitmapZoomRotate>(same->Producers);
  auto unchanged = Read(same);
  EXPECT_TRUE(PixelIs(unchanged, 64, 32, 32, Grey));
  EXPECT_TRUE(PixelIs(unchanged, 64, 10, 50, Black));
}

TEST_F(Producers, ExpressionSeesColumnAndRowFractions) {
  TNuBitmap* bitmap = Bitmap(0, 0);  // 16 x 16
  TBitmapExpression* producer = Make<TBitmapExpression>(bitmap->Producers);
  // Pixel.R = X; Pixel.G = Y; Pixel.B = 1; Pixel.A = 1.
  auto assign = [&](int32_t element, TExpBase* value) {
    TExpPropPtr* target = Make<TExpPropPtr>(producer->Expression);
    target->Target = {producer, FindPropertyByName(GetProperties(producer), "Pixel"), element};
    AddComponent(producer->Expression, value);
    Make<TExpOpBinary>(producer->Expression)->Kind = OpAssign;
  };
  auto read = [&](const char* name) {
    // Created without a parent; assign adds the step to the expression.
    TExpPropValue* step = static_cast<TExpPropValue*>(CreateComponent(&TExpPropValue::Class, nullptr));
    step->Source = {producer, FindPropertyByName(GetProperties(producer), name), 0};
    return step;
  };
  auto constant = [](float value) {
    TExpConstant* step = static_cast<TExpConstant*>(CreateComponent(&TExpConstant::Class, nullptr));
    step->Constant = value;
    return step;
  };
  assign(0, read("X"));
  assign(1, read("Y"));
  assign(2, constant(1));
  assign(3, constant(1));
  auto image = Read(bitmap);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // X is the column's left edge as a fraction, x / 16, so column 8 expects round(0.5 * 255) =
      // 128.
      int want_r = int(std::lround(x / 16.0 * 255)), want_g = int(std::lround(y / 16.0 * 255));
      ASSERT_TRUE(PixelIs(image, 16, x, y, {want_r, want_g, 255, 255}));
    }
}

TEST_F(Producers, RawPixelsWithTransparencyAndShortData) {
  struct Case {
    const char* name;
    uint8_t transparency;
    // 16 x 16 pixels at 3 bytes each need 768 bytes. The short cases stop partway, and the pixels
    // past the data come out as `missing`.
    int32_t bytes;  // of the 16 x 16 x 3 the bitmap needs
    TRgba black, blue, missing;
  } cases[] = {
      {"transparent black", 1, 768, {0, 0, 0, 0}, {0, 0, 1, 255}, {0, 0, 0, 0}},
      {"opaque", 0, 768, {0, 0, 0, 255}, {0, 0, 1, 255}, {0, 0, 0, 255}},
      {"short data, opaque: the rest is black", 0, 100, {0, 0, 0, 255}, {0, 0, 1, 255}, {0, 0, 0, 255}},
      {"short data, transparent", 1, 7, {0, 0, 0, 0}, {0, 0, 1, 255}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNuBitmap* bitmap = Bitmap(0, 0);
    TBitmapFromFile* producer = Make<TBitmapFromFile>(bitmap->Producers);
    producer->Transparency = c.transparency;
    // Exactly as long as the case says, so that a read past the end shows under the sanitizers.
    producer->PixelData.Size = c.bytes;
    producer->PixelData.Data = new uint8_t[size_t(c.bytes)];
    // Byte i % 3 == 2 is the blue channel, so each pixel is {0, 0, 1}. The next line then makes
    // pixel 0 black, which with Transparency 1 comes out with alpha 0.
    for (int32_t i = 0; i < c.bytes; ++i) producer->PixelData.Data[i] = uint8_t(i % 3 == 2 ? 1 : 0);
    producer->PixelData.Data[0] = producer->PixelData.Data[1] = producer->PixelData.Data[2] = 0;
    if (c.bytes >= 768) {  // the last pixel red, to see the rows run bottom-up
      // Bytes 765 to 767 are the last pixel, index 255. Checking it at (15, 15) confirms that the
      // first data row becomes the bottom image row.
      producer->PixelData.Data[765] = 255;
      producer->PixelData.Data[767] = 0;
    }
    auto image = Read(bitmap);
    // Tolerance 0: raw bytes must come through exactly, so a blue of 1 must not round to 0.
    EXPECT_TRUE(PixelIs(image, 16, 0, 0, c.black, 0));
    EXPECT_TRUE(PixelIs(image, 16, 1, 0, c.blue, 0));
    if (c.bytes >= 768)
      EXPECT_TRUE(PixelIs(image, 16, 15, 15, {255, 0, 0, 255}));
    else
      EXPECT_TRUE(PixelIs(image, 16, 15, 15, c.missing));
  }
}

}  // namespace
