// The built-in glyphs' source: a bold monospace font's glyphs as 1-bit images, ready for
// glBitmap (rasterized by FreeType on the desktop, at build time for the page). The renderer
// turns them into display lists; nothing here calls GL.
#pragma once
#include <cstdint>
#include <vector>

// One glyph in the layout glBitmap takes.
struct TGlyphImage {
  int32_t Width = 0, Height = 0;   // pixels; 0 for a glyph without ink
  float OriginX = 0, OriginY = 0;  // the pen's place, from the image's lower-left corner
  float Advance = 0;               // pixels the pen moves right after the glyph
  // Height rows, bottom row first, each (Width + 7) / 8 bytes; the leftmost pixel is the
  // highest bit of a byte, 1 is ink.
  std::vector<uint8_t> Bits;
};

// The codes first .. last - 1 of the font, in a character cell of pixelSize: pixelSize - 2
// pixels from the top of the tallest glyph to the bottom of the lowest, and an advance of
// pixelSize - 2 pixels. A missing or unreadable font ends through FatalError naming it.
// An empty range, or a pixel size below 3 or above 1024, gives no glyphs.
std::vector<TGlyphImage> RasterizeFontGlyphs(int32_t pixelSize, int32_t first, int32_t last);
