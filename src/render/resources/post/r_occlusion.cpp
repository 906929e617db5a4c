// The post-opaque pass and the screen-space occlusion chain.

#include "render/resources/post/r_occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/resources/post/r_hemiao.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_frame.h"

namespace {

// The published configuration's feature bit that leaves the occlusion targets unmade.
constexpr uint32_t R_FEATURE_NO_OCCLUSION_TARGETS = 0x8;

// Settings are found by hash alone, so a value here must be the same where a setting is registered
// and where it is read.
constexpr uint32_t kDvarHbaoBlendOverwrite = 0xBC995C1B;
constexpr uint32_t kDvarHbaoFixedIntensity = 0x84D05F99;
constexpr uint32_t kDvarHbaoFixedMix = 0x296B2DBE;
constexpr uint32_t kDvarHbaoRadius = 0x29C0834A;
constexpr uint32_t kDvarHbaoBias = 0x3EF64A0B;
constexpr uint32_t kDvarHbaoSmallScale = 0x2B1BDD65;
constexpr uint32_t kDvarHbaoLargeScale = 0x39DA34FD;
constexpr uint32_t kDvarHbaoPower = 0x3EF5994E;
constexpr uint32_t kDvarHbaoBlur = 0xADBF3CEA;
constexpr uint32_t kDvarHbaoBlurSharpness = 0x063D65B8;
constexpr uint32_t kDvarHbaoMetres = 0x67F16A3C;
constexpr uint8_t kFloatZPassSampler = 0x18;
// The occlusion values' own settings (the light set's columns), read under the override.
constexpr uint32_t kDvarOverridePower = 0x6D6C50E7;
constexpr uint32_t kDvarOverrideWidth = 0xCF206A96;  // pixels of a 720-line display
constexpr uint32_t kDvarOverrideGapFalloff = 0xA93416C6;
constexpr uint32_t kDvarOverrideGradientFalloff = 0xB36FCF56;
constexpr uint32_t kDvarOverrideFadeDepth = 0x54580A2B;
constexpr uint32_t kDvarOverrideRejectDepth = 0xC5051EB2;
constexpr uint32_t kDvarOverrideHemiStrength = 0xC9C362CC;
constexpr uint32_t kDvarOverrideHemiPower = 0xF241ECF6;
constexpr uint32_t kDvarOverrideHemiRejectionFalloff = 0x47ADF8F6;
// R_SetSSAOConstants divides the target's size by a literal 8 to tile this texture, so the two
// must change together.
constexpr int kRotationSide = 8;

// The serial records which device made the texture; a handle whose serial differs from the current
// device's is neither used nor released.
struct OcclusionGlobals {
  GpuTexture* rotations;
  GfxImageResource rotationsImage;
  uint32_t serial;
};
OcclusionGlobals s_occlusion;

// Radius scale per technique index.
constexpr float kRadiusScale[4] = {1, 2, 2, 2};

const GfxViewOcclusion& R_Occ(const GfxViewInfo* view) { return view->post.occlusion; }
uint32_t R_Technique(const GfxViewInfo* view) { return R_GetAOTechnique(view); }

// Relies on the ids of a chain being consecutive: the multi-resolution path adds 0 to 4 to the
// first depth, occlusion and blurred level.
GfxRenderTargetId R_Id(uint32_t base, int offset) { return static_cast<GfxRenderTargetId>(base + offset); }

// The occlusion constants of the pass for an occlusion texture of width w.
void R_WriteOcclusionConstants(const GfxViewInfo* view, uint32_t technique, float width) {
  const GfxViewOcclusion& o = R_Occ(view);
  GfxCodeState* state = R_PostCodeState();
  const float radius = static_cast<float>(R_OcclusionSampleRadius(view, technique));
  // The sample radius in pixels becomes a step in texture units, horizontal only; a missing
  // target's width of 0 gives a step of 0 and no division.
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, o.p0, o.p1, width > 0 ? radius / width : 0, 0);
  const float i = o.intensity * o.luminanceScale;
  // The usual luma weights scaled by the intensity, so that a dot product with a colour gives its
  // weighted brightness; the plain intensity travels in the last component.
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_COLOR_COEFF, 0.299f * i, 0.587f * i, 0.114f * i, o.intensity);
}

enum BlurDirection { R_BLUR_HORIZONTAL, R_BLUR_VERTICAL };

