#pragma once
// Fonts and the built-in text styles as the 2-D command writers use them.

#include <cstdint>

// Not built yet: a registered font; only its own pixel height is read here.
struct FontHandle {
  const char* name;
  int pixelHeight;
};

// Fourteen floats of glow and shadow parameters, copied whole into a text command.
struct FontGlowStyle {
  float values[14];
};
static_assert(sizeof(FontGlowStyle) == 56);

// Not built yet: the font's own pixel height (0 for a null font).
int R_GetFontPixelHeight(const FontHandle* font);
// The built-in glow or shadow record the highest-priority style bit selects, or null.
const FontGlowStyle* R_GetTextStyleForFlags(int styleBits);
// Not built yet: the font of that name at that pixel size: a font file's font where the name has
// one, else a handle of name and height alone (grid glyphs) while the table has room; null for
// none.
const FontHandle* R_RegisterFont(const char* name, int size);
// Not built yet: makes the glyphs of the text ready in the font for the style bits.
void R_PreloadFontGlyphs(const FontHandle* font, const char* text, int styleBits);
