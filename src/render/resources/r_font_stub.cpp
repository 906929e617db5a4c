#include "render/resources/r_font.h"

// Not built yet: no built-in styles exist, so style bits select none.
int R_GetFontPixelHeight(const FontHandle* font) { return font ? font->pixelHeight : 0; }
const GfxTextStyle* R_GetTextStyleForFlags(int) { return nullptr; }

// Not built yet: no font is loaded, so there are no glyphs to make ready.
const FontHandle* R_RegisterFont(const char*, int) { return nullptr; }
void R_PreloadFontGlyphs(const FontHandle*, const char*, int) {}