// One blur draw: the step along its axis, the occlusion and the depth of its level as inputs.
void R_SetSSAOBlurStep(const GfxViewInfo* view, uint32_t technique, BlurDirection direction,
                       GfxRenderTargetId source, GfxRenderTargetId depth) {
  const GfxViewOcclusion& o = R_Occ(view);
  GfxCodeState* state = R_PostCodeState();
  const float radius = static_cast<float>(R_OcclusionSampleRadius(view, technique));
  const float w = R_PostTargetWidth(source), h = R_PostTargetHeight(source);
  // Only the blurred axis gets a step, the other stays 0. A radius of 2 on a source 960 wide steps
  // by 2 / 960 horizontally.
  const float sx = direction == R_BLUR_HORIZONTAL && w > 0 ? radius / w : 0.0f;
  const float sy = direction == R_BLUR_VERTICAL && h > 0 ? radius / h : 0.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, o.p0, o.p1, sx, sy);
  const float i = o.intensity * o.luminanceScale;
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_COLOR_COEFF, 0.299f * i, 0.587f * i, 0.114f * i, o.intensity);
  R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, source);
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, depth);
}

// Source and destination must differ, and the depth must belong to the source's level. The step
// constant is left set for this axis, so whoever reads it next has to write it again.
void R_Blur(const GfxViewInfo* view, uint32_t technique, BlurDirection direction, GfxRenderTargetId source,
            GfxRenderTargetId depth, GfxRenderTargetId destination) {
  R_SetSSAOBlurStep(view, technique, direction, source, depth);
  R_PostDraw("ssao_blur_lq", destination);
}

void R_ZDownsample(GfxRenderTargetId source, GfxRenderTargetId destination) {
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, source);
  R_SetRenderSourceSize(R_PostCodeState(), source);
  R_PostDraw("ssao_zdownsample", destination);
}

// The offsets and the rotation tiling come from the size of the target, not of the depth, so the
// constants are set anew for each level drawn.
void R_Calc(const GfxViewInfo* view, GfxRenderTargetId depth, GfxRenderTargetId target) {
  R_SetSSAOConstants(&R_Occ(view), target);
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, depth);
  R_SetCodeImage(TEXTURE_SRC_CODE_RANDOM_ROTATIONS, R_GetRandomRotationsImage());
  R_PostDraw(R_SSAOCalcMaterial(&R_Occ(view), R_Technique(view)), target);
}

// Keeps the smaller of the target's occlusion and the ambient shadows'.
void R_FeedbackMin(GfxRenderTargetId target) {
  R_PostSetTexture(TEXTURE_SRC_CODE_FEEDBACK, R_RENDERTARGET_MDAO);
  R_PostDraw("feedbackmin", target);
}

// Runs the occlusion at one size and leaves the result, its constants and the full-size depth
// bound for the final draw. The blur modes act as follows, whatever their names suggest:
// CALCULATED skips the blur, BLURRED runs both axes, and the remaining mode stops after the
// vertical one.
void R_RunSingleResolution(const GfxViewInfo* view, const GfxViewOcclusion* o) {
  const uint32_t technique = R_Technique(view);
  GfxRenderTargetId depth = R_RENDERTARGET_FLOAT_Z, target = R_RENDERTARGET_SSAO;
  const bool shadows = R_AmbientShadowsLevel(view) != 0;
  if (o->halfResolution) {
    target = R_RENDERTARGET_SSAO_MIP1;
    if (shadows) {
      // With ambient shadows on, their reduced depth is reused in place of a new downsample, so it
      // must be filled before this pass.
      depth = R_RENDERTARGET_MDAO_FLOATZ_SCALED;
    } else {
      R_ZDownsample(R_RENDERTARGET_FLOAT_Z, R_RENDERTARGET_SSAO_FLOATZ_MIP1);
      depth = R_RENDERTARGET_SSAO_FLOATZ_MIP1;
    }
  }
  R_Calc(view, depth, target);
  // Merged before the blur, so that the ambient shadows are smoothed along with the occlusion.
  if (shadows) R_FeedbackMin(target);
  GfxRenderTargetId result = target;
  if (o->blurMode != R_AO_BLUR_CALCULATED) {
    // At full size the two blurs go from SSAO to the intermediate and back; at half size the first
    // level goes through its own intermediate and the horizontal blur ends in SSAO.
    const GfxRenderTargetId b = o->halfResolution ? R_RENDERTARGET_SSAO_BLURRED_W1H0 : R_RENDERTARGET_SSAO_BLURRED;
    R_Blur(view, technique, R_BLUR_VERTICAL, target, depth, b);
    result = b;
    if (o->blurMode == R_AO_BLUR_BLURRED) {
      R_Blur(view, technique, R_BLUR_HORIZONTAL, b, depth, R_RENDERTARGET_SSAO);
      result = R_RENDERTARGET_SSAO;
    }
  }
  // The blurs left a step for their own axis and source, so the constants are written again for
  // the texture the final draw reads.
  R_WriteOcclusionConstants(view, technique, R_PostTargetWidth(result));
  R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, result);
  // The half-size path left the reduced depth in this slot; at full size it already holds the full
  // depth.
  if (o->halfResolution) R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_FLOAT_Z);
}

