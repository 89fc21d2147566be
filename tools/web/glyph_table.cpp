// web_glyphs OUT.cpp: rasterizes the built-in glyphs (codes 33-126 at the three sizes the
// renderer asks for) with FreeType on the build machine and writes them as a C++ table for the
// web runtime, which then carries neither FreeType nor a font file.
//
// Record of one glyph, little-endian: pixel size (u8), code (u8), width (u16), height (u16),
// origin x, origin y, advance (f32 each), then the rows of bits as RasterizeFontGlyphs gives them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/font.h"
#include "platform/web_glyphs.h"

namespace {
void Put(std::vector<unsigned char>* out, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_glyphs OUT.cpp\n");
    return 2;
  }
  std::vector<unsigned char> table;
  for (int32_t size : WebGlyphSizes) {
    std::vector<TGlyphImage> glyphs = RasterizeFontGlyphs(size, WebGlyphFirst, WebGlyphEnd);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const TGlyphImage& g = glyphs[i];
      unsigned char head[2] = {static_cast<unsigned char>(size), static_cast<unsigned char>(WebGlyphFirst + i)};
      uint16_t w = static_cast<uint16_t>(g.Width), h = static_cast<uint16_t>(g.Height);
      Put(&table, head, 2);
      Put(&table, &w, 2);
      Put(&table, &h, 2);
      Put(&table, &g.OriginX, 4);
      Put(&table, &g.OriginY, 4);
      Put(&table, &g.Advance, 4);
      size_t bits = static_cast<size_t>((g.Width + 7) / 8) * static_cast<size_t>(g.Height);
      if (g.Bits.size() != bits) {
        std::fprintf(stderr, "web_glyphs: glyph %zu at %d pixels has %zu bytes, not %zu\n", i, size, g.Bits.size(), bits);
        return 1;
      }
      if (bits) Put(&table, g.Bits.data(), bits);
    }
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by web_glyphs at build time.\n#include <cstdint>\n");
  std::fprintf(out, "extern const uint8_t WebGlyphTable[] = {");
  for (size_t i = 0; i < table.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", table[i]);
  std::fprintf(out, "\n};\nextern const uint32_t WebGlyphTableSize = %zu;\n", table.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
