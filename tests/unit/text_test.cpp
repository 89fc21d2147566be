// Text without a display: the number text, the composed text, the layout of characters and
// lines, the glyph size choice and the cells of a glyph grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "bitmaps/bitmap.h"
#include "core/integer_text.h"
#include "core/reader.h"
#include "platform/freetype_font.h"
#include "app/startup.h"
#include "render/text.h"

namespace {

TEST(BuiltInFont, GlyphsFillACellOfTheirSize) {
  for (int32_t size : {16, 32, 64}) {
    std::vector<TGlyphImage> glyphs = RasterizeFontGlyphs(size, 33, 127);
    ASSERT_EQ(glyphs.size(), 94u);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const TGlyphImage& g = glyphs[i];
      // Monospace: every advance is the cell's width, and every glyph has ink inside it.
      EXPECT_NEAR(g.Advance, size - 2, 1) << size << " code " << 33 + i;
      ASSERT_GT(g.Width, 0) << size << " code " << 33 + i;
      EXPECT_LE(g.Width, size) << size << " code " << 33 + i;
      EXPECT_LE(g.Height, size) << size << " code " << 33 + i;
      EXPECT_EQ(g.Bits.size(), size_t((g.Width + 7) / 8 * g.Height));
    }
    // 'A' stands on the baseline and '_' hangs below it.
    EXPECT_EQ(glyphs['A' - 33].OriginY, 0) << size;
    EXPECT_GT(glyphs['_' - 33].OriginY, 0) << size;
  }
  EXPECT_TRUE(RasterizeFontGlyphs(64, 40, 40).empty());
}

TEST(BuiltInFont, AMissingFontFileIsNamed) {
  EXPECT_EXIT(RasterizeFontFile("/nonexistent/Mono-Bold.ttf", 16, 33, 127), ::testing::ExitedWithCode(1),
              "ORVA Error: The built-in font /nonexistent/Mono-Bold.ttf is missing");
}

class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void TearDown() override {
    for (TNuComponent* c : Made) c->Destroy();
  }

  // Compiles a component from its text form and loads it with the engine's reader.
  template <typename T>
  T* Load(const std::string& xml) {
    TCompileOptions options;
    TCompileResult result = CompileProject(xml, options);
    EXPECT_TRUE(result.Ok()) << (result.Errors.empty() ? "" : result.Errors[0].Message);
    TNuInputStream stream(result.Image.data(), static_cast<int32_t>(result.Image.size()), false);
    TNuComponent* root = ReadProject(&stream, nullptr, "test image");
    Made.push_back(root);
    return static_cast<T*>(root);
  }
  template <typename T>
  T* Make() {
    T* c = static_cast<T*>(CreateComponent(&T::Class, nullptr));
    Made.push_back(c);
    return c;
  }

  struct TPlaced {
    char Code;
    float X, Y, Index;
  };
  // Lays `text` out and answers where each drawn character went.
  static std::vector<TPlaced> Places(TRenderText* t, const char* text, float narrowing) {
    std::vector<TPlaced> placed;
    t->LayOut(
        text, narrowing,
        [](TRenderText* r, uint8_t code, void* context) {
          static_cast<std::vector<TPlaced>*>(context)->push_back({char(code), r->CharX, r->CharY, r->CharIndex});
        },
        &placed);
    return placed;
  }

  std::vector<TNuComponent*> Made;
};

TEST_F(Text, ValueFollowsTheTextAfterTheMultiplier) {
  auto* source = Make<TRenderText>();
  source->X = 12.7f;
  auto* t = Make<TRenderText>();
  char buffer[256];
  EXPECT_EQ(t->ComposeText(buffer), nullptr);  // no text, no value: nothing to draw
  t->ValueRef = {source, FindPropertyByName(GetProperties(source), "X"), 0};
  t->ValueMultiplier = 10;
  EXPECT_STREQ(t->ComposeText(buffer), "127");
  t->Text = "SCORE ";
  EXPECT_STREQ(t->ComposeText(buffer), "SCORE 127");
  source->X = -0.5f;
  t->ValueMultiplier = 1;
  EXPECT_STREQ(t->ComposeText(buffer), "SCORE -0");

  // With a value the whole text keeps to 255 characters, the number cut first.
  std::string longText(300, 'x');
  t->Text = longText.c_str();
  EXPECT_EQ(std::string(t->ComposeText(buffer)), std::string(255, 'x'));
  std::string nearlyFull(252, 'x');
  t->Text = nearlyFull.c_str();
  source->X = 12345;
  EXPECT_EQ(std::string(t->ComposeText(buffer)), nearlyFull + "123");
  // Without a value the text is used as it is, whatever its length.
  t->ValueRef = {};
  EXPECT_EQ(t->ComposeText(buffer), t->Text);
}