// Works over five reduced levels in phases: all depths, then all occlusion, then the blurs, then
// the upsample. Each depth level is made from the one above it, so the first loop must run from
// fine to coarse.
void R_RunMultiResolution(const GfxViewInfo* view, const GfxViewOcclusion* o) {
  const uint32_t technique = R_Technique(view);
  GfxRenderTargetId previous = R_RENDERTARGET_FLOAT_Z;
  for (int i = 0; i < 5; i++) {
    R_ZDownsample(previous, R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i));
    previous = R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i);
  }
  for (int i = 0; i < 5; i++) R_Calc(view, R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i), R_Id(R_RENDERTARGET_SSAO_MIP1, i));
  if (o->blurMode != R_AO_BLUR_CALCULATED) {
    for (int i = 0; i < 5; i++) {
      const GfxRenderTargetId level = R_Id(R_RENDERTARGET_SSAO_MIP1, i), depth = R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i);
      R_Blur(view, technique, R_BLUR_VERTICAL, level, depth, R_Id(R_RENDERTARGET_SSAO_BLURRED_MIP1, i));
      // The second blur writes back into the level it started from, so the upsample finds its
      // input in the same targets whether or not a blur ran.
      R_Blur(view, technique, R_BLUR_HORIZONTAL, R_Id(R_RENDERTARGET_SSAO_BLURRED_MIP1, i), depth, level);
    }
  }
  if (o->blurMode == R_AO_BLUR_DISABLED) {
    static const float kWeights[4] = {0.5f, 0.67f, 0.75f, 0.875f};
    GfxCodeState* state = R_PostCodeState();
    // Runs from coarse to fine because each blended level is the source of the next step. The
    // weight grows on the way: i = 4 blends with 0.5 and i = 1 with 0.875.
    for (int i = 4; i >= 1; i--) {
      // Level i + 1 (MIP index i) blended into level i.
      R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, R_Id(R_RENDERTARGET_SSAO_MIP1, i));
      R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i));
      // The feedback slot carries the finer level's depth here, next to the coarser depth in the
      // usual slot, giving the bilateral filter both sides.
      R_PostSetTexture(TEXTURE_SRC_CODE_FEEDBACK, R_Id(R_RENDERTARGET_SSAO_FLOATZ_MIP1, i - 1));
      R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_UPSAMPLE_WEIGHT, 0, 0, 0, kWeights[4 - i]);
      R_PostDraw("ssao_bilateral_upsample_blend", R_Id(R_RENDERTARGET_SSAO_MIP1, i - 1));
    }
    R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, R_RENDERTARGET_SSAO_MIP1);
    R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_SSAO_FLOATZ_MIP1);
    R_PostSetTexture(TEXTURE_SRC_CODE_FEEDBACK, R_RENDERTARGET_FLOAT_Z);
    // The last step replaces the target with weight 1, since the full-size target holds no
    // occlusion of this chain to blend with.
    R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_UPSAMPLE_WEIGHT, 0, 0, 0, 1);
    R_PostDraw("ssao_bilateral_upsample_replace", R_RENDERTARGET_SSAO);
  }
  // Here the shadows are merged once, at full size after the upsample, and not per level.
  if (R_AmbientShadowsLevel(view)) R_FeedbackMin(R_RENDERTARGET_SSAO);
  R_WriteOcclusionConstants(view, technique, R_PostTargetWidth(R_RENDERTARGET_SSAO));
  R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, R_RENDERTARGET_SSAO);
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_FLOAT_Z);
}

// The scene target a draw of the pass writes: a target with depth is drawn through its twin
// without it.
GfxRenderTargetId R_NoDepthTwin(GfxRenderTargetId id) {
  // Meant for the frame buffer and the two scene targets: any other target with a depth view would
  // come back as the ping-pong's twin. A target without depth, or an unknown one, is returned
  // unchanged.
  const GfxRenderTarget* t = R_GetRenderTarget(id);
  if (!t || !t->depthView) return id;
  if (id == R_RENDERTARGET_FRAME_BUFFER) return R_RENDERTARGET_FRAME_BUFFER_NODEPTH;
  if (id == R_RENDERTARGET_SCENE) return R_RENDERTARGET_SCENE_NODEPTH;
  return R_RENDERTARGET_SCENE_PINGPONG_NODEPTH;
}

