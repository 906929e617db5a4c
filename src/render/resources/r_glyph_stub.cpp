#include "render/resources/r_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/math/math_random.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"

// Not built yet: the glyph cache. A font that names a font file (R_RegisterFont) has its glyphs
// rasterised by FreeType on first use into one RGBA atlas (white, coverage in alpha), which the
// three glyph materials draw from; any other font's glyphs are cells of a 16 x 16 grid, half the
// height wide, advancing by their width plus one pixel. No button icons exist; materials come
// from the loaded zones, the glyph materials too when a zone gives them.
namespace {

constexpr int GLYPH_ATLAS_SIZE = 512;
constexpr int GLYPH_CACHE_CAPACITY = 2048;
constexpr int GLYPH_FONT_CAPACITY = 16;
constexpr int GLYPH_FONT_NAME = 64;

// The font files of the names the game uses, as Debian installs them.
struct FontFileName {
  const char* name;
  const char* path;
};
const FontFileName kFontFiles[] = {
    {"fonts/fira_mono_regular.ttf", "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf"},
};

struct CachedGlyph {
  int font;
  int pixelHeight;
  int character;
  FontGlyph glyph;
};

struct GlyphFont {
  FontHandle handle;
  char name[GLYPH_FONT_NAME];
  FT_Face face;
};

struct GlyphGlobals {
  std::mutex mutex;  // the main thread registers, the render thread rasterises
  FT_Library library;
  bool libraryFailed;
  GlyphFont fonts[GLYPH_FONT_CAPACITY];
  int fontCount;
  CachedGlyph glyphs[GLYPH_CACHE_CAPACITY];
  int glyphCount;
  uint8_t atlas[GLYPH_ATLAS_SIZE * GLYPH_ATLAS_SIZE * 4];
  int shelfX, shelfY, shelfHeight;  // the packing cursor
  uint32_t version;
  GfxImage image;
  MaterialTextureDef texture;
};
GlyphGlobals s_glyph;

Material R_MakeGlyphMaterial(const char* name) {
  Material m{};
  m.info.name = name;
  m.textureCount = 1;
  m.textureTable = &s_glyph.texture;
  return m;
}
Material s_fontCache = R_MakeGlyphMaterial("fontcache");
Material s_fontCacheSdf = R_MakeGlyphMaterial("fontcache_sdf");
Material s_fontCacheSdfGlow = R_MakeGlyphMaterial("fontcache_sdf_glow");

void R_InitGlyphImage() {
  GfxImage& image = s_glyph.image;
  if (image.pixels) return;
  image.format = GPU_FORMAT_R8G8B8A8_UNORM;
  image.width = image.height = GLYPH_ATLAS_SIZE;
  image.depth = 1;
  image.mipCount = 1;
  image.pixelSize = sizeof(s_glyph.atlas);
  image.pixels = s_glyph.atlas;
  image.name = "$font_cache";
  s_glyph.texture.image = &s_glyph.image;
}

void R_GridGlyph(int pixelHeight, int character, FontGlyph* out) {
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

int R_FontIndex(const FontHandle* font) {
  for (int i = 0; i < s_glyph.fontCount; i++) {
    if (font == &s_glyph.fonts[i].handle) return i;
  }
  return -1;
}

// The atlas is emptied when a glyph no longer fits: glyphs already laid out this frame may show
// wrong for one frame.
void R_ResetGlyphAtlas() {
  memset(s_glyph.atlas, 0, sizeof(s_glyph.atlas));
  s_glyph.glyphCount = 0;
  s_glyph.shelfX = s_glyph.shelfY = s_glyph.shelfHeight = 0;
  s_glyph.version++;
}

// Room for w x h texels with a texel of space around; false when the glyph is larger than the atlas.
bool R_PlaceGlyph(int w, int h, int* x, int* y) {
  if (w + 2 > GLYPH_ATLAS_SIZE || h + 2 > GLYPH_ATLAS_SIZE) return false;
  for (int attempt = 0; attempt < 2; attempt++) {
    if (s_glyph.shelfX + w + 2 > GLYPH_ATLAS_SIZE) {
      s_glyph.shelfY += s_glyph.shelfHeight;
      s_glyph.shelfX = 0;
      s_glyph.shelfHeight = 0;
    }
    if (s_glyph.shelfY + h + 2 <= GLYPH_ATLAS_SIZE && s_glyph.glyphCount < GLYPH_CACHE_CAPACITY) {
      *x = s_glyph.shelfX + 1;
      *y = s_glyph.shelfY + 1;
      s_glyph.shelfX += w + 2;
      if (h + 2 > s_glyph.shelfHeight) s_glyph.shelfHeight = h + 2;
      return true;
    }
    R_ResetGlyphAtlas();
  }
  return false;
}

bool R_RasteriseGlyph(int font, int pixelHeight, int character, FontGlyph* out) {
  FT_Face face = s_glyph.fonts[font].face;
  if (pixelHeight <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;
  if (FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows && bitmap.width) return false;
  const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
  int x = 0, y = 0;
  R_InitGlyphImage();
  if (!R_PlaceGlyph(w, h, &x, &y)) return false;
  for (int row = 0; row < h; row++) {
    const uint8_t* src = bitmap.buffer + row * bitmap.pitch;
    uint8_t* dst = s_glyph.atlas + ((y + row) * GLYPH_ATLAS_SIZE + x) * 4;
    for (int col = 0; col < w; col++) {
      dst[col * 4 + 0] = dst[col * 4 + 1] = dst[col * 4 + 2] = 255;
      dst[col * 4 + 3] = src[col];
    }
  }
  *out = {};
  out->uL = static_cast<float>(x) / GLYPH_ATLAS_SIZE;
  out->vT = static_cast<float>(y) / GLYPH_ATLAS_SIZE;
  out->uR = static_cast<float>(x + w) / GLYPH_ATLAS_SIZE;
  out->vB = static_cast<float>(y + h) / GLYPH_ATLAS_SIZE;
  out->width = static_cast<uint16_t>(w);
  out->height = static_cast<uint16_t>(h);
  out->xOffset = static_cast<int16_t>(slot->bitmap_left);
  out->yOffset = static_cast<int16_t>(-slot->bitmap_top);
  out->advance = static_cast<int16_t>((slot->advance.x + 32) >> 6);
  s_glyph.glyphs[s_glyph.glyphCount++] = {font, pixelHeight, character, *out};
  s_glyph.version++;
  return true;
}

}  // namespace

const FontHandle* R_RegisterFontFile(const char* name, int size) {
  if (!name) return nullptr;
  const char* path = nullptr;
  for (const FontFileName& f : kFontFiles) {
    if (strcmp(f.name, name) == 0) path = f.path;
  }
  if (!path || strlen(name) >= GLYPH_FONT_NAME) return nullptr;
  std::lock_guard<std::mutex> lock(s_glyph.mutex);
  for (int i = 0; i < s_glyph.fontCount; i++) {
    if (strcmp(s_glyph.fonts[i].name, name) == 0 && s_glyph.fonts[i].handle.pixelHeight == size) {
      return &s_glyph.fonts[i].handle;
    }
  }
  if (s_glyph.fontCount == GLYPH_FONT_CAPACITY) return nullptr;
  if (!s_glyph.library && (s_glyph.libraryFailed || FT_Init_FreeType(&s_glyph.library) != 0)) {
    s_glyph.libraryFailed = true;
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(s_glyph.library, path, 0, &face) != 0) return nullptr;
  GlyphFont& font = s_glyph.fonts[s_glyph.fontCount++];
  snprintf(font.name, sizeof(font.name), "%s", name);
  font.face = face;
  font.handle = {font.name, size};
  return &font.handle;
}

void R_FontGlyphAtHeight(const FontHandle* font, int pixelHeight, int character, FontGlyph* out, bool) {
  *out = {};
  std::lock_guard<std::mutex> lock(s_glyph.mutex);
  const int index = R_FontIndex(font);
  if (index >= 0) {
    for (int i = 0; i < s_glyph.glyphCount; i++) {
      const CachedGlyph& g = s_glyph.glyphs[i];
      if (g.character == character && g.pixelHeight == pixelHeight && g.font == index) {
        *out = g.glyph;
        return;
      }
    }
    if (R_RasteriseGlyph(index, pixelHeight, character, out)) return;
  }
  R_GridGlyph(pixelHeight, character, out);
}

void R_FontGlyph(const FontHandle* font, int character, FontGlyph* out) {
  R_FontGlyphAtHeight(font, R_GetFontPixelHeight(font), character, out, false);
}

// The code material of the name when a loaded zone gives it (drawn through its technique, which
// reads the glyph-cache code texture), else the cache's own record of the atlas.
const Material* R_GetGlyphCacheMaterial(int pixelHeight, bool styled) {
  const Material* own = styled ? &s_fontCacheSdfGlow : pixelHeight < 64 ? &s_fontCache : &s_fontCacheSdf;
  const Material* code = R_GetCodeMaterial(own->info.name);
  return code && !R_IsCodeMaterial(code) ? code : own;
}

const GfxImage* R_GetGlyphCacheImage() {
  std::lock_guard<std::mutex> lock(s_glyph.mutex);
  R_InitGlyphImage();
  return &s_glyph.image;
}

uint32_t R_LockGlyphCache() {
  s_glyph.mutex.lock();
  return s_glyph.version;
}

void R_UnlockGlyphCache() { s_glyph.mutex.unlock(); }

bool R_GetButtonGlyph(int, int, float, ButtonGlyph*) { return false; }

void R_GlyphCacheFrame() {}

int R_RandomTextChar(uint32_t seed) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
  return kAlphabet[Math_RandomWithSeed(&seed) % 62];
}
