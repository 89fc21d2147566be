// Fonts and text against a real GL context: the built-in glyph images, where text lands on the
// screen, and glyph-grid cells.
#include <vector>

#include "core/world.h"
#include "render/text.h"
#include "text_fixture.h"

namespace {

class TextFrames : public GLFrames {};

// The texture of a glyph bitmap, bottom row first.
std::vector<uint8_t> Pixels(TNuBitmap* bitmap) {
  int32_t w = BitmapWidth(bitmap), h = BitmapHeight(bitmap);
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  UseBitmap(bitmap);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST_F(TextFrames, BuiltInGlyphsAreWhiteOnTransparentBlackCentredOnTheirBaseline) {
  Load("");
  TFont* font = World.DefaultFont;
  ASSERT_NE(font, nullptr);
  PrepareFont(font);
  ASSERT_TRUE(font->Initialized);
  const int32_t sizes[3] = {16, 32, 64};
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(font->GlyphSets[s], nullptr) << "sets are made when first used";
    TNuComponentList* set = BuiltInGlyphSet(font, s);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set, BuiltInGlyphSet(font, s)) << "made once";
    ASSERT_EQ(set->Count, 95);
    int32_t size = sizes[s];
    auto* a = static_cast<TNuBitmap*>(set->At('A' - 33));
    ASSERT_EQ(BitmapWidth(a), size);
    std::vector<uint8_t> pixels = Pixels(a);
    int ink = 0, bottom = size, left = size, right = -1;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
        bool white = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
        ASSERT_TRUE(white || clear) << "size " << size << " pixel " << x << "," << y;
        if (!white) continue;
        ++ink;
        bottom = std::min(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    EXPECT_GT(ink, size * size / 10) << size;
    // A capital stands on the baseline, 0.15 of the size up, and sits in the middle.
    EXPECT_NEAR(bottom, 0.15 * size, 1.5) << size;
    EXPECT_NEAR((left + right) / 2.0, size / 2.0, 1.5) << size;
  }
  // Code 127 has no glyph: its bitmap stays transparent black.
  std::vector<uint8_t> blank = Pixels(static_cast<TNuBitmap*>(font->GlyphSets[2]->At(94)));
  for (uint8_t byte : blank) ASSERT_EQ(byte, 0);
}

TEST_F(TextFrames, TextLandsWhereTheLayoutPutsIt) {
  Load(R"(<Content><Material Name="Red" Color="1 0 0 1" Lighting="false" BlendMode="1" DepthBuffer="false"/></Content>
    <OnRender>
      <UseMaterial Material="Red"/>
      <RenderText Text="A" X="0.3" Y="-0.2" Scale="4"/>
      <RenderText Text="I I" X="-0.9" Y="0.5" Scale="2" Alignment="1"/>
    </OnRender>)");
  Frame();
  Frame();  // the first frame also built the glyphs; the second is a plain one
  // "A": one quad of 2 x 4 / 16.4 of the screen, centred on (0.3, -0.2).
  float half = 4 / 16.4f;
  auto inQuad = [&](float cx, float cy, float hw, float hh, int x, int y) {
    float sx = x * 2.0f / WindowW - 1, sy = y * 2.0f / WindowH - 1;
    return sx >= cx - hw - 0.01f && sx <= cx + hw + 0.01f && sy >= cy - hh - 0.01f && sy <= cy + hh + 0.01f;
  };
  int outside = 0, inA = 0, left = WindowW, right = -1;
  for (int y = 0; y < WindowH; ++y)
    for (int x = 0; x < WindowW; ++x) {
      TRgba p = At(x, y);
      if (!(p.R > 128 && p.G < 60)) continue;
      bool a = inQuad(0.3f, -0.2f, half, half, x, y);
      // "I I" at the left: glyphs at X + 0.41 and X + 0.41 + 2 x 0.82 quad widths of 2 x 2 / 16.4.
      float q = 2 / 16.4f;
      bool i1 = inQuad(-0.9f + 0.41f * 2 * q, 0.5f, q, q, x, y);
      bool i2 = inQuad(-0.9f + 2.05f * 2 * q, 0.5f, q, q, x, y);
      inA += a;
      if (a) left = std::min(left, x), right = std::max(right, x);
      outside += !(a || i1 || i2);
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inA, 100);
  // The A's ink is centred on X and rests on the lower part of its quad.
  float inkCentre = (left + right + 1) / 2.0f * 2.0f / WindowW - 1;
  EXPECT_NEAR(inkCentre, 0.3f, 0.03f);
  EXPECT_TRUE(Near(AtScreen(0.3f, -0.2f - half * 0.9f), 0, 0, 0)) << "below the baseline";
  // The space between the two I's draws nothing.
  EXPECT_TRUE(Near(AtScreen(-0.9f + 1.23f * 4 / 16.4f, 0.5f), 0, 0, 0));
}

TEST_F(TextFrames, GridFontDrawsTheCellOfEachCode) {
  // A 128 x 128 grid of 16-pixel cells, each coloured by its place: red = 20 x column, green = 20 x
  // row from the top, blue full.
  Load(R"xml(<Content>
      <Bitmap Name="Grid" WidthCode="3" HeightCode="3">
        <Producers>
          <BitmapExpression>
            <Expression>
              Pixel.R = (X * 8 - frac(X * 8)) * 20 / 255;
              Pixel.G = ((1 - Y) * 8 - frac((1 - Y) * 8)) * 20 / 255;
              Pixel.B = 1; Pixel.A = 1;
            </Expression>
          </BitmapExpression>
        </Producers>
      </Bitmap>
      <Font Name="GridFont" Bitmap="Grid" FirstChar="32" CharPixelWidth="16" CharPixelHeight="16"/>
      <Material Name="Plain" Lighting="false" Font="GridFont"/>
    </Content>
    <OnRender>
      <UseMaterial Material="Plain"/>
      <RenderText Text=")" X="-0.5" Scale="6"/>
      <RenderText Text="a" X="0.5" Scale="6"/>
    </OnRender>)xml");
  Frame();
  // Code 41 is row 2, column 1; code 97 ('a') is index 65: row 9, column 1, past the eight rows.
  TRgba left = AtScreen(-0.5f, 0);
  EXPECT_TRUE(Near(left, 20, 20, 255, 4)) << left;
  TRgba right = AtScreen(0.5f, 0);
  EXPECT_NEAR(right.R, 20, 4) << right;
}

}  // namespace
