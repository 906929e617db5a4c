#include "render/resources/r_builtin_images.h"

#include <cmath>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_code_images.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"

// The images the renderer makes for itself when its device resources are made and keeps for
// their lifetime. Each record carries its texture and shader view where every image asset
// does (the first 16 bytes), so the code textures and materials bind them alike.
namespace {

constexpr int kDaltonizeSize = 32;
constexpr int kRotationSize = 8;

struct BuiltinImage {
  GfxImage own;
  GfxImage* image;  // own, or the code slot it is made in
  const char* name;
  uint16_t width, height, depth;
  GpuFormat format;
};

enum BuiltinSlot { kWhite, kBlack, kGrey, kFlatNormal, kDefaultDepth, kDaltonize, kRotations, kGlyphCache, kCount };

struct BuiltinGlobals {
  BuiltinImage images[kCount] = {
      {{}, nullptr, "$white", 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "$black", 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "$gray", 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "$identitynormalmap", 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "default_depth", 1, 1, 1, GPU_FORMAT_R32_FLOAT},
      {{}, nullptr, "<daltonize>", kDaltonizeSize, kDaltonizeSize, kDaltonizeSize, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "<random rotations>", kRotationSize, kRotationSize, 1, GPU_FORMAT_R8G8B8A8_UNORM},
      {{}, nullptr, "$font_cache", 0, 0, 1, GPU_FORMAT_A8_UNORM},  // the glyph atlas's size
  };
  uint8_t daltonize[kDaltonizeSize * kDaltonizeSize * kDaltonizeSize * 4];
  uint8_t rotations[kRotationSize * kRotationSize * 4];
  bool made;
  GfxBuiltinImages table;
};
BuiltinGlobals s_builtin;

// The identity colour volume (each texel its own colour) and the 8 x 8 rotations, (cos, sin)
// of an angle spread over the full turn, as unsigned bytes around 128.
void R_FillBuiltinTexels() {
  uint8_t* t = s_builtin.daltonize;
  for (int b = 0; b < kDaltonizeSize; b++) {
    for (int g = 0; g < kDaltonizeSize; g++) {
      for (int r = 0; r < kDaltonizeSize; r++) {
        *t++ = static_cast<uint8_t>((r * 255 + 15) / 31);
        *t++ = static_cast<uint8_t>((g * 255 + 15) / 31);
        *t++ = static_cast<uint8_t>((b * 255 + 15) / 31);
        *t++ = 255;
      }
    }
  }
  for (int i = 0; i < kRotationSize * kRotationSize; i++) {
    // A stride coprime with 64 spreads neighbouring texels over the circle.
    const double angle = (i * 37 % 64) * (2.0 * 3.14159265358979323846 / 64.0);
    const float c = static_cast<float>(cos(angle)), s = static_cast<float>(sin(angle));
    uint8_t* p = s_builtin.rotations + i * 4;
    p[0] = static_cast<uint8_t>(lrintf(c * 127.0f + 128.0f));
    p[1] = static_cast<uint8_t>(lrintf(s * 127.0f + 128.0f));
    p[2] = static_cast<uint8_t>(lrintf(-s * 127.0f + 128.0f));
    p[3] = p[0];
  }
}

const void* R_BuiltinTexels(int slot) {
  static const uint8_t kWhiteTexel[4] = {255, 255, 255, 255};
  static const uint8_t kBlackTexel[4] = {0, 0, 0, 255};
  static const uint8_t kGreyTexel[4] = {128, 128, 128, 255};
  static const uint8_t kFlatNormalTexel[4] = {128, 128, 255, 255};
  static const float kFarDepth = 1.0f;
  switch (slot) {
    case kWhite: return kWhiteTexel;
    case kBlack: return kBlackTexel;
    case kGrey: return kGreyTexel;
    case kFlatNormal: return kFlatNormalTexel;
    case kDefaultDepth: return &kFarDepth;
    case kDaltonize: return s_builtin.daltonize;
    case kRotations: return s_builtin.rotations;
    default: return nullptr;
  }
}

// The code slot of an image the renderer makes, or none (its own record).
int R_BuiltinCodeSlot(int slot) {
  switch (slot) {
    case kDaltonize: return 24;
    case kRotations: return 29;
    case kGlyphCache: return R_CODE_IMAGE_FONT_CACHE;
    default: return -1;
  }
}

void R_MakeBuiltinImage(BuiltinImage& b, int slot, const void* texels) {
  const int code = R_BuiltinCodeSlot(slot);
  if (code >= 0) {
    *R_GetCodeImage(code, 4, 0) = {};
    b.image = R_GetCodeImage(code, 4, 0);
  } else {
    b.own = {};
    b.image = &b.own;
  }
  GfxImage& image = *b.image;
  const uint32_t flags = IMG_FLAG_IGNORE_PICMIP | IMG_FLAG_NOMIPMAPS | (b.depth > 1 ? uint32_t{IMG_FLAG_MAP_3D} : 0u);
  const uint32_t row = b.width * Gpu_FormatBytes(b.format);
  const GpuSubresourceData data = {texels, row, row * b.height};
  R_InitImage(&image, b.width, b.height, b.depth, 1, flags, b.format, b.name, texels ? &data : nullptr);
}

// The zones' image of that name, else the renderer's own. The lookup never waits and never
// takes the default: the set is fetched before the code zones load, and again at each reset.
const GfxImage* R_BuiltinNamed(const char* name, const GfxImage* own) {
  return DB_XAssetExists(ASSET_TYPE_IMAGE, name) ? R_FindImage(name) : own;
}

}  // namespace