// Each value pairs its setting with the level's value: a setting never changed leaves the
// level's, so that one value can be tuned while the others keep the level's look.
void R_OverrideOcclusionValues(GfxViewOcclusion* block) {
  struct Pair {
    uint32_t hash;
    float* value;
  };
  const Pair pairs[] = {
      {R_DVAR_HASH_AO_OVERRIDE_STRENGTH, &block->intensity},
      {kDvarOverridePower, &block->p0},
      {kDvarOverrideWidth, &block->radius},
      {kDvarOverrideGapFalloff, &block->c},
      {kDvarOverrideGradientFalloff, &block->d},
      {kDvarOverrideFadeDepth, &block->e},
      {kDvarOverrideRejectDepth, &block->f},
      {kDvarOverrideHemiStrength, &block->hemiIntensity},
      {kDvarOverrideHemiPower, &block->hemiValues[0]},
      {kDvarOverrideHemiRejectionFalloff, &block->hemiValues[1]},
  };
  for (const Pair& p : pairs) {
    const Dvar* setting = Dvar_FindByHash(p.hash);
    if (setting && setting->modified) *p.value = setting->current.value;
  }
  // The rejection depth's pixel scale follows the width in use, as the level's does.
  block->g = std::max(block->radius, 1.0f);
}

}  // namespace

// The order of these names is part of the code: the chosen index is stored as the technique,
// variant, blur mode or sample count and compared or used as a table index. By default the
// technique is 3 and the highest allowed is 2, so a view ends up with 2.
void R_RegisterOcclusionSettings() {
  static const char* const kTechniques[] = {"0_Off", "1_Low", "2_High", "3_HBAO", nullptr};
  static const char* const kVariants[] = {"Original", "QZ6", nullptr};
  static const char* const kBlurModes[] = {"Disabled", "Calculated", "Blurred", nullptr};
  static const char* const kSamples[] = {"4", "7", "8", "16", "auto", nullptr};
  Dvar_RegisterEnum(R_DVAR_HASH_AO_TECHNIQUE, "", kTechniques, 3, 0x44);
  Dvar_RegisterInt(R_DVAR_HASH_AO_MAX_TECHNIQUE, "", 2, 0, 3, 0x1);
  Dvar_RegisterEnum(R_DVAR_HASH_AO_VARIANT, "", kVariants, 1, 0);
  Dvar_RegisterBool(R_DVAR_HASH_AO_HALF_RES, "", true, 0);
  Dvar_RegisterBool(R_DVAR_HASH_AO_MULTI_RES, "", false, 0);
  Dvar_RegisterEnum(R_DVAR_HASH_AO_BLUR_MODE, "", kBlurModes, 0, 0);
  Dvar_RegisterInt(R_DVAR_HASH_AO_VALUE, "", 0, 0, 5, 0);
  Dvar_RegisterEnum(R_DVAR_HASH_AO_SAMPLES, "", kSamples, 4, 0);
}

void R_RegisterHBAOSettings() {
  Dvar_RegisterBool(kDvarHbaoBlendOverwrite, "", false, 0x44);
  Dvar_RegisterFloat(R_DVAR_HASH_HBAO_INTENSITY_SCALE, "", 1.0f, 0.0f, 16.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoFixedIntensity, "", 1.0f, 0.0f, 100.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoFixedMix, "", 0.0f, 0.0f, 1.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoRadius, "", 1.1f, 0.0f, 64.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoBias, "", 0.2f, 0.0f, 1.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoSmallScale, "", 0.5f, 0.0f, 4.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoLargeScale, "", 1.0f, 0.0f, 4.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoPower, "", 1.1f, 0.0f, 10.0f, 0x44);
  Dvar_RegisterBool(kDvarHbaoBlur, "", true, 0x44);
  Dvar_RegisterFloat(kDvarHbaoBlurSharpness, "", 8.0f, 0.0f, 10.0f, 0x44);
  Dvar_RegisterFloat(kDvarHbaoMetres, "", 16.0f, 0.0f, 100.0f, 0x44);
}

