// The built-in glyphs in the browser: read from the table the build made with FreeType, so
// that the same bits reach glBitmap as on the desktop.
#include <cstring>

#include "platform/font.h"
#include "platform/system.h"
#include "platform/web_glyphs.h"

namespace {
// Table fields sit at odd offsets, such as a float at offset 6, so each is copied out byte by
// byte.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
}  // namespace

std::vector<TGlyphImage> RasterizeFontGlyphs(int32_t pixelSize, int32_t first, int32_t last) {
  std::vector<TGlyphImage> glyphs;
  if (last <= first || pixelSize < 3 || pixelSize > 1024) return glyphs;
  bool known = false;
  for (int32_t size : WebGlyphSizes) known |= size == pixelSize;
  if (!known) FatalErrorF("The web runtime has no built-in glyphs of %d pixels", pixelSize);
  glyphs.resize(static_cast<size_t>(last - first));
  // Each record is an 18-byte header (size, code, 16-bit width and height, three floats) followed
  // by its bitmap. Records are walked in order, and the walk stops at a truncated one.
  for (uint32_t at = 0; at + 18 <= WebGlyphTableSize;) {
    const uint8_t* record = WebGlyphTable + at;
    int32_t size = record[0], code = record[1];
    TGlyphImage g;
    g.Width = Read<uint16_t>(record + 2);
    g.Height = Read<uint16_t>(record + 4);
    g.OriginX = Read<float>(record + 6);
    g.OriginY = Read<float>(record + 10);
    g.Advance = Read<float>(record + 14);
    // Rows are padded to whole bytes, so a glyph 10 wide and 12 high takes 2 * 12 = 24 bytes.
    uint32_t bits = static_cast<uint32_t>((g.Width + 7) / 8) * static_cast<uint32_t>(g.Height);
    at += 18 + bits;
    if (at > WebGlyphTableSize) break;
    // Codes that have no matching record keep a default TGlyphImage in their slot.
    if (size != pixelSize || code < first || code >= last) continue;
    g.Bits.assign(record + 18, record + 18 + bits);
    glyphs[static_cast<size_t>(code - first)] = std::move(g);
  }
  return glyphs;
}
