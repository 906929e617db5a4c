#pragma once
// The font glyph cache, button icons and the text helpers the back end's text drawing reads.

#include <cstdint>

struct FontHandle;
struct Material;

// The font of a name that has a font file, at that pixel height (null without one).
const FontHandle* R_RegisterFontFile(const char* name, int size);

// A glyph of the cache at one pixel height.
struct FontGlyph {
  float uL, vT, uR, vB;
  int16_t xOffset, yOffset;
  uint16_t width, height;
  int16_t advance;
  uint8_t pad[30];
};
static_assert(sizeof(FontGlyph) == 56);

// A button icon drawn in place of a character.
struct ButtonGlyph {
  const Material* material;
  float xOffset, yOffset, width, height;
};

// The glyph of the character at that height (the cache's default glyph when it has none).
void R_FontGlyphAtHeight(const FontHandle* font, int pixelHeight, int character, FontGlyph* out,
                         bool distanceField);
// The same at the font's own height.
void R_FontGlyph(const FontHandle* font, int character, FontGlyph* out);
// "fontcache" below 64 pixels unstyled, "fontcache_sdf_glow" styled, "fontcache_sdf" otherwise.
const Material* R_GetGlyphCacheMaterial(int pixelHeight, bool styled);
bool R_GetButtonGlyph(int character, int fontHeight, float yScale, ButtonGlyph* out);
// The image the glyphs are drawn from. Its texels are read between R_LockGlyphCache, which
// answers a count raised whenever they change, and R_UnlockGlyphCache.
struct GfxImage;
const GfxImage* R_GetGlyphCacheImage();
uint32_t R_LockGlyphCache();
void R_UnlockGlyphCache();
// The cache's per-frame step.
void R_GlyphCacheFrame();
// A letter of the 62-character alphabet chosen by a copy of the seed.
int R_RandomTextChar(uint32_t seed);