void R_SetupViewOcclusion(GfxViewInfo* view, const GfxViewOcclusion* level) {
  GfxViewOcclusion* block = &view->post.occlusion;
  *block = *level;
  // Must come after the level's values are copied, which it edits, and before the intensity test
  // below, which has to see the overridden strength.
  if (Dvar_GetBoolByHash(R_DVAR_HASH_AO_OVERRIDE)) R_OverrideOcclusionValues(block);
  uint32_t technique = static_cast<uint32_t>(Dvar_GetIntByHash(R_DVAR_HASH_AO_TECHNIQUE));
  if (technique == R_AO_HBAO_PLUS && !R_HasHBAOContext()) technique = R_AO_HIGH;
  // A negative limit becomes 0 before the unsigned cast; cast directly, -1 would be the largest
  // value and lift the limit altogether.
  const uint32_t highest = static_cast<uint32_t>(std::max(Dvar_GetIntByHash(R_DVAR_HASH_AO_MAX_TECHNIQUE), 0));
  technique = std::min(technique, highest);
  // A renderer started with the occlusion allowed none made no occlusion targets to draw into.
  const GfxVidConfig* vid = R_GetVidConfig();
  if (vid && (vid->featureFlags & R_FEATURE_NO_OCCLUSION_TARGETS)) technique = R_AO_OFF;
  // The strength tested is that of the form in use, compute or drawn. Written as a negated
  // comparison, it switches the occlusion off for a NaN as well as for 0 and below.
  if (!((block->hemi ? block->hemiIntensity : block->intensity) > 0.0f)) technique = R_AO_OFF;
  // Stored only after the fallback, the limit, the feature bit and the strength have had their
  // say; the bytes below are derived from the same final value.
  view->ambientOcclusion = technique;
  block->variant = static_cast<uint8_t>(Dvar_GetIntByHash(R_DVAR_HASH_AO_VARIANT));
  block->blurMode = static_cast<uint8_t>(Dvar_GetIntByHash(R_DVAR_HASH_AO_BLUR_MODE));
  block->value = static_cast<uint8_t>(Dvar_GetIntByHash(R_DVAR_HASH_AO_VALUE));
  block->sampleCount = static_cast<uint8_t>(Dvar_GetIntByHash(R_DVAR_HASH_AO_SAMPLES));
  block->multiResolution = Dvar_GetBoolByHash(R_DVAR_HASH_AO_MULTI_RES) ? 1 : 0;
  block->halfResolution = technique != R_AO_HBAO_PLUS && Dvar_GetBoolByHash(R_DVAR_HASH_AO_HALF_RES) ? 1 : 0;
  // The compute occlusion serves the two own techniques; the level's block carries its switch.
  view->hemisphericalOcclusion = (technique == R_AO_LOW || technique == R_AO_HIGH) && block->hemi ? 1 : 0;
}

// What this makes is the 8 by 8 texture of rotations that R_Calc binds. An earlier texture is
// released first, so it can be called again after a device change.
void R_CreateHBAOContext() {
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  R_ReleaseHBAOContext();
  // 64 unit vectors of irregular angles, the first four fixed.
  float texels[kRotationSide * kRotationSide][2] = {{0.31885f, 0.94775f}, {0.81445f, -0.58008f}, {0.96533f, 0.26147f},
                                                    {0.65723f, 0.75342f}};
  for (int i = 4; i < kRotationSide * kRotationSide; i++) {
    // Steps by the golden angle with a sine added to break its regularity, then wraps at a full
    // turn. No random source is involved, so each run builds the same texture.
    const double angle = std::fmod(i * 2.39996322972865332 + 0.5 * std::sin(i * 1.7), 6.283185307179586);
    texels[i][0] = static_cast<float>(std::cos(angle));
    texels[i][1] = static_cast<float>(std::sin(angle));
  }
  const GpuTextureDesc desc = {kRotationSide, kRotationSide, 1, 1, 1, GPU_FORMAT_R32G32_FLOAT,
                               GPU_TEXTURE_SHADER_RESOURCE};
  OcclusionGlobals& g = s_occlusion;
  g.rotations = Gpu_CreateTexture(&desc, texels);
  // Taken right after creation, so the release and the getter can tell this device's handles from
  // those of an earlier one.
  g.serial = Gpu_GetDeviceSerial();
  g.rotationsImage = {};
  g.rotationsImage.texture = g.rotations;
  g.rotationsImage.shaderView =
      g.rotations ? Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, g.rotations, GPU_FORMAT_R32G32_FLOAT) : nullptr;
  g.rotationsImage.width = g.rotationsImage.height = kRotationSide;
  g.rotationsImage.depth = 1;
  g.rotationsImage.name = "<random rotations>";
  // The vendor library has no build for this platform: no context is made.
}

