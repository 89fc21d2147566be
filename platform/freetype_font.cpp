/*
 * Turns a TrueType file into 1-bit glyph images through FreeType, whose functions are bound into
 * the FT table at first use instead of being linked. RasterizeFontFile returns an empty list for
 * an empty range or a bad size before FreeType is touched. Otherwise it starts a library and a
 * face, both owned by TFaceHolder, scales the face so that its glyphs fill the cell, and renders
 * each code in mono. ImageOf copies each rendered bitmap into glBitmap's bottom-up layout. A
 * failure to load, start or size FreeType ends in a fatal error, while a code the font lacks gives
 * an empty glyph.
 */
#include "platform/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "platform/library_calls.h"
#include "platform/system.h"

namespace {

// FreeType is loaded when glyphs are first made, not linked, like the X library of the box.
#define ORVA_FREETYPE_CALLS(F) \
  F(FT_Init_FreeType) F(FT_Done_FreeType) F(FT_New_Face) F(FT_Done_Face) F(FT_Set_Pixel_Sizes) F(FT_Load_Char)

struct TFreeTypeCalls {
  ORVA_FREETYPE_CALLS(ORVA_LIBRARY_POINTER)
};
// BindLibraryCalls returns at once when the table's first pointer is already set, so LoadFreeType
// can run on every call and only the first one opens the library.
TFreeTypeCalls FT;

void LoadFreeType() {
  if (!BindLibraryCalls("libfreetype.so.6", ORVA_FREETYPE_CALLS(ORVA_LIBRARY_NAME), &FT, sizeof FT / sizeof(void*)))
    FatalErrorF("FreeType could not be loaded for the built-in font (Debian package libfreetype6): %s",
                LibraryCallsError());
}

// Frees what FreeType handed out, whichever way the function leaves.
struct TFaceHolder {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  // The face is released before the library that made it.
  ~TFaceHolder() {
    if (Face) FT.FT_Done_Face(Face);
    if (Library) FT.FT_Done_FreeType(Library);
  }
};

TGlyphImage ImageOf(const FT_GlyphSlot slot) {
  TGlyphImage image;
  // FreeType gives the advance in 26.6 fixed point, so 640 becomes 10 pixels.
  image.Advance = float(slot->advance.x) / 64.0f;
  const FT_Bitmap& bitmap = slot->bitmap;
  // A glyph without ink, or one not rendered in mono, keeps a zero size and only its advance.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0) return image;
  image.Width = int32_t(bitmap.width);
  image.Height = int32_t(bitmap.rows);
  // bitmap_left is the distance from the pen to the image's left edge, so it is negated.
  // bitmap_top counts rows above the baseline: for a height of 12 and a top of 10, the pen sits 2
  // rows up from the bottom.
  image.OriginX = float(-slot->bitmap_left);
  image.OriginY = float(image.Height - slot->bitmap_top);
  size_t rowBytes = (size_t(image.Width) + 7) / 8;
  image.Bits.resize(rowBytes * size_t(image.Height));
  // FreeType stores rows top first (for a positive pitch) with the same bit order glBitmap reads.
  for (int32_t row = 0; row < image.Height; ++row) {
    // A negative pitch means the rows are stored bottom first, so the source row index is flipped.
    const uint8_t* source = bitmap.pitch >= 0 ? bitmap.buffer + size_t(row) * size_t(bitmap.pitch)
                                              : bitmap.buffer + size_t(image.Height - 1 - row) * size_t(-bitmap.pitch);
    // The target row is flipped so that the first row in Bits is the bottom one.
    uint8_t* target = &image.Bits[size_t(image.Height - 1 - row) * rowBytes];
    for (size_t b = 0; b < rowBytes; ++b) target[b] = source[b];
  }
  return image;
}

}  // namespace

std::vector<TGlyphImage> RasterizeFontGlyphs(int32_t pixelSize, int32_t first, int32_t last) {
  return RasterizeFontFile(BuiltInFontPath, pixelSize, first, last);
}

std::vector<TGlyphImage> RasterizeFontFile(const char* path, int32_t pixelSize, int32_t first, int32_t last) {
  std::vector<TGlyphImage> glyphs;
  if (last <= first || pixelSize < 3 || pixelSize > 1024) return glyphs;
  LoadFreeType();
  TFaceHolder holder;
  if (FT.FT_Init_FreeType(&holder.Library) != 0) FatalError("FreeType could not be started for the built-in font");
  if (FT.FT_New_Face(holder.Library, path, 0, &holder.Face) != 0)
    FatalErrorF("The built-in font %s is missing or unreadable (Debian package fonts-dejavu-core)", path);
  FT_Face face = holder.Face;
  // The cell: pixelSize - 2 from ascender to descender, and as wide, so glyphs fill a square.
  int32_t cell = pixelSize - 2;
  // 2048 is used when the face reports no units per EM.
  double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  double tall = double(face->ascender) - double(face->descender);
  double wide = face->max_advance_width > 0 ? face->max_advance_width : units * 0.6;
  if (tall <= 0) tall = units;
  // For a cell of 14, 2048 units and a widest advance of 1024, emWidth is 28. A height of 2560
  // units gives 14 * 2048 / 2560 = 11.2, which rounds to 11.
  auto emWidth = FT_UInt(std::lround(cell * units / wide));
  auto emHeight = FT_UInt(std::lround(cell * units / tall));
  // Each size is kept at least 1, so a zero never reaches FT_Set_Pixel_Sizes.
  if (FT.FT_Set_Pixel_Sizes(face, emWidth > 0 ? emWidth : 1, emHeight > 0 ? emHeight : 1) != 0)
    FatalErrorF("The built-in font %s has no size of %d pixels", path, pixelSize);
  // The glyph at index i is code first + i, so one entry is kept for every code, including a
  // failed one.
  glyphs.reserve(size_t(last - first));
  for (int32_t code = first; code < last; ++code) {
    if (FT.FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
      glyphs.emplace_back();  // a code the font lacks draws nothing
      continue;
    }
    glyphs.push_back(ImageOf(face->glyph));
  }
  return glyphs;
}
