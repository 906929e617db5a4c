/*
 * Fills the image and sampler slots of the code-state template from one static table. A reset
 * walks the table, turns each row into a built-in image, a render target's image or null, and then
 * refills the slots that follow the current frame's targets. The per-frame step compares before it
 * writes, so the render thread, which copies the template, is paused only when a slot really
 * changes. The world's slot is filled by a separate call, which has to come after a reset because
 * the reset nulls it.
 */
#include "render/backend/r_code_textures.h"

#include <cstddef>

#include "core/config/dvar.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_thread.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_color_grading.h"

// Pins the resource side of the cast below. The GfxImage side is not checked here, so a change to
// that struct's leading fields must keep them in step with these two offsets.
static_assert(offsetof(GfxImageResource, texture) == 0 && offsetof(GfxImageResource, shaderView) == 8);

const GfxImageResource* R_GetImageResourceOfImage(const GfxImage* image) {
  return reinterpret_cast<const GfxImageResource*>(image);
}

namespace {

constexpr uint32_t kDvarCinematicWhite = 0x83FDF099;

// Tells R_CodeTextureImage where a row's image comes from at a reset. Despite its name, kKeep does
// not preserve the slot's old image: the reset overwrites it with null, and another call has to
// fill it afterwards.
enum Source : uint8_t {
  kKeep,     // null at set-up
  kBlack,
  kWhite,
  kGrey,
  kFlatNormal,
  kCinematicY,  // white or black by the setting
  kDaltonize,
  kRandomRotations,
  kDefaultDepth,
  kGlyphCache,
  kTarget,
};

// The slot indexes the template's arrays and the name table without a check, so it must stay below
// GFX_CODE_TEXTURE_COUNT. A null name is allowed and reads back as an empty string.
struct CodeTextureRow {
  uint8_t slot;
  const char* name;
  Source source;
  uint8_t sampler;
  uint16_t target;  // kTarget only
};

// The table is sparse: slots 4, 5, 30, 31, 33 to 36, 42, 47 and 71 to 77 have no row. A reset
// leaves the image and sampler of such a slot as they were, and its name stays null.
const CodeTextureRow kRows[] = {
    {0, nullptr, kBlack, 0x01, 0},
    {1, nullptr, kWhite, 0x01, 0},
    {2, nullptr, kFlatNormal, 0x01, 0},
    {3, nullptr, kKeep, 0xE2, 0},
    {6, "shadowmapSamplerSun", kKeep, 0x65, 0},
    {7, "transShadowmapSamplerSun", kKeep, 0x61, 0},
    {8, "shadowmapSamplerSpot", kKeep, 0x65, 0},
    {9, "shadowmapSamplerSpot1", kKeep, 0x65, 0},
    {10, "shadowmapSamplerSpot2", kKeep, 0x65, 0},
    {11, "shadowmapSamplerSpot3", kKeep, 0x65, 0},
    {12, "feedbackSampler", kKeep, 0x62, 0},
    {13, nullptr, kKeep, 0x62, 0},
    {14, "TEXTURE_SRC_CODE_SSR_BUFFER", kKeep, 0x72, 0},
    {15, "TEXTURE_SRC_CODE_HQ_SSR_DEPTH", kKeep, 0x72, 0},
    {16, "TEXTURE_SRC_CODE_BLUR_DISTORTION_BUFFER", kKeep, 0x72, 0},
    {17, nullptr, kKeep, 0x62, 0},
    {18, "postEffect0", kTarget, 0x62, R_RENDERTARGET_POST_EFFECT_0},
    {19, "postEffect1", kTarget, 0x62, R_RENDERTARGET_POST_EFFECT_1},
    {20, "attenuationSampler", kKeep, 0x00, 0},
    {21, "cucolorisSampler", kKeep, 0x62, 0},
    {22, "attenuationSampler1", kKeep, 0x00, 0},
    {23, "cucolorisSampler1", kKeep, 0x62, 0},
    {24, "attenuationSampler2", kKeep, 0x00, 0},
    {25, "cucolorisSampler2", kKeep, 0x62, 0},
    {26, "attenuationSampler3", kKeep, 0x00, 0},
    {27, "cucolorisSampler3", kKeep, 0x62, 0},
    {28, nullptr, kKeep, 0x62, 0},
    {29, nullptr, kTarget, 0x61, R_RENDERTARGET_FLOAT_Z},
    {32, nullptr, kTarget, 0x61, R_RENDERTARGET_FLOAT_Z},
    {37, "cinematicY", kCinematicY, 0x62, 0},
    {38, "cinematicCr", kGrey, 0x62, 0},
    {39, "cinematicCb", kGrey, 0x62, 0},
    {40, "cinematicA", kCinematicY, 0x62, 0},
    {41, "cinematicCbCr", kBlack, 0x62, 0},
    {43, "TEXTURE_SRC_CODE_DALTONIZE_CLUT", kDaltonize, 0xE2, 0},
    {44, "clutMapSampler", kKeep, 0xE2, 0},
    {45, "TEXTURE_SRC_CODE_LINEAR_CLAMP", kKeep, 0xE2, 0},
    {46, "TEXTURE_SRC_CODE_POINT_CLAMP", kKeep, 0xE1, 0},
    {48, "randomRotations", kRandomRotations, 0x01, 0},
    {49, "SSAO", kKeep, 0x61, 0},
    {50, "TEXTURE_SRC_CODE_TEXTURE_0", kKeep, 0x62, 0},
    {51, "TEXTURE_SRC_CODE_TEXTURE_1", kKeep, 0x62, 0},
    {52, "TEXTURE_SRC_CODE_TEXTURE_2", kKeep, 0x62, 0},
    {53, "TEXTURE_SRC_CODE_TEXTURE_3", kKeep, 0x62, 0},
    {54, nullptr, kKeep, 0x62, 0},
    {55, "depthBlur0", kTarget, 0x62, R_RENDERTARGET_DEPTH_BLUR_0},
    {56, "depthBlur1", kTarget, 0x62, R_RENDERTARGET_DEPTH_BLUR_1},
    {57, "defaultDepth", kDefaultDepth, 0x65, 0},
    {58, "sceneVelocity", kTarget, 0x61, R_RENDERTARGET_SCENE_VELOCITY},
    {59, "sceneVelocityTile0", kTarget, 0x61, R_RENDERTARGET_SCENE_VELOCITY_TILE0},
    {60, "sceneVelocityTile1", kTarget, 0x61, R_RENDERTARGET_SCENE_VELOCITY_TILE1},
    {61, "dofFloatZSampler", kKeep, 0x61, 0},
    {62, "dofHalfPrepassSampler", kTarget, 0x61, R_RENDERTARGET_DOF_HALF_PREPASS},
    {63, "dofHalfColorSampler", kTarget, 0x61, R_RENDERTARGET_DOF_HALF_COLOR},
    {64, "dofHalfAlphaSampler", kTarget, 0x61, R_RENDERTARGET_DOF_HALF_ALPHA},
    {65, "dofTile0Sampler", kTarget, 0x61, R_RENDERTARGET_DOF_TILE0},
    {66, "dofTile1Sampler", kTarget, 0x61, R_RENDERTARGET_DOF_TILE1},
    {67, "sceneSpecularSampler", kTarget, 0x61, R_RENDERTARGET_SCENE_SPECULAR},
    {68, "sceneAlbedoSampler", kTarget, 0x61, R_RENDERTARGET_SCENE_ALBEDO},
    {69, "TEXTURE_SRC_CODE_GENERIC_FLOAT_DATA", kKeep, 0x61, 0},
    {70, "ui3DSampler", kTarget, 0x62, R_RENDERTARGET_UI3D},
    {R_CODE_TEXTURE_FONT_CACHE, "fontcache", kGlyphCache, 0x02, 0},
};

// Spreads the sparse rows into an array indexed by slot, so a name lookup needs no search. Two
// rows with the same slot would leave the later one's name.
struct CodeTextureNames {
  const char* names[GFX_CODE_TEXTURE_COUNT] = {};
  CodeTextureNames() {
    for (const CodeTextureRow& row : kRows) names[row.slot] = row.name;
  }
};
const CodeTextureNames kNames;

}  // namespace

