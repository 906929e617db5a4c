/*
 * Keeps the table of images the renderer makes for itself, and the work done on images as a whole.
 * R_GetCodeImage prepares a slot's record, and its caller then gives it a texture through
 * R_InitImage. R_UpdatePicmipSettings stores three quality values that R_GetPicmipForImage and
 * R_ChooseImageLoadLevel read, so it has to run before load levels are chosen. Around a device
 * reset, R_ReleaseRuntimeImages drops the run-time textures and R_RecoverImages makes the water
 * images again from the sizes in their records. All of this state sits in s_code.
 */
#include "render/resources/r_code_images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_info.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"

namespace {

// Room for 39 characters and the terminator; snprintf cuts a longer name without an error.
constexpr int kNameSize = 40;
// The order is the index order of effective and of R_GetEffectivePicmip's argument, so entries
// cannot be moved here alone.
constexpr uint32_t kQualityHashes[3] = {0xE6B7FE18, 0x74AC4725, 0x5AC2DFA2};  // world, models, category 8
const uint32_t kSystemMemoryHash = Dvar_HashName("sys_sysMB");

// Runs of slots: a name alone, or a name with a number from first to first + count - 1.
struct CodeImageRun {
  int slot;
  const char* name;
  int count;  // 0: the name as it stands
  int first;
  const char* suffix;
};
// The runs cover slots 0 to 314 with no gap or overlap; a slot left out would keep an empty name.
// The run at 100 has count 8, first 1 and suffix "_pingpong", so slot 100 is
// "$scene_mip1_pingpong" and slot 107 is "$scene_mip8_pingpong".
constexpr CodeImageRun kRuns[] = {
    {0, "$shadowmap_large", 0, 0, ""},          {1, "$shadowmap_small", 0, 0, ""},
    {2, "$trans_shadowmap_large", 0, 0, ""},    {3, "$trans_shadowmap_small", 0, 0, ""},
    {4, "$floatz", 0, 0, ""},                   {5, "$floatz_copy", 0, 0, ""},
    {6, "$stencil", 0, 0, ""},                  {7, "$post_effect_", 2, 0, ""},
    {9, "$pingpong_", 2, 0, ""},                {11, "$scene_specular", 0, 0, ""},
    {12, "$scene_albedo", 0, 0, ""},            {13, "$msaa_scene", 0, 0, ""},
    {14, "$resolved_scene", 0, 0, ""},          {15, "$scene_pingpong", 0, 0, ""},
    {16, "$scene", 0, 0, ""},                   {17, "$savedscreen", 0, 0, ""},
    {18, "$scene_depth", 0, 0, ""},             {19, "$scene_stencil", 0, 0, ""},
    {20, "$raw", 0, 0, ""},                     {21, "$model_lighting", 0, 0, ""},
    {22, "$model_lighting", 2, 1, ""},          {24, "$daltonize", 0, 0, ""},
    {25, "$clut", 2, 0, ""},                    {27, "$mdao", 0, 0, ""},
    {28, "$mdao_floatz_scaled", 0, 0, ""},      {29, "$random_rotations", 0, 0, ""},
    {30, "$ssao", 0, 0, ""},                    {31, "$ssao_mip", 5, 1, ""},
    {36, "$ssao_blurred", 0, 0, ""},            {37, "$ssao_blurred_mip", 5, 1, ""},
    {42, "$ssao_floatz_mip", 5, 1, ""},         {47, "$ssao_blurred_w1h0", 0, 0, ""},
    {48, "$ssao_blurred_w2h1", 0, 0, ""},       {49, "$ssao_blurred_w3h2", 0, 0, ""},
    {50, "$ldr_scene_pingpong_", 2, 0, ""},     {52, "$smaa_edges", 0, 0, ""},
    {53, "$smaa_blend", 0, 0, ""},              {54, "$smaa_temporal_", 4, 0, ""},
    {58, "$smaa_filmic_", 2, 0, ""},            {60, "$hdr_postfx_", 2, 0, ""},
    {62, "$hdr_pingpong", 0, 0, ""},            {63, "$depth_blur_", 2, 0, ""},
    {65, "$blurdst_mipmap", 0, 0, ""},          {66, "$blurdst_mip", 6, 0, ""},
    {72, "$scene_velocity", 0, 0, ""},          {73, "$scene_motionblur_velocity", 0, 0, ""},
    {74, "$scene_velocity_tile0_pingpong", 0, 0, ""}, {75, "$scene_velocity_tile", 2, 0, ""},
    {77, "$dof_floatz", 0, 0, ""},              {78, "$dof_half_prepass", 0, 0, ""},
    {79, "$dof_half_color_pingpong", 0, 0, ""}, {80, "$dof_half_alpha_pingpong", 0, 0, ""},
    {81, "$dof_half_color", 0, 0, ""},          {82, "$dof_half_alpha", 0, 0, ""},
    {83, "$dof_tile0_pingpong", 0, 0, ""},      {84, "$dof_tile0_pingpong_half", 0, 0, ""},
    {85, "$dof_tile", 2, 0, ""},                {87, "$mdao_occlusion_lut", 0, 0, ""},
    {88, "$default_depth", 0, 0, ""},           {89, "$ui3d", 0, 0, ""},
    {90, "$ui3d_ping_pong", 0, 0, ""},          {91, "$scene_mipmap", 0, 0, ""},
    {92, "$scene_mip", 8, 1, ""},               {100, "$scene_mip", 8, 1, "_pingpong"},
    {108, "$veil_mip", 8, 1, ""},               {116, "$tonemap_curve_", 4, 0, ""},
    {120, "$scene_highlightdir", 0, 0, ""},     {121, "$scene_highlightdir_scaled", 0, 0, ""},
    {122, "$cached_spot_shadow_bsp_only_", 16, 0, ""}, {138, "$cached_spot_shadow_", 16, 0, ""},
    {154, "$cached_sun_shadow_bsp_only_", 80, 0, ""},  {234, "$cached_sun_shadow_", 80, 0, ""},
    {314, "$font_cache", 0, 0, ""},
};

struct CodeImageGlobals {
  GfxImage images[R_CODE_IMAGE_COUNT];
  GfxImage* defaultDepth;  // follows the table
  char names[R_CODE_IMAGE_COUNT][kNameSize];
  bool named;
  // Zero until R_UpdatePicmipSettings first runs, which means no reduction.
  int effective[3];
  CmdFunction imagelistCommand;
  // The last listing, for those who read it.
  const GfxImage* listed[R_IMAGELIST_MAX];
  uint32_t listedFormats[R_IMAGELIST_MAX];
  int listedCount;
};
CodeImageGlobals s_code;

void R_NameCodeImages() {
  if (s_code.named) return;
  for (const CodeImageRun& run : kRuns) {
    if (!run.count) {
      snprintf(s_code.names[run.slot], kNameSize, "%s", run.name);
      continue;
    }
    for (int i = 0; i < run.count; i++) {
      snprintf(s_code.names[run.slot + i], kNameSize, "%s%d%s", run.name, run.first + i, run.suffix);
    }
  }
  s_code.named = true;
}

// Tells a table slot from an image asset by its address alone; the end of the array is excluded.
bool R_IsCodeImage(const GfxImage* image) {
  return image >= s_code.images && image < s_code.images + R_CODE_IMAGE_COUNT;
}

// The lambda given to the database captures nothing, so that it converts to a plain function
// pointer, and fn travels through the data pointer instead. Both walk and fn live on the stack, so
// the enumeration has to finish before this returns.
template <typename Fn>
void R_ForEachImageAsset(Fn fn) {
  struct Walk {
    Fn* fn;
  } walk = {&fn};
  DB_EnumXAssets(
      ASSET_TYPE_IMAGE, [](XAssetHeader header, void* data) { (*static_cast<Walk*>(data)->fn)(static_cast<GfxImage*>(header)); },
      &walk, true);
}

}  // namespace

