// The compiler in the page draws nothing: the engine code it links through the class table
// finds no built-in glyphs, and the 33 KB table stays with the runtime.
#include "platform/web_glyphs.h"

extern const uint8_t WebGlyphTable[] = {0};
extern const uint32_t WebGlyphTableSize = 0;