const char* R_GetCodeTextureName(int slot) {
  // Out-of-range slots and nameless ones share the empty string, so a caller can print the result
  // without a null check.
  if (slot < 0 || slot >= GFX_CODE_TEXTURE_COUNT || !kNames.names[slot]) return "";
  return kNames.names[slot];
}

static GfxImageResource* R_CodeTextureImage(const CodeTextureRow& row) {
  const GfxBuiltinImages* b = R_GetBuiltinImages();
  const GfxImage* image = nullptr;
  switch (row.source) {
    case kKeep: return nullptr;
    case kBlack: image = b->black; break;
    case kWhite: image = b->white; break;
    case kGrey: image = b->grey; break;
    case kFlatNormal: image = b->flatNormal; break;
    case kCinematicY: image = Dvar_GetBoolByHash(kDvarCinematicWhite) ? b->white : b->black; break;
    // A colour-blind filter image, when there is one, takes precedence over the built-in table.
    case kDaltonize: image = R_GetColorBlindFilterImage() ? R_GetColorBlindFilterImage() : b->daltonize; break;
    case kRandomRotations: image = b->randomRotations; break;
    case kDefaultDepth: image = b->defaultDepth; break;
    case kGlyphCache: image = b->glyphCache; break;
    case kTarget: {
      // A render target already holds a GfxImageResource, so it returns here and skips the cast
      // below. A target that does not exist gives a null slot.
      const GfxRenderTarget* target = R_GetRenderTarget(static_cast<GfxRenderTargetId>(row.target));
      return target ? target->image : nullptr;
    }
  }
  // The table holds the state cache's records; the built-in images begin as they do.
  return const_cast<GfxImageResource*>(R_GetImageResourceOfImage(image));
}

