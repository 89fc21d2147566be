// Fonts and text.
//
// Sections: property tables; font lists and preparation; glyphs; text layout and drawing.
#include "render/text.h"

#include <cmath>
#include <cstring>

#include "bitmaps/bitmap.h"
#include "core/integer_text.h"
#include "expr/expression.h"
#include "math/scalar.h"
#include "platform/font.h"
#include "platform/system.h"
#include "platform/window.h"
#include "gl/gl.h"
#include "core/world.h"

ORVA_COMPONENT_DEF(TFont, TNuComponent)
ORVA_COMPONENT_DEF(TRenderText, TRenderCommand)

// ---- property tables

TFont::~TFont() {
  // Each glyph set is deleted and its slot cleared; empty slots are null.
  for (TNuComponentList*& set : GlyphSets) {
    delete set;  // destroys the glyph bitmaps in it
    set = nullptr;
  }
}


namespace {
// Alignment 0 centres the first line on X, and 1 starts the text at X.
const TCodeName AlignmentCodes[] = {{"AlignCenter", 0}, {"AlignLeft", 1}};
}  // namespace

void TFont::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Bitmap, PropComponentRef, "Bitmap")->SetRefClass(&TNuBitmap::Class);
  AddProperty(list, this, &FirstChar, PropInteger, "FirstChar");
  AddProperty(list, this, &CharPixelWidth, PropInteger, "CharPixelWidth");
  AddProperty(list, this, &CharPixelHeight, PropInteger, "CharPixelHeight");
  AddProperty(list, this, &BorderPixels, PropInteger, "BorderPixels");
}

void TRenderText::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Text, PropString, "Text");
  AddProperty(list, this, &ValueRef, PropPropertyRef, "ValueRef");
  AddProperty(list, this, &X, PropFloat, "X");
  AddProperty(list, this, &Y, PropFloat, "Y");
  // Scale sets both the text's size in GL units and, in screen space, the glyph set it draws from.
  AddProperty(list, this, &Scale, PropFloat, "Scale")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &Alignment, PropByte, "Alignment")->SetCodes(AlignmentCodes);
  AddProperty(list, this, &CharExpression, PropExpression, "CharExpression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &ValueMultiplier, PropFloat, "ValueMultiplier")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &ModelSpace, PropBoolean, "ModelSpace");
  // The Char properties are not stored because they only carry state between LayOut and
  // CharExpression.
  AddProperty(list, this, &CharX, PropFloat, "CharX")->SetNotStored();
  AddProperty(list, this, &CharY, PropFloat, "CharY")->SetNotStored();
  AddProperty(list, this, &CharIndex, PropFloat, "CharIndex")->SetNotStored();
  AddProperty(list, this, &CharRotate, PropFloat, "CharRotate")->SetNotStored();
  AddProperty(list, this, &CharScale, PropFloat, "CharScale")->SetNotStored();
}

// ---- font lists and preparation