void R_ReleaseHBAOContext() {
  OcclusionGlobals& g = s_occlusion;
  // Handles are released only on the device that made them, the view before its texture. After a
  // device change they are merely forgotten. The globals are zeroed either way, so a second call
  // does nothing more.
  if (g.rotations && g.serial == Gpu_GetDeviceSerial() && Gpu_GetBackend() != GPU_BACKEND_NONE) {
    if (g.rotationsImage.shaderView) Gpu_ReleaseView(g.rotationsImage.shaderView);
    Gpu_ReleaseTexture(g.rotations);
  }
  g = {};
}

// With this false, R_SetupViewOcclusion turns technique 3 into 2 before the limit is applied.
bool R_HasHBAOContext() { return false; }

// Null before creation, after a release and once the device's serial has moved on, even while the
// old handle is still stored.
const GfxImageResource* R_GetRandomRotationsImage() {
  const OcclusionGlobals& g = s_occlusion;
  return g.rotations && g.serial == Gpu_GetDeviceSerial() ? &g.rotationsImage : nullptr;
}

// Packs the final draw's variant into an index: the occlusion quality in the low two bits, the fog
// features as flags above. An active technique decides the quality; qualitySource counts only
// without one, which is how ambient shadows alone select a material.
uint32_t R_PostOpaqueMaterialIndex(const GfxViewInfo* view, uint32_t qualitySource, bool fog) {
  uint32_t quality = qualitySource;
  const uint32_t technique = R_Technique(view);
  if (technique == R_AO_LOW) {
    quality = 1;
  } else if (technique == R_AO_HIGH || technique == R_AO_HBAO_PLUS) {
    quality = 2;
  }
  uint32_t index = std::min(quality, 3u);
  if (fog) {
    const GfxViewFog& f = view->post.fog;
    const bool second = f.model == 1;
    index |= second ? R_POST_OPAQUE_DFOG : R_POST_OPAQUE_FOG;
    const float d = f.heightDensity[second ? 1 : 0];
    // ln 2 / d is the height over which a density falling off at rate d halves. For d = 0.001 that
    // is about 693 and the height term is kept; for d = 0.000005 it is about 138629, so the fog
    // hardly varies and the cheaper variant is used.
    if (d > 0.0f && 0.69314718f / d < 99000.0f) index |= R_POST_OPAQUE_HF;
    if (!second && f.startDistance < 8910.0f) index |= R_POST_OPAQUE_FSF;
  }
  return index;
}

// Builds each name once in a static table, so the pointer stays valid and the same index returns
// the same pointer. Quality 2 with the FOG and HF flags gives "postopaquefx_ssaohq_fog_hf".
const char* R_PostOpaqueMaterialName(uint32_t index) {
  static const char* const kOcclusion[3] = {"", "_ssaolq", "_ssaohq"};
  const uint32_t quality = index & 3;
  if (quality == 3 || index >= 64) return nullptr;
  const bool fog = index & R_POST_OPAQUE_FOG, dfog = index & R_POST_OPAQUE_DFOG;
  const bool hf = index & R_POST_OPAQUE_HF, fsf = index & R_POST_OPAQUE_FSF;
  // Refuses combinations without a material: both fog models together, a height or start-distance
  // flag without the fog it belongs to, and index 0, which has nothing to draw.
  if ((fog && dfog) || (hf && !fog && !dfog) || (fsf && !fog) || index == 0) return nullptr;
  static char names[64][48];
  char* name = names[index];
  if (!name[0]) {
    snprintf(name, sizeof(names[0]), "postopaquefx%s%s%s%s", kOcclusion[quality], fog ? "_fog" : dfog ? "_dfog" : "",
             hf ? "_hf" : "", fsf ? "_fsf" : "");
  }
  return name;
}

bool R_ViewNeedsFog(const GfxViewInfo* view) {
  const GfxViewFog& f = view->post.fog;
  // For model 1 the vector (0, 1, 0, 0) means no fog. It is compared exactly, so any other value,
  // however close, makes the pass run.
  if (f.model == 1) return !(f.vector[0] == 0.0f && f.vector[1] == 1.0f && f.vector[2] == 0.0f && f.vector[3] == 0.0f);
  return f.density > 0.0f;
}

int R_AmbientShadowsLevel(const GfxViewInfo* view) {
  return (view->flags & GFX_VIEW_MODEL_AO) ? R_Occ(view).ambientShadows : 0;
}

// Any one of the three inputs is enough. They are the same ones that make R_PostOpaqueEffects
// compute a nonzero index, so a new condition belongs in both.
int R_PostOpaqueRuns(const GfxViewInfo* view) {
  return R_Technique(view) != 0 || R_AmbientShadowsLevel(view) != 0 || R_ViewNeedsFog(view) ? 1 : 0;
}