void R_InitBuiltinImages() {
  if (s_builtin.made) R_ShutdownBuiltinImages();
  R_UpdatePicmipSettings();
  R_FillBuiltinTexels();
  const GfxImage* atlas = R_GetGlyphCacheImage();
  BuiltinImage& glyphs = s_builtin.images[kGlyphCache];
  glyphs.width = atlas->width;
  glyphs.height = atlas->height;
  for (int slot = 0; slot < kCount; slot++) {
    if (slot != kGlyphCache) R_MakeBuiltinImage(s_builtin.images[slot], slot, R_BuiltinTexels(slot));
  }
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  R_MakeBuiltinImage(glyphs, kGlyphCache, atlas->pixels);
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
  s_builtin.made = true;
  R_FetchBuiltinImages();
  R_GetCodeImage(R_CODE_IMAGE_RAW, 4, 0);
  R_BumpImageGeneration();
}

void R_FetchBuiltinImages() {
  GfxBuiltinImages& t = s_builtin.table;
  const GfxImage* white = s_builtin.images[kWhite].image;
  const GfxImage* black = s_builtin.images[kBlack].image;
  t.white = R_BuiltinNamed("$white", white);
  t.black = R_BuiltinNamed("$black", black);
  t.grey = R_BuiltinNamed("$gray", s_builtin.images[kGrey].image);
  t.flatNormal = R_BuiltinNamed("$identitynormalmap", s_builtin.images[kFlatNormal].image);
  t.whiteLightmap = R_BuiltinNamed("$white_lightmap_ycocg", white);
  t.blackLightmap = R_BuiltinNamed("$black_lightmap_ycocg", black);
  t.black3d = R_BuiltinNamed("$black_3d", black);
  t.blackCube = R_BuiltinNamed("$black_cube", black);
  t.mdaoOccluderLut = R_BuiltinNamed("$mdao_occluder_lut", white);
  const GfxImage* depth = R_GetDefaultDepthImage();
  t.defaultDepth = depth ? depth : s_builtin.images[kDefaultDepth].image;
  t.daltonize = s_builtin.images[kDaltonize].image;
  t.randomRotations = s_builtin.images[kRotations].image;
  t.glyphCache = s_builtin.images[kGlyphCache].image;
}

void R_BumpImageGeneration() { s_builtin.table.imageGeneration += 1.0f; }

void R_ShutdownBuiltinImages() {
  for (BuiltinImage& b : s_builtin.images) {
    if (b.image) R_ReleaseTexture(b.image);
  }
  const float generation = s_builtin.table.imageGeneration;
  s_builtin.table = {};
  s_builtin.table.imageGeneration = generation;
  s_builtin.made = false;
}

const GfxBuiltinImages* R_GetBuiltinImages() { return &s_builtin.table; }