namespace {

constexpr int32_t FirstGlyph = 33;            // '!'
constexpr int32_t GlyphsPerSet = 95;          // codes 33 to 127
// Lists cover the 94 codes from 33 to 126, while each set holds 95 bitmaps, so the last bitmap in
// a set stays blank.
constexpr int32_t GlyphListEnd = 127;         // lists are made for 33 to 126; 127 stays blank
// These sizes are indexed by the result of GlyphSetFor.
constexpr int32_t GlyphSetSizes[3] = {16, 32, 64};

// Draws one glyph list into a glyph bitmap, centred on its advance, baseline 0.15 of the size
// above the bottom edge.
void RenderGlyph(TNuBitmap* bitmap, int32_t size, uint32_t list, bool hasList) {
  BeginRenderTo(bitmap);
  // Only the glyph's square is cleared, and the caller's texturing, blending and tests would
  // otherwise colour or drop the glyph's pixels; the bracket restores all of this.
  const GLenum off[] = {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_BLEND,
                        GL_ALPHA_TEST, GL_DEPTH_TEST,    GL_FOG,           GL_STENCIL_TEST};
  for (GLenum cap : off) gl.Disable(cap);
  // The scissor limits the clears to the glyph's size × size square in the target.
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(0, 0, size, size);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Color3f(1, 1, 1);
  if (hasList) {
    // The first call only measures: the raster position it leaves gives how far the glyph's
    // advance moved the raster, which is divided by size for the starting offset of the real draw.
    gl.RasterPos2f(-1, 0);
    gl.CallList(list);
    float raster[4] = {0, 0, 0, 0};
    gl.GetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    float advance = raster[0] / float(size);
    // The clamp keeps the raster position inside the view, since GL drops bitmaps drawn from an
    // invalid raster position. The value −0.7 puts the baseline (−0.7 + 1) / 2 = 0.15 of the size
    // above the bottom edge.
    gl.RasterPos2f(ClampF(-advance, -1, 1), -0.7f);
    // This clear removes the measuring draw before the glyph is drawn again in place.
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.CallList(list);
  }
  EndRenderTo(bitmap);
}

void PrepareGlyphSet(TFont* font, int32_t s) {
  int32_t size = GlyphSetSizes[s];
  int32_t listCount = GlyphListEnd - FirstGlyph;
  // A base of 0 means no lists were made; each bitmap is then still created and cleared, but left
  // blank.
  uint32_t base = MakeFontLists(size, FirstGlyph, GlyphListEnd);
  auto* set = new TNuComponentList();
  font->GlyphSets[s] = set;
  for (int32_t i = 0; i < GlyphsPerSet; ++i) {
    auto* bitmap = static_cast<TNuBitmap*>(CreateComponent(&TNuBitmap::Class, set));
    bitmap->WidthCode = uint8_t(s);
    bitmap->HeightCode = uint8_t(s);
    // Code 127 has no list of its own: the name after the last one may belong to someone else.
    RenderGlyph(bitmap, size, base + uint32_t(i), base != 0 && i < listCount);
  }
  // Exactly the lists made; one more could delete a list that is not ours.
  if (base != 0) gl.DeleteLists(base, listCount);
}

void PrepareGrid(TFont* font) {
  int32_t w = BitmapWidth(font->Bitmap);
  int32_t h = BitmapHeight(font->Bitmap);
  // The sum is formed in 64 bits so that large CharPixelWidth and BorderPixels values cannot
  // overflow before the check.
  int64_t pitch = int64_t(font->CharPixelWidth) + font->BorderPixels;
  if (pitch < 1 || pitch > w)
    FatalErrorF("A font's glyph cell is %lld pixels wide (CharPixelWidth %d + BorderPixels %d); on its bitmap of "
                "%d pixels it must be 1 to %d",
                static_cast<long long>(pitch), font->CharPixelWidth, font->BorderPixels, w, w);
  // For example, a 256-pixel-wide bitmap with CharPixelWidth 14 and BorderPixels 2 gives a pitch
  // of 16, 16 cells per row, CharU 0.0547 and CellU 0.0625.
  font->CharsPerRow = w / int32_t(pitch);
  font->CharU = float(font->CharPixelWidth) / float(w);
  font->CharV = float(font->CharPixelHeight) / float(h);
  font->CellU = float(pitch) / float(w);
  font->CellV = float(int64_t(font->CharPixelHeight) + font->BorderPixels) / float(h);
  // TopV is one border above the top edge. DrawGlyph subtracts row × CellV from it, so row 1 spans
  // V from 1 − CharPixelHeight/h up to 1.
  font->TopV = float(font->BorderPixels) / float(h) + 1.0f;
}

}  // namespace

uint32_t MakeFontLists(int32_t pixelSize, int32_t first, int32_t last) {
  // An empty or reversed range, or GenLists returning 0, yields 0, which callers treat as no
  // lists.
  if (last <= first) return 0;
  std::vector<TGlyphImage> glyphs = RasterizeFontGlyphs(pixelSize, first, last);
  int32_t count = last - first;
  uint32_t base = gl.GenLists(count);
  if (base == 0) return 0;
  GLint alignment = 4;
  // The caller's unpack alignment is saved and restored afterwards, so only these Bitmap calls see
  // 1.
  gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are packed to whole bytes
  for (int32_t i = 0; i < count; ++i) {
    gl.NewList(base + uint32_t(i), GL_COMPILE);
    // When the rasteriser returns fewer glyphs than the range, the extra lists are left empty and
    // draw nothing.
    if (size_t(i) < glyphs.size()) {
      const TGlyphImage& g = glyphs[size_t(i)];
      gl.Bitmap(g.Width, g.Height, g.OriginX, g.OriginY, g.Advance, 0, g.Bits.empty() ? nullptr : g.Bits.data());
    }
    gl.EndList();
  }
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return base;
}