// The pass reads one scene target and writes the other, so the scene starts in the ping-pong
// exactly when the pass is due to run.
GfxRenderTargetId R_PostOpaqueSceneTarget(const GfxViewInfo* view) {
  return R_PostOpaqueRuns(view) ? R_RENDERTARGET_SCENE_PINGPONG : R_RENDERTARGET_SCENE;
}

int R_OcclusionSampleRadius(const GfxViewInfo* view, uint32_t technique) {
  const GfxViewOcclusion& o = R_Occ(view);
  const float half = o.halfResolution || o.multiResolution ? 0.5f : 1.0f;
  // The radius is in pixels of a 720-line display.
  const float pixels = o.radius * R_GetVidConfig()->renderHeight / 720.0f;
  // Rounds to the nearest pixel. A radius of 4 at 1440 lines is 8 pixels; technique 2 doubles it,
  // a half-size chain halves it, and the result is 8. The bound at 3 keeps the table lookup in
  // range, and the result never falls below 1.
  const float scaled = std::floor(kRadiusScale[std::min(technique, 3u)] * pixels * half + 0.5f);
  return std::max(static_cast<int>(scaled), 1);
}

void R_SetSSAOConstants(const GfxViewOcclusion* o, GfxRenderTargetId target) {
  GfxCodeState* state = R_PostCodeState();
  const float w = std::max(R_PostTargetWidth(target), 1.0f), h = std::max(R_PostTargetHeight(target), 1.0f);
  // The radius as a fraction of the display's height, which makes the effect's size independent of
  // resolution. For a radius of 8 on a 960 by 540 target, h * r is 6 pixels, so the horizontal
  // scale is 6 / 960 and the vertical one 8 / 720.
  const float r = o->radius / 720.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE, o->c != 0.0f ? -1.0f / o->c : 0.0f, o->d * o->d,
                    o->a, o->b * o->a);
  // How often the 8-texel rotation texture repeats across the target: 120 times for a width of
  // 960.
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_UV_TO_ROT_SCALE_AND_FADE, w / 8.0f, h / 8.0f, o->e, 0.0f);
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_SAMPLE_MAT_SCALE, h * r / w, h * r / w, -r, r);
  // The rejection depth shrinks with the radius in pixels and is capped by f. With h * r = 6, e =
  // 100 and g = 8 it is 75, which an f of 50 cuts to 50, and the shader gets 1 / 50. A g of 0 uses
  // f alone, and a result of 0 is passed on as 0 and not divided by.
  const float reject = std::min(o->f, o->g > 0.0f ? h * r * o->e / o->g : o->f);
  R_SetCodeConstant(state, CONST_SRC_CODE_SSAO_DEPTH_OFFSET_REJECT, 1.0f / w, 1.0f / h, 0.0f,
                    reject != 0.0f ? 1.0f / reject : 0.0f);
}

const char* R_SSAOCalcMaterial(const GfxViewOcclusion* o, uint32_t technique) {
  const bool low = technique == R_AO_LOW;
  if (o->variant == 0) return low ? "ssao_calc_original_lq" : "ssao_calc_original_hq";
  static const char* const kBySamples[4] = {"ssao_calc_4", "ssao_calc_7", "ssao_calc_8", "ssao_calc_16"};
  // The table follows the order of the names registered for the sample setting; the index after
  // the last count means automatic.
  if (o->sampleCount < R_AO_SAMPLES_AUTO) return kBySamples[o->sampleCount];
  // Automatic takes more samples at reduced size, where fewer pixels are shaded: 8 in place of 4
  // for the low technique, 16 in place of 7 for the others.
  const bool reduced = o->halfResolution || o->multiResolution;
  if (low) return reduced ? "ssao_calc_8" : "ssao_calc_4";
  return reduced ? "ssao_calc_16" : "ssao_calc_7";
}

void R_RunOcclusionChain(const GfxViewInfo* view, const GfxViewOcclusion* block) {
  // Technique 3 has no library context on this platform and draws the chain of technique 2.
  if (block->multiResolution) {
    R_RunMultiResolution(view, block);
  } else {
    R_RunSingleResolution(view, block);
  }
}

