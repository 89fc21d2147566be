// The desktop's glyph source: FreeType and a TrueType file.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/font.h"

// Where the font is looked for (Debian's fonts-dejavu-core puts it there).
constexpr const char* BuiltInFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// RasterizeFontGlyphs from the font file at `path`.
std::vector<TGlyphImage> RasterizeFontFile(const char* path, int32_t pixelSize, int32_t first, int32_t last);