// The names are built at the first request for a valid slot. The pointer returned is into static
// storage, which lets R_GetCodeImage store it in the record.
const char* R_GetCodeImageName(int slot) {
  if (slot < 0 || slot >= R_CODE_IMAGE_COUNT) return "";
  R_NameCodeImages();
  return s_code.names[slot];
}

// Makes and releases no texture. The memory sizes are cleared on each call, even for a slot
// already in use, so call it when the image is about to be made.
GfxImage* R_GetCodeImage(int slot, uint8_t category, uint8_t semantic) {
  if (slot < 0 || slot >= R_CODE_IMAGE_COUNT) Com_Error(ERR_FATAL, "R_GetCodeImage: slot %d is not below %d", slot, R_CODE_IMAGE_COUNT);
  GfxImage* image = &s_code.images[slot];
  image->name = R_GetCodeImageName(slot);
  R_SetImageCategory(image, category);
  image->kind = semantic;
  R_SetImageMemorySize(image, 0, 0);
  R_SetImageMemorySize(image, 1, 0);
  return image;
}

GfxImage* R_FindImage(const char* name) {
  return static_cast<GfxImage*>(DB_FindXAssetHeader(ASSET_TYPE_IMAGE, name, 1));
}

// Sampled only: made in the readable single-channel counterpart of a depth format, whose zeros
// the device can take as texels (a depth-stencil format's texels cannot be given at creation).
void R_CreateDefaultDepthImage() {
  GfxImage* image = R_GetCodeImage(R_CODE_IMAGE_DEFAULT_DEPTH, 4, 1);
  static const float kZeros[4 * 4] = {};
  // A row is 4 floats, 16 bytes, and the whole image is 4 rows, 64 bytes.
  const GpuSubresourceData data = {kZeros, 4 * sizeof(float), sizeof(kZeros)};
  R_InitImage(image, 4, 4, 1, 1, IMG_FLAG_IGNORE_PICMIP | IMG_FLAG_NOMIPMAPS, GPU_FORMAT_R32_FLOAT, "default_depth",
              &data);
  s_code.defaultDepth = image;
}

