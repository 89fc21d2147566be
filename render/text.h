// Fonts and text: a font is a glyph grid in a project bitmap or, without one, built-in glyphs
// rendered from the engine's font at three sizes; text draws one textured quad per character.
#pragma once
#include <cstdint>

#include "core/component.h"
#include "render/renderer.h"

class TNuBitmap;

class TFont : public TNuComponent {
  ORVA_COMPONENT_DECL(TFont)
  uint8_t Initialized = 0;  // grid metrics have been prepared
  // Built-in glyph bitmaps for 16, 32 and 64 pixels, each 95 bitmaps for the codes 33 to 127,
  // made on first use.
  TNuComponentList* GlyphSets[3] = {};
  // Grid metrics in texture units.
  float CharU = 0, CharV = 0;  // glyph size
  float CellU = 0, CellV = 0;  // cell pitch
  float TopV = 0;
  int32_t CharsPerRow = 0;
  TNuBitmap* Bitmap = nullptr;  // glyph grid; none selects the built-in glyphs
  int32_t CharPixelWidth = 0;
  int32_t CharPixelHeight = 0;
  int32_t FirstChar = 0;
  int32_t BorderPixels = 0;
  ~TFont() override;
  void DescribeProperties(TNuPropertyList* list) override;
};

class TRenderText : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderText)
  const char* Text = nullptr;  // 13 starts a new line and is followed by one skipped byte
  TPropertyRef ValueRef{};     // when set, a number appended to the text
  float X = 0, Y = 0;
  float Scale = 0;        // at 1, twenty characters span the screen width
  uint8_t Alignment = 0;  // 0 centres the first line on X; anything else starts it at X
  TNuComponentList* CharExpression = nullptr;  // run before each character is drawn
  float ValueMultiplier = 0;
  uint8_t ModelSpace = 0;  // false: screen space; true: the current model-view and projection
  // In and out for CharExpression.
  float CharX = 0, CharY = 0, CharIndex = 0, CharRotate = 0, CharScale = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;

  // The text to show: Text, followed by the referenced value when ValueRef names a component
  // (then at most 255 characters, in `buffer`). None when there is neither.
  const char* ComposeText(char (&buffer)[256]) const;
  // Lays the text out with the given narrowing: sets the Char properties, runs CharExpression
  // before each character and then calls `place` with the character's code, which reads where
  // and how to draw it from CharX, CharY, CharRotate and CharScale.
  using TPlaceChar = void (*)(TRenderText* text, uint8_t code, void* context);
  void LayOut(const char* text, float narrowing, TPlaceChar place, void* context);
};

// Prepares a font on its first use: the grid metrics of a font with a bitmap. A grid whose cell
// is wider than its bitmap, or of no width, is a fatal error.
void PrepareFont(TFont* font);
// The built-in glyph set 0, 1 or 2 (16, 32 or 64 pixels) of a font without a bitmap: 95 bitmaps
// for the codes 33 to 127, drawn on the first call for that set. None for another set number.
TNuComponentList* BuiltInGlyphSet(TFont* font, int32_t set);
// Draws one character as a 1 x 1 quad centred on the current origin; codes the font has no
// glyph for draw nothing.
void DrawGlyph(TFont* font, uint8_t code, int32_t pixelSize);
// The built-in glyph set (0, 1 or 2, for 16, 32 or 64 pixels) that serves a pixel size.
int32_t GlyphSetFor(int32_t pixelSize);
// The glyph pixel size of screen-space text: ScreenWidth / 20 x scale, rounded half to even.
int32_t TextPixelSize(int32_t screenWidth, float scale);
// The grid cell of a code in a prepared grid font: row from 1 at the top, column from 0. False
// when the code lies before the first cell.
bool GlyphCell(const TFont* font, uint8_t code, int32_t* row, int32_t* column);
// Display lists of the glyphs first .. last - 1 of the engine's font at pixelSize: each draws
// its glyph with glBitmap at the raster position and moves that by the glyph's advance.
// Returns the first of last - first lists (0 when the range is empty).
uint32_t MakeFontLists(int32_t pixelSize, int32_t first, int32_t last);
