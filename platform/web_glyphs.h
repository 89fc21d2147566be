// The built-in glyphs of the web runtime: rasterized at build time by the native tool
// web_glyphs, since a browser build would otherwise carry FreeType and a font file.
#pragma once
#include <cstdint>

// The pixel sizes and codes the renderer asks for.
constexpr int32_t WebGlyphSizes[3] = {16, 32, 64};
constexpr int32_t WebGlyphFirst = 33;
constexpr int32_t WebGlyphEnd = 127;

// The records web_glyphs writes (see tools/web/glyph_table.cpp).
extern const uint8_t WebGlyphTable[];
extern const uint32_t WebGlyphTableSize;