// With the pointer cleared, a second release does nothing and R_FetchBuiltinImages falls back to
// its own depth image.
void R_ReleaseDefaultDepthImage() {
  if (s_code.defaultDepth) R_ReleaseTexture(s_code.defaultDepth);
  s_code.defaultDepth = nullptr;
}

const GfxImage* R_GetDefaultDepthImage() { return s_code.defaultDepth; }

void R_GetPicmipForImage(uint8_t semantic, uint8_t* out) {
  int which;
  switch (semantic) {
    case 2: case 3: case 10: case 11: case 12: case 14: case 16: case 17: which = 0; break;
    case 5: case 13: which = 1; break;
    case 8: which = 2; break;
    default:
      out[0] = out[1] = 0;
      return;
  }
  // The stored setting can be any integer, so it is clamped before it is narrowed to a byte: -1
  // gives 0 and 7 gives 3.
  out[0] = static_cast<uint8_t>(std::clamp(s_code.effective[which], 0, 3));
  out[1] = 2;
}

// Starts from the shift for the image's semantic and lowers it when the stream parts are too few
// or already small. With three parts and a shift of 1 the limit is 512: a last part of 1024 x 1024
// is over it and the shift stays 1, while one of 512 x 512 fits and the shift becomes 0.
int R_ChooseImageLoadLevel(const GfxImage* image, uint8_t* out) {
  if (R_ImageFlagsByte(image) & GFX_IMAGE_FLAG_NO_MIPS) {
    out[0] = out[1] = 0;
    return 0;
  }
  R_GetPicmipForImage(image->kind, out);
  const uint32_t limit = 1024u >> out[0];
  // The first part with zero width ends the count, which is at most 4.
  int n = 0;
  while (n < 4 && image->streamParts[n].width) n++;
  if (n - 1 < 1) return n;
  // At least one part has to remain, so two parts and a shift of 3 give a reduction of 1.
  const int reduction = std::min(n - 1, static_cast<int>(out[0]));
  out[0] = static_cast<uint8_t>(reduction);
  if (reduction == 0) return n;
  // Goes back from the last part in use; k is the number of parts already passed over when one
  // fits the limit in width or height.
  for (int k = 0; k < reduction; k++) {
    const GfxImageStreamPart& level = image->streamParts[n - 1 - k];
    if (level.width <= limit) {
      out[0] = static_cast<uint8_t>(k);
      return level.width;
    }
    if (level.height <= limit) {
      out[0] = static_cast<uint8_t>(k);
      return level.height;
    }
  }
  return n;
}

