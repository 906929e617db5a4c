#include "render/resources/r_font.h"

// Not built yet: no built-in styles exist, so style bits select none.
int R_GetFontPixelHeight(const FontHandle* font) { return font ? font->pixelHeight : 0; }
const GfxTextStyle* R_GetTextStyleForFlags(int) { return nullptr; }