// The order matters: the loop nulls slots 13 to 17, whose rows are kKeep, and only then does the
// frame step fill them. Run the other way round, the loop would wipe the frame's images.
void R_ResetBackEndTextures() {
  GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  for (const CodeTextureRow& row : kRows) {
    constants.textures[row.slot] = R_CodeTextureImage(row);
    constants.samplers[row.slot] = row.sampler;
  }
  // The slots each frame fills: the main thread, a frame ahead, may have filled them on objects
  // a reset just released, so they are filled again on the present ones.
  R_UpdateFrameCodeTextures();
  R_SetModelLightingCodeTexture();
}

void R_InitCodeTextures() {
  R_SetViewportToDisplay();
  R_ResetBackEndTextures();
}

void R_SetWorldCodeTexture() {
  // Slot 28 is a kKeep row, so each reset clears it and this has to run again afterwards.
  R_GetCodeStateTemplate()->constants.textures[28] =
      const_cast<GfxImageResource*>(R_GetImageResourceOfImage(R_GetWorldCodeImage()));
}

void R_UpdateFrameCodeTextures() {
  // The position in this list is the slot's offset from 13: the third entry, the float depth
  // target, goes to slot 15. Reordering the list moves images to other slots.
  static const GfxRenderTargetId kFrameTargets[5] = {
      R_RENDERTARGET_RESOLVED_POST_SUN, R_RENDERTARGET_SCENE_MIPMAP, R_RENDERTARGET_FLOAT_Z,
      R_RENDERTARGET_BLUR_DISTORTION_MIPMAP, R_RENDERTARGET_RESOLVED_SCENE};
  GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  for (int i = 0; i < 5; i++) {
    const GfxRenderTarget* target = R_GetRenderTarget(kFrameTargets[i]);
    // A missing target clears its slot, so no image of an earlier target stays bound there.
    GfxImageResource* image = target ? target->image : nullptr;
    // In a steady frame all five slots match and the render thread is not disturbed. Only the
    // image is compared and written; the sampler bytes stay as the table set them.
    if (constants.textures[13 + i] == image) continue;
    // The render thread copies the template at each frame's start: it must not run meanwhile.
    R_PauseRenderThread();
    constants.textures[13 + i] = image;
  }
}