// The memory size is read from the setting if it is registered, else from the system. With 2048 MB
// a quality value of 0 becomes 1 and a value of 2 stays 2; with 4096 MB 0 stays 0. A size of zero
// or less raises nothing.
void R_UpdatePicmipSettings() {
  const Dvar* memory = Dvar_FindByHash(kSystemMemoryHash);
  int megabytes;
  if (memory) {
    megabytes = Dvar_GetInt(memory);
  } else {
    SysInfo info = {};
    Sys_GetSystemInfo(&info);
    megabytes = info.sysMB;
  }
  for (int i = 0; i < 3; i++) {
    int value = Dvar_GetIntByHash(kQualityHashes[i]);
    // A machine of 2048 MB or less never loads the largest levels.
    if (megabytes > 0 && megabytes <= 2048 && value < 1) value = 1;
    // Stored without a clamp; R_GetPicmipForImage limits it when it is used, and
    // R_GetEffectivePicmip returns it as it is.
    s_code.effective[i] = value;
    if (Dvar* dvar = Dvar_FindByHash(kQualityHashes[i])) Dvar_SetInt(dvar, value);
  }
}

int R_GetEffectivePicmip(int which) { return which >= 0 && which < 3 ? s_code.effective[which] : 0; }

// Both arrays need room for capacity entries or R_IMAGELIST_MAX, whichever is smaller. Assets are
// collected first, so code images are the ones left out when the list fills up.
int R_ImageList(bool includeCodeImages, const GfxImage** out, uint32_t* formats, int capacity) {
  struct Collect {
    const GfxImage** out;
    int count, capacity;
  } collect = {out, 0, std::min(capacity, R_IMAGELIST_MAX)};
  R_ForEachImageAsset([&collect](GfxImage* image) {
    if (collect.count < collect.capacity) collect.out[collect.count++] = image;
  });
  if (includeCodeImages) {
    for (int slot = 0; slot < R_CODE_IMAGE_COUNT && collect.count < collect.capacity; slot++) {
      if (s_code.images[slot].mapType) out[collect.count++] = &s_code.images[slot];
    }
  }
  // A stable sort keeps images of equal size in the order they were collected.
  std::stable_sort(out, out + collect.count,
                   [](const GfxImage* a, const GfxImage* b) { return R_ImageMemorySize(a, 0) < R_ImageMemorySize(b, 0); });
  for (int i = 0; i < collect.count; i++) {
    const GpuTexture* texture = R_ImageTexture(out[i]);
    // An image without a texture gets its first memory size here instead of a format, so a reader
    // has to know which of the two it holds.
    formats[i] = texture ? out[i]->format : R_ImageMemorySize(out[i], 0);
  }
  return collect.count;
}

// Collects and orders; nothing is printed.
void R_ImageList_f() {
  const bool all = Cmd_Argc() == 2 && !I_stricmp(Cmd_GetArg(1), "all");
  s_code.listedCount = R_ImageList(all, s_code.listed, s_code.listedFormats, R_IMAGELIST_MAX);
}

void R_RegisterImageCommands() { Cmd_AddCommand("imagelist", R_ImageList_f, &s_code.imagelistCommand); }

// Textures of lower categories stay. The test takes in the categories above the run-time one too,
// though R_RecoverImage rebuilds only that one.
void R_ReleaseRuntimeImageTexture(GfxImage* image) {
  if (R_ImageCategory(image) >= GFX_IMAGE_CATEGORY_RUNTIME) R_ReleaseTexture(image);
}

// The record's width and height must be set already, since they give the size of the new texture.
void R_CreateWaterImage(GfxImage* image) {
  R_InitImageSimple(image, image->width, image->height, 1, 0x800001, GPU_FORMAT_R8_UNORM, "<water>");
}

void R_RecoverImage(GfxImage* image) {
  // An image that kept its texture needs nothing, and code images are left to the code that makes
  // them.
  if (R_ImageTexture(image) || R_IsCodeImage(image)) return;
  // Streamed images get their levels from streaming again, and placeholders never had one.
  if (image->streamingKind || image->kind == GFX_IMAGE_KIND_ONE_BYTE || !image->pixelSize) return;
  const uint8_t category = R_ImageCategory(image);
  if (category < GFX_IMAGE_CATEGORY_RUNTIME) {
    Com_Error(ERR_DROP, "No way to recover image '%s' from a lost device", image->name ? image->name : "");
  }
  if (category == GFX_IMAGE_CATEGORY_RUNTIME) R_CreateWaterImage(image);
}

void R_ReleaseRuntimeImages() {
  // Raised before the textures go, so that bindings cached under the old generation stop matching.
  R_BumpImageGeneration();
  R_ForEachImageAsset([](GfxImage* image) { R_ReleaseRuntimeImageTexture(image); });
}

void R_RecoverImages() {
  R_ForEachImageAsset([](GfxImage* image) { R_RecoverImage(image); });
}