void PrepareFont(TFont* font) {
  // Preparation happens once per font, and only bitmap fonts need a cell grid.
  if (font->Initialized) return;
  // The built-in glyph sets are made when first drawn from (BuiltInGlyphSet): a game's text
  // seldom needs more than one of the three sizes, and each costs 95 draws into bitmaps at start.
  if (font->Bitmap) PrepareGrid(font);
  font->Initialized = 1;
}

TNuComponentList* BuiltInGlyphSet(TFont* font, int32_t set) {
  // Set numbers outside 0 to 2 return null, which DrawGlyph treats as nothing to draw.
  if (set < 0 || set > 2) return nullptr;
  if (!font->GlyphSets[set]) PrepareGlyphSet(font, set);
  return font->GlyphSets[set];
}

// ---- glyphs

int32_t GlyphSetFor(int32_t pixelSize) { return pixelSize <= 16 ? 0 : pixelSize <= 32 ? 1 : 2; }

// For example, a width of 640 at scale 1 gives 32 pixels, which selects set 1. A NaN size gives 0,
// which selects set 0.
int32_t TextPixelSize(int32_t screenWidth, float scale) {
  float size = float(screenWidth) / 20.0f * scale;
  // Only the set choice depends on it, so sizes beyond any set are simply large.
  if (!(size > -1e6f)) return 0;
  if (size > 1e6f) return 1000000;
  return int32_t(std::nearbyint(size));
}

bool GlyphCell(const TFont* font, uint8_t code, int32_t* row, int32_t* column) {
  // Rows count from 1 and columns from 0. For example, with FirstChar 32 and 16 cells per row, 'A'
  // (65) has index 33 and lands at row 3, column 1; codes below FirstChar draw nothing.
  int64_t index = int64_t(code) - font->FirstChar;
  if (index < 0 || font->CharsPerRow <= 0) return false;
  *row = int32_t(index / font->CharsPerRow + 1);
  *column = int32_t(index % font->CharsPerRow);
  return true;
}

void DrawGlyph(TFont* font, uint8_t code, int32_t pixelSize) {
  if (!font->Bitmap) {
    TNuComponentList* set = BuiltInGlyphSet(font, GlyphSetFor(pixelSize));
    int32_t index = int32_t(code) - FirstGlyph;
    // Codes below 33, or past the set's last bitmap, draw nothing.
    if (!set || index < 0 || index >= set->Count) return;
    UseBitmap(static_cast<TNuBitmap*>(set->At(index)));
    DrawUnitQuad(0, 0);
    return;
  }
  int32_t row = 0, column = 0;
  if (!GlyphCell(font, code, &row, &column)) return;
  // The texture matrix shrinks the quad's 0 to 1 coordinates onto a single cell and is popped
  // afterwards, so later draws see the whole bitmap again.
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Translatef(float(column) * font->CellU, font->TopV - float(row) * font->CellV, 0);
  gl.Scalef(font->CharU, font->CharV, 1);
  gl.MatrixMode(GL_MODELVIEW);
  UseBitmap(font->Bitmap);
  DrawUnitQuad(0, 0);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
}

// ---- text layout and drawing

const char* TRenderText::ComposeText(char (&buffer)[256]) const {
  // Without ValueRef, Text is used as it is and may be null, in which case Run draws nothing. With
  // ValueRef, the value times ValueMultiplier is appended as text, and the result is cut to 255
  // bytes.
  if (!ValueRef.Component) return Text;
  float value = *ResolvePropertyRef(ValueRef) * ValueMultiplier;
  char number[IntegerTextSize];
  const size_t numberLength = static_cast<size_t>(IntegerText(value, number));
  size_t used = 0;
  if (Text) {
    used = std::strlen(Text);
    if (used > sizeof buffer - 1) used = sizeof buffer - 1;
    std::memcpy(buffer, Text, used);
  }
  size_t digits = numberLength;
  if (digits > sizeof buffer - 1 - used) digits = sizeof buffer - 1 - used;
  std::memcpy(buffer + used, number, digits);
  buffer[used + digits] = 0;
  return buffer;
}

