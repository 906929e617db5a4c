#include "render/resources/r_glyph.h"

#include "core/math/math_random.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"

// Not built yet: glyphs are cells of a 16 x 16 grid, half the height wide, advancing by their
// width plus one pixel; no button icons exist; materials come from the loaded zones.
static Material R_MakeNamedMaterial(const char* name) {
  Material m{};
  m.info.name = name;
  return m;
}
static Material s_fontCache = R_MakeNamedMaterial("fontcache");
static Material s_fontCacheSdf = R_MakeNamedMaterial("fontcache_sdf");
static Material s_fontCacheSdfGlow = R_MakeNamedMaterial("fontcache_sdf_glow");

void R_FontGlyphAtHeight(const FontHandle*, int pixelHeight, int character, FontGlyph* out, bool) {
  *out = {};
  int cell = (character >= 0 && character < 256) ? character : 0;
  out->uL = (cell % 16) / 16.0f;
  out->vT = static_cast<float>(cell / 16) / 16.0f;
  out->uR = out->uL + 1.0f / 16.0f;
  out->vB = out->vT + 1.0f / 16.0f;
  int h = pixelHeight > 0 ? pixelHeight : 0;
  out->width = static_cast<uint16_t>(h / 2);
  out->height = static_cast<uint16_t>(h);
  out->xOffset = 0;
  out->yOffset = static_cast<int16_t>(-h);
  out->advance = static_cast<int16_t>(h / 2 + 1);
}

void R_FontGlyph(const FontHandle* font, int character, FontGlyph* out) {
  R_FontGlyphAtHeight(font, R_GetFontPixelHeight(font), character, out, false);
}

const Material* R_GetGlyphCacheMaterial(int pixelHeight, bool styled) {
  if (styled) return &s_fontCacheSdfGlow;
  return pixelHeight < 64 ? &s_fontCache : &s_fontCacheSdf;
}

bool R_GetButtonGlyph(int, int, float, ButtonGlyph*) { return false; }

int R_TextWidthAtHeight(const char* text, int maxChars, const FontHandle*, int pixelHeight) {
  int width = 0;
  for (int i = 0; text && text[i] && (maxChars < 0 || i < maxChars); i++) width += pixelHeight / 2 + 1;
  return width;
}

void R_GlyphCacheFrame() {}

const Material* R_FindMaterial(const char* name) {
  if (!name || !DB_XAssetExists(ASSET_TYPE_MATERIAL, name)) return nullptr;
  return static_cast<const Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 0));
}

int R_RandomTextChar(uint32_t seed) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
  return kAlphabet[Math_RandomWithSeed(&seed) % 62];
}
