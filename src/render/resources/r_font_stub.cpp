#include "render/resources/r_font.h"

#include "render/resources/r_glyph.h"

// Not built yet: no built-in styles exist, so style bits select none.
int R_GetFontPixelHeight(const FontHandle* font) { return font ? font->pixelHeight : 0; }
const GfxTextStyle* R_GetTextStyleForFlags(int) { return nullptr; }

// Not built yet: only fonts with a font file exist (their glyphs are made on first use).
const FontHandle* R_RegisterFont(const char* name, int size) { return R_RegisterFontFile(name, size); }
void R_PreloadFontGlyphs(const FontHandle*, const char*, int) {}

int R_WrapTextLines(const char* text, int length, const FontHandle*, float, int, GfxTextLine* lines, int maxLines) {
  int count = 0;
  int start = 0;
  for (int i = 0; i < length && count < maxLines; i++) {
    if (text[i] != '\n' && i + 1 < length) continue;
    const int printed = i + 1 - start - (text[i] == '\n' ? 1 : 0);
    lines[count++] = {start, i + 1 - start, static_cast<float>(printed), {0, 0, 0}};
    start = i + 1;
  }
  return count;
}