// Prepares exactly one source of occlusion. The compute form is tested first because it comes with
// a nonzero technique too, and needs only its constants here since R_HemiAO does its work later.
void R_SetupOcclusion(const GfxViewInfo* view, uint32_t qualitySource, uint32_t technique, uint32_t ambientShadows) {
  (void)qualitySource;
  if (view->hemisphericalOcclusion) {
    R_WriteOcclusionConstants(view, technique, R_PostTargetWidth(R_RENDERTARGET_SSAO));
  } else if (technique) {
    R_RunOcclusionChain(view, &R_Occ(view));
  } else if (ambientShadows) {
    // With no technique on, the ambient shadows' own target stands in as the occlusion, and their
    // level takes the technique's place in choosing the radius scale.
    R_PostSetTexture(TEXTURE_SRC_CODE_SSAO, R_RENDERTARGET_MDAO);
    R_WriteOcclusionConstants(view, ambientShadows, R_PostTargetWidth(R_RENDERTARGET_MDAO));
  }
}

void R_SetFogConstants(const GfxViewInfo* view) {
  const GfxViewFog& f = view->post.fog;
  GfxCodeState* state = R_PostCodeState();
  const bool second = f.model == 1;
  const float* d = f.direction[second ? 1 : 0];
  float a[3];
  // Combines the three rows weighted by the direction's components, which turns it into the space
  // the rows are written in; a direction of (0, 0, 1) yields rows[2], the vector passed on as up.
  for (int c = 0; c < 3; c++) a[c] = d[0] * f.rows[0][c] + d[1] * f.rows[1][c] + d[2] * f.rows[2][c];
  const float* up = f.rows[2];
  // The two fog models read partly different constants: the sun direction for one, the direction
  // with its own fourth value and the scaled density for the other.
  if (second) {
    R_SetCodeConstant(state, CONST_SRC_CODE_FOG_SUN_DIR, a[0], a[1], a[2], 0.0f);
    R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_6, up[0], up[1], up[2], 0.0f);
  } else {
    R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_4, a[0], a[1], a[2], d[3]);
    R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_6, up[0], up[1], up[2], f.density * f.densityScale);
  }
  R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_0, f.color[0], f.color[1], f.color[2], f.color[3]);
  // For model 1 the last component is 1 - vector[1], so the neutral vector of R_ViewNeedsFog
  // arrives as 0.
  R_SetCodeConstant(state, CONST_SRC_CODE_ATMOS_FOG_PARMS_5, f.startDistance, f.heightDensity[second ? 1 : 0], f.vector[0],
                    second ? 1.0f - f.vector[1] : f.maxOpacity);
}

// Runs the occlusion setup, then draws the scene from its current target into the other with
// occlusion and fog applied. It returns before taking any lock when the index is 0 or has no
// material.
void R_PostOpaqueEffects(GfxViewInfo* view) {
  const uint32_t technique = R_Technique(view);
  const uint32_t shadows = static_cast<uint32_t>(R_AmbientShadowsLevel(view));
  const bool fog = R_ViewNeedsFog(view);
  const uint32_t index = R_PostOpaqueMaterialIndex(view, technique ? technique : shadows, fog);
  const char* material = R_PostOpaqueMaterialName(index);
  if (!index || !material) return;
  // The pass holds the device twice: its own hold around the bracket's.
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_SetupPassForView(context.state, view);
  R_LockGfxDevice(context);
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  R_SetViewportValues(context.state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                      view->sceneViewport.height);
  R_Set2DView(context.state);
  // A reference into the live state, not a copy: the depth slot uses the pass's own sampler from
  // here on, and both exits must put the saved one back.
  uint8_t& sampler = context.state->constants.samplers[TEXTURE_SRC_CODE_FLOATZ];
  const uint8_t saved = sampler;
  sampler = kFloatZPassSampler;
  // Must come before the flip below: the chain draws into its own targets and leaves its result
  // bound for the final draw.
  R_SetupOcclusion(view, technique ? technique : shadows, technique, shadows);
  if (fog) R_SetFogConstants(view);
  // On success the compute form has already flipped the targets and written the scene, so flipping
  // or drawing again would undo it. On false it has done nothing, and the ordinary draw below
  // takes over.
  if (view->hemisphericalOcclusion && R_HemiAO(context, view)) {
    sampler = saved;
    R_UnlockGfxDevice(context);
    if (locked) R_UnlockDevice();
    return;
  }
  // Read before the flip, since afterwards the view names the target to write and this one would
  // be lost as the source.
  const GfxRenderTargetId previous = R_GetViewCurrentTarget(view);
  R_FlipViewTargets(view);
  const GfxRenderTargetId destination = R_NoDepthTwin(R_GetViewCurrentTarget(view));
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, previous);
  // The fog reads the full-size depth whether or not a chain ran.
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, R_RENDERTARGET_FLOAT_Z);
  R_SetRenderSourceSize(context.state, previous);
  R_PostDraw(material, destination, view);
  sampler = saved;
  R_UnlockGfxDevice(context);
  if (locked) R_UnlockDevice();
}
