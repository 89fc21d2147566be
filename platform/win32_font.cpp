// The built-in glyphs on Windows: a bold monospace system font (Courier New, which every Windows
// has) drawn by GDI as 1-bit images.
#include <windows.h>

#include "platform/font.h"
#include "platform/system.h"

namespace {
// GDI's rows are top first, each padded to 4 bytes; glBitmap's are bottom first, padded to 1.
TGlyphImage ImageOf(HDC dc, int32_t code) {
  TGlyphImage image;
  GLYPHMETRICS metrics;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  DWORD size = GetGlyphOutlineA(dc, UINT(code), GGO_BITMAP, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR) return image;
  image.Advance = float(metrics.gmCellIncX);
  if (size == 0) return image;  // no ink (GDI reports a 1 x 1 box)
  std::vector<uint8_t> gdi(size);
  if (GetGlyphOutlineA(dc, UINT(code), GGO_BITMAP, &metrics, size, gdi.data(), &identity) == GDI_ERROR) return image;
  image.Width = int32_t(metrics.gmBlackBoxX);
  image.Height = int32_t(metrics.gmBlackBoxY);
  image.OriginX = float(-metrics.gmptGlyphOrigin.x);
  image.OriginY = float(image.Height - metrics.gmptGlyphOrigin.y);
  size_t rowBytes = (size_t(image.Width) + 7) / 8;
  size_t gdiRow = ((size_t(image.Width) + 31) / 32) * 4;
  image.Bits.resize(rowBytes * size_t(image.Height));
  for (int32_t row = 0; row < image.Height; ++row) {
    const uint8_t* source = gdi.data() + size_t(row) * gdiRow;
    uint8_t* target = &image.Bits[size_t(image.Height - 1 - row) * rowBytes];
    for (size_t b = 0; b < rowBytes; ++b) target[b] = source[b];
  }
  return image;
}
}  // namespace

std::vector<TGlyphImage> RasterizeFontGlyphs(int32_t pixelSize, int32_t first, int32_t last) {
  std::vector<TGlyphImage> glyphs;
  if (last <= first || pixelSize < 3 || pixelSize > 1024) return glyphs;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) FatalError("The built-in font could not be drawn (no device context)");
  // The cell: pixelSize - 2 from ascender to descender (a positive height asks for the cell
  // height), and as wide (a monospace font's average width is its advance), so glyphs fill a
  // square.
  int32_t cell = pixelSize - 2;
  HFONT font = CreateFontA(cell, cell, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  if (!font) {
    DeleteDC(dc);
    FatalError("The built-in font (Courier New) is missing");
  }
  HGDIOBJ previous = SelectObject(dc, font);
  glyphs.reserve(size_t(last - first));
  for (int32_t code = first; code < last; ++code) glyphs.push_back(ImageOf(dc, code));
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  return glyphs;
}