void TRenderText::LayOut(const char* text, float narrowing, TPlaceChar place, void* context) {
  float step = 1.0f - narrowing;
  int32_t n = 0;
  while (text[n] != 0 && text[n] != 13) ++n;
  // For example, 5 characters with narrowing 0 give step 1 and x0 = 0.5 − 2.5 = −2, placing the
  // characters at −2 through 2, centred on 0.
  float x0 = Alignment == 0 ? step / 2.0f - float(n) * step / 2.0f : step / 2.0f;
  CharX = x0;
  CharY = 0;
  CharIndex = 0;
  CharRotate = 0;
  CharScale = 1;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p != 0) {
    bool ended = false;
    // Each 13 byte moves down one line and also skips the byte after it, as in a CR LF pair.
    while (*p == 13) {
      CharX = x0;
      CharY = CharY - 1.0f;
      // The byte after the break is skipped, but never the terminator.
      if (p[1] == 0 || p[2] == 0) {
        ended = true;
        break;
      }
      p += 2;
    }
    if (ended) break;
    // The expression sees this character's CharX, CharY and CharIndex and may change them. Changes
    // to CharRotate and CharScale carry over to later characters, because nothing resets them per
    // character.
    RunExpression(CharExpression);
    place(this, *p, context);
    CharX = CharX + step;
    CharIndex = CharIndex + 1.0f;
    ++p;
  }
}

namespace {

struct TDrawContext {
  TFont* Font;
  int32_t PixelSize;
};

void DrawPlacedChar(TRenderText* text, uint8_t code, void* context) {
  auto* draw = static_cast<TDrawContext*>(context);
  gl.PushMatrix();
  gl.Translatef(text->CharX, text->CharY, 0);
  gl.Scalef(text->CharScale, text->CharScale, 1);
  // CharRotate is in radians; GL's Rotatef takes degrees.
  gl.Rotatef(text->CharRotate * 180.0f / 3.14159265f, 0, 0, 1);
  DrawGlyph(draw->Font, code, draw->PixelSize);
  gl.PopMatrix();
}

}  // namespace

void TRenderText::Run() {
  TFont* font = nullptr;
  float narrowing = 0.0f;
  // A material font is drawn unnarrowed, while the default font is laid out with a step of 0.82
  // per character.
  if (CurrentMaterial && CurrentMaterial->Font) {
    font = CurrentMaterial->Font;
  } else {
    font = World.DefaultFont;
    narrowing = 0.18f;
  }
  if (!font) return;
  PrepareFont(font);
  char buffer[256];
  const char* text = ComposeText(buffer);
  if (!text) return;

  if (!ModelSpace) {
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    // Screen-space text uses a projection from −1 to 1 on both axes, whatever the size of the
    // window.
    gl.Ortho(-1, 1, -1, 1, 1, -1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
  } else {
    gl.PushMatrix();
  }
  gl.Enable(GL_TEXTURE_2D);
  // The advance per character is step × k = Scale / 10 for either narrowing. At Scale 1, that
  // makes 20 characters across the 2-unit-wide screen.
  float k = 2.0f * Scale / (20.0f - 20.0f * narrowing);
  gl.Translatef(X, Y, 0);
  gl.Scalef(k, k, 1);
  // Each screen character spans ScreenWidth / 20 × Scale pixels, which is the size TextPixelSize
  // uses to pick a glyph set. Model-space text always uses the 16-pixel set.
  TDrawContext draw = {font, ModelSpace ? 16 : TextPixelSize(ScreenWidth, Scale)};
  LayOut(text, narrowing, DrawPlacedChar, &draw);
  gl.Disable(GL_TEXTURE_2D);
  if (!ModelSpace) {
    gl.PopMatrix();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
  } else {
    gl.PopMatrix();
  }
}
