#include "render/resources/r_font.h"

#include <cstdio>
#include <cstring>

#include "render/resources/r_glyph.h"

constexpr int R_FONT_STANDIN_MAX = 128;

// Not built yet: a font is its name and pixel height alone.
int R_GetFontPixelHeight(const FontHandle* font) { return font ? font->pixelHeight : 0; }

// Not built yet: a name without a font file gets a handle of its name and height alone (grid
// glyphs); glyphs are made on first use, so there are none to make ready.
const FontHandle* R_RegisterFont(const char* name, int size) {
  static FontHandle s_fonts[R_FONT_STANDIN_MAX];
  static int s_fontCount;
  if (!name || size <= 0) return nullptr;
  if (const FontHandle* font = R_RegisterFontFile(name, size)) return font;
  for (int i = 0; i < s_fontCount; i++) {
    if (s_fonts[i].pixelHeight == size && strcmp(s_fonts[i].name, name) == 0) return &s_fonts[i];
  }
  if (s_fontCount == R_FONT_STANDIN_MAX) return nullptr;
  static char s_names[R_FONT_STANDIN_MAX][64];
  snprintf(s_names[s_fontCount], sizeof(s_names[0]), "%s", name);
  s_fonts[s_fontCount] = {s_names[s_fontCount], size};
  return &s_fonts[s_fontCount++];
}
void R_PreloadFontGlyphs(const FontHandle*, const char*, int) {}
