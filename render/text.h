// Fonts and text: a font is a glyph grid in a project bitmap or, without one, built-in glyphs
// rendered from the system font at three sizes; text draws one textured quad per character.
#pragma once
#include "core/component.h"
#include "render/renderer.h"

class TNuBitmap;

class TFont : public TNuComponent {
  ORVA_COMPONENT_DECL(TFont)
  uint8_t Initialized = 0;  // glyphs or grid metrics have been prepared
  // Built-in glyph bitmaps for 16, 32 and 64 pixels, each 95 bitmaps for the codes 33 to 127.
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
  void Run() override {}
};