TEST_F(Text, CentredCharactersAndLinesFollowTheFirstLine) {
  auto* t = Make<TRenderText>();
  // Two characters centred: step 0.82 with the default font's narrowing, so +-0.41.
  auto ab = Places(t, "AB", 0.18f);
  ASSERT_EQ(ab.size(), 2u);
  EXPECT_FLOAT_EQ(ab[0].X, -0.41f);
  EXPECT_FLOAT_EQ(ab[1].X, 0.41f);
  EXPECT_EQ(t->CharScale, 1.0f);

  // A second line starts where the first did, one line lower; the break is not counted.
  auto lines = Places(t, "AB\r\nC", 0.18f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].Code, 'C');
  EXPECT_FLOAT_EQ(lines[2].X, lines[0].X);
  EXPECT_EQ(lines[2].Y, -1.0f);
  EXPECT_EQ(lines[2].Index, 2.0f);

  // A longer second line is still placed by the first line's length.
  auto longer = Places(t, "A\r\nBCD", 0.0f);
  ASSERT_EQ(longer.size(), 4u);
  EXPECT_FLOAT_EQ(longer[1].X, 0.0f);
  EXPECT_FLOAT_EQ(longer[3].X, 2.0f);

  // Left alignment starts half a step right of X.
  t->Alignment = 1;
  auto left = Places(t, "AB", 0.0f);
  EXPECT_FLOAT_EQ(left[0].X, 0.5f);
  EXPECT_FLOAT_EQ(left[1].X, 1.5f);
}

TEST_F(Text, LineBreaksAtTheEndNeverReadPastTheText) {
  auto* t = Make<TRenderText>();
  t->Alignment = 1;
  const struct {
    const char* Text;
    size_t Drawn;
    float LastY;
  } cases[] = {
      {"A\r", 1, -1},  // a break with nothing after it
      {"A\r\n", 1, -1},
      {"A\r\n\r\nB", 2, -2},  // consecutive breaks
      {"\r\nB", 1, -1},       // an empty first line
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    auto placed = Places(t, c.Text, 0.0f);
    EXPECT_EQ(placed.size(), c.Drawn) << c.Text;
    EXPECT_EQ(t->CharY, c.LastY) << c.Text;
  }
}

TEST_F(Text, CharExpressionMovesCharactersAndItsChangesCarryOver) {
  auto* t = Load<TRenderText>(R"(<RenderText Alignment="1">
      <CharExpression>CharX += CharIndex; CharRotate = 0.5; CharScale = 2;</CharExpression>
    </RenderText>)");
  auto placed = Places(t, "ABC", 0.0f);
  ASSERT_EQ(placed.size(), 3u);
  // 0.5, then 1.5 + 1, then 3.5 + 2 (+1 carried from before).
  EXPECT_FLOAT_EQ(placed[0].X, 0.5f);
  EXPECT_FLOAT_EQ(placed[1].X, 2.5f);
  EXPECT_FLOAT_EQ(placed[2].X, 5.5f);
  EXPECT_EQ(t->CharRotate, 0.5f);
  // Every run starts from scale 1 again.
  t->CharScale = 7;
  Places(t, "", 0.0f);
  EXPECT_EQ(t->CharScale, 1.0f);
}

TEST_F(Text, PixelSizeChoosesTheGlyphSet) {
  const struct {
    int32_t ScreenWidth;
    float Scale;
    int32_t Size, Set;
  } cases[] = {
      {800, 1.0f, 40, 2}, {800, 0.4f, 16, 0}, {640, 1.0f, 32, 1}, {660, 1.0f, 33, 2},
      {650, 1.0f, 32, 1},  // 32.5 rounds half to even
      {700, 1.0f, 35, 2},  // 35 exactly
      {800, 0.0f, 0, 0},   {800, -3.0f, -120, 0}, {800, 1e30f, 1000000, 2},
  };
  for (const auto& c : cases) {
    int32_t size = TextPixelSize(c.ScreenWidth, c.Scale);
    EXPECT_EQ(size, c.Size) << c.ScreenWidth << " x " << c.Scale;
    EXPECT_EQ(GlyphSetFor(size), c.Set) << c.ScreenWidth << " x " << c.Scale;
  }
  EXPECT_EQ(GlyphSetFor(TextPixelSize(800, std::numeric_limits<float>::quiet_NaN())), 0);
}

TEST_F(Text, GridCellsRunLeftToRightThenDown) {
  auto* bitmap = Make<TNuBitmap>();
  bitmap->WidthCode = bitmap->HeightCode = 3;  // 128 x 128
  auto* font = Make<TFont>();
  font->Bitmap = bitmap;
  font->CharPixelWidth = font->CharPixelHeight = 16;
  font->FirstChar = 32;
  PrepareFont(font);  // a grid needs no GL: only its metrics are computed
  EXPECT_EQ(font->CharsPerRow, 8);
  EXPECT_EQ(font->CharU, 0.125f);
  EXPECT_EQ(font->CellV, 0.125f);
  EXPECT_EQ(font->TopV, 1.0f);
  int32_t row = 0, column = 0;
  ASSERT_TRUE(GlyphCell(font, 41, &row, &column));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  ASSERT_TRUE(GlyphCell(font, 32, &row, &column));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 0);
  EXPECT_FALSE(GlyphCell(font, 31, &row, &column));
  // The metrics stay as first computed.
  font->CharPixelWidth = 32;
  PrepareFont(font);
  EXPECT_EQ(font->CharsPerRow, 8);
}

TEST_F(Text, GridWithoutAColumnIsRefused) {
  const struct {
    int32_t Width, Border;
  } cases[] = {{0, 0}, {100, 29}, {-4, 2}, {2147483647, 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          auto* bitmap = Make<TNuBitmap>();
          bitmap->WidthCode = bitmap->HeightCode = 3;
          auto* font = Make<TFont>();
          font->Bitmap = bitmap;
          font->CharPixelWidth = c.Width;
          font->BorderPixels = c.Border;
          PrepareFont(font);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "ORVA Error: A font's glyph cell .* must be 1 to 128")
        << c.Width << " + " << c.Border;
  }
}

}  // namespace
