#include <cstdlib>
#include <cstring>

#include "render/backend/r_code_state.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "render/resources/post/r_post_programs.h"
#include "additive.frag.h"
#include "cinematic.frag.h"
#include "downsample.frag.h"
#include "feedbackreplace.frag.h"
#include "hudfx_breach.frag.h"
#include "hudfx_highlight.frag.h"
#include "hudfx_ping.frag.h"
#include "hudfx_sonar.frag.h"
#include "filter_symmetric.frag.h"
#include "floatz_resolve.frag.h"
#include "inf_clamp_copy.frag.h"
#include "postfx.frag.h"
#include "postfx_clut.frag.h"
#include "shadowclear.frag.h"
#include "floatz_writedepth.frag.h"
#include "tonemap.frag.h"
#include "veil_bilinear.frag.h"
#include "veil_downsample.frag.h"
#include "veil_gaussian.frag.h"
#include "velocity_composite.frag.h"
#include "volume_light_scatter_apply.frag.h"
#include "volume_light_scatter_blur.frag.h"

// Code textures and constants the programs read (the code state's numbering).
namespace {
constexpr int kFeedbackTexture = 12;
constexpr int kFloatZTexture = 29;
constexpr int kScatterTexture0 = 50, kScatterTexture1 = 51;
constexpr int kSceneVelocityTexture = 58;
constexpr int kFilterTapConstant = 103;  // 8 of offsets, then 4 of weights
constexpr int kFilterTapConstants = 12;
constexpr int kRenderSourceSizeConstant = 119;
constexpr int kScatterConstant = 122;       // the sun, the rectangle, the depth attenuation
constexpr int kUvToPrevClipConstant = 182;  // columns 0, 1 and 3
constexpr int kScatterSamples = 16;
constexpr int kResolvedSceneTexture = 17;
constexpr int kPostEffect1Texture = 19;
constexpr int kCurveTexture = 20;  // the light-attenuation slot
constexpr int kVeilParamsConstant = 120;
constexpr int kMaterialColorConstant = 212;
constexpr int kPerceptualConstant = 238;

#define Q7_SPIRV(name) q7spv_##name, sizeof(q7spv_##name)

// The movie's Y, Cr, Cb and A planes.
constexpr GfxCodeProgram kCinematic = {Q7_SPIRV(cinematic_frag), 4,
    {TEXTURE_SRC_CODE_CINEMATIC_Y, TEXTURE_SRC_CODE_CINEMATIC_CR, TEXTURE_SRC_CODE_CINEMATIC_CB, TEXTURE_SRC_CODE_CINEMATIC_A}, 0, 0, {}, R_CODE_PROGRAM_ALPHA, false};
constexpr GfxCodeProgram kInfClampCopy = {Q7_SPIRV(inf_clamp_copy_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
// The output pass reads the view's final scene, bound as the feedback image.
constexpr GfxCodeProgram kPostFx = {Q7_SPIRV(postfx_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kPostFxClut = {Q7_SPIRV(postfx_clut_frag), 2, {kFeedbackTexture, TEXTURE_SRC_CODE_CLUT}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kFeedbackReplace = {Q7_SPIRV(feedbackreplace_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kDownsample4x4 = {
    Q7_SPIRV(downsample_frag), 1, {kFeedbackTexture}, kRenderSourceSizeConstant, 1, {4, 0, 0, 0}, {}, false};
constexpr GfxCodeProgram kDownsample4x2 = {
    Q7_SPIRV(downsample_frag), 1, {kFeedbackTexture}, kRenderSourceSizeConstant, 1, {2, 0, 0, 0}, {}, false};
// The occlusion queries' sprites: counted where nothing nearer hides them, adding nothing.
constexpr GfxCodeProgram kAdditive = {
    Q7_SPIRV(additive_frag), 0, {}, 0, 0, {}, R_CODE_PROGRAM_ADD, false, 0, 0, R_CODE_PROGRAM_DEPTH_GREATER_EQUAL};
// The HUD effects read their two constants; the sonar and the breach replace the scene from its
// resolved copy, the flash and the pings add to it.
constexpr int kHudFxConstant = 250;
constexpr GfxCodeProgram kHudFxSonar = {
    Q7_SPIRV(hudfx_sonar_frag), 1, {kResolvedSceneTexture}, kHudFxConstant, 2, {}, R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram kHudFxPing = {Q7_SPIRV(hudfx_ping_frag), 0, {}, kHudFxConstant, 2, {}, R_CODE_PROGRAM_ADD, false};
constexpr GfxCodeProgram kHudFxHighlight = {
    Q7_SPIRV(hudfx_highlight_frag), 0, {}, kHudFxConstant, 2, {}, R_CODE_PROGRAM_ADD, false};
constexpr GfxCodeProgram kHudFxBreach = {
    Q7_SPIRV(hudfx_breach_frag), 1, {kResolvedSceneTexture}, kHudFxConstant, 2, {}, R_CODE_PROGRAM_REPLACE, false};
// The scene's depth buffer to view-space depth, by the view's depth terms.
constexpr GfxCodeProgram kFloatZResolve = {
    Q7_SPIRV(floatz_resolve_frag), 1, {TEXTURE_SRC_CODE_DEFAULT_DEPTH}, CONST_SRC_CODE_DEPTH_FROM_CLIP, 1, {}, {}, false};
constexpr GfxCodeProgram kShadowClear = {Q7_SPIRV(shadowclear_frag), 0, {}, 0, 0, {}, {}, true};
// A spot's cached depth map, bound as the feedback image, into its strip of the atlas; the
// stencil of the stenciled forms is not kept.
constexpr GfxCodeProgram kFloatZWriteDepth = {Q7_SPIRV(floatz_writedepth_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, true};
constexpr GfxCodeProgram kVelocityStatic = {
    Q7_SPIRV(velocity_composite_frag), 1, {kFloatZTexture}, kUvToPrevClipConstant, 3, {0, 0, 0, 0}, {}, false};
constexpr GfxCodeProgram kVelocityDynamic = {
    Q7_SPIRV(velocity_composite_frag), 1, {kSceneVelocityTexture}, kUvToPrevClipConstant, 3, {1, 0, 0, 0}, {}, false};
constexpr GfxCodeProgram kScatterBlur[3] = {
    {Q7_SPIRV(volume_light_scatter_blur_frag), 1, {kFloatZTexture}, kScatterConstant, 2, {1, kScatterSamples, 0, 0}, {}, false},
    {Q7_SPIRV(volume_light_scatter_blur_frag), 1, {kScatterTexture0}, kScatterConstant, 2, {0, kScatterSamples, 0, 0}, {}, false},
    {Q7_SPIRV(volume_light_scatter_blur_frag), 1, {kScatterTexture1}, kScatterConstant, 2, {0, kScatterSamples, 0, 0}, {}, false},
};
// Added over the scene, with or without the depth attenuation.
constexpr GfxCodeProgram R_ScatterApplyProgram(int32_t depthAttenuation) {
  return {Q7_SPIRV(volume_light_scatter_apply_frag), 2, {kScatterTexture0, kFloatZTexture}, kScatterConstant, 3,
          {depthAttenuation, 0, 0, 0}, R_CODE_PROGRAM_ADD, false};
}
constexpr GfxCodeProgram kScatterApply = R_ScatterApplyProgram(0);
constexpr GfxCodeProgram kScatterApplyDepth = R_ScatterApplyProgram(1);
constexpr GfxCodeProgram kVeilDownsample[3] = {
    {Q7_SPIRV(veil_downsample_frag), 1, {kResolvedSceneTexture}, kRenderSourceSizeConstant, 1, {0, 0, 0, 0}, {}, false},
    {Q7_SPIRV(veil_downsample_frag), 1, {kResolvedSceneTexture}, kRenderSourceSizeConstant, 1, {1, 0, 0, 0}, {}, false},
    {Q7_SPIRV(veil_downsample_frag), 1, {kResolvedSceneTexture}, kRenderSourceSizeConstant, 1, {2, 0, 0, 0}, {}, false},
};
// Taps either side by quality, plain and adding the second source.
constexpr GfxCodeProgram R_VeilGaussianProgram(int32_t taps, int32_t add) {
  return {Q7_SPIRV(veil_gaussian_frag), 2, {kResolvedSceneTexture, kFeedbackTexture}, kVeilParamsConstant, 1,
          {taps, add, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
constexpr GfxCodeProgram kVeilGaussian[2][3] = {
    {R_VeilGaussianProgram(4, 0), R_VeilGaussianProgram(8, 0), R_VeilGaussianProgram(12, 0)},
    {R_VeilGaussianProgram(4, 1), R_VeilGaussianProgram(8, 1), R_VeilGaussianProgram(12, 1)},
};
constexpr GfxCodeProgram kVeilBilinear[2] = {
    {Q7_SPIRV(veil_bilinear_frag), 2, {kResolvedSceneTexture, kFeedbackTexture}, kMaterialColorConstant, 1, {0, 0, 0, 0}, {}, false},
    {Q7_SPIRV(veil_bilinear_frag), 2, {kResolvedSceneTexture, kFeedbackTexture}, kMaterialColorConstant, 1, {1, 0, 0, 0}, {}, false},
};

// By the tonemap material index (operator in the low three bits, then veil, blur and dark), and
// the luminance form after them.
struct TonemapPrograms {
  GfxCodeProgram byIndex[65];
  TonemapPrograms() {
    for (int i = 0; i < 65; i++) {
      const int32_t op = i == 64 ? 5 : i & 7;
      byIndex[i] = {Q7_SPIRV(tonemap_frag), 4, {kResolvedSceneTexture, kFeedbackTexture, kPostEffect1Texture, kCurveTexture},
                    kPerceptualConstant, 1, {op, (i >> 3) & 1, (i >> 4) & 1, (i >> 5) & 1}, R_CODE_PROGRAM_REPLACE, false};
    }
  }
};
const TonemapPrograms s_tonemapPrograms;
#undef Q7_SPIRV

// One per tap count, 1 .. 16.
struct FilterPrograms {
  GfxCodeProgram byTaps[17];
  FilterPrograms() {
    for (int n = 0; n <= 16; n++) {
      byTaps[n] = {q7spv_filter_symmetric_frag, sizeof(q7spv_filter_symmetric_frag), 1, {kFeedbackTexture},
                   kFilterTapConstant, kFilterTapConstants, {n, 0, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
    }
  }
};
const FilterPrograms s_filterPrograms;

static_assert(kFilterTapConstants <= R_CODE_PROGRAM_MAX_CONSTANTS);

// "filter_symmetric_<n>" with n 1 .. 16, optionally followed by "_lin".
const GfxCodeProgram* R_FilterProgramOfName(const char* name) {
  constexpr size_t prefix = sizeof("filter_symmetric_") - 1;
  if (strncmp(name, "filter_symmetric_", prefix) != 0) return nullptr;
  char* end = nullptr;
  const long taps = strtol(name + prefix, &end, 10);
  if (end == name + prefix || taps < 1 || taps > 16) return nullptr;
  if (*end != '\0' && strcmp(end, "_lin") != 0) return nullptr;
  return &s_filterPrograms.byTaps[taps];
}

// "tonemap_" with the optional "veil_", "blur_", "dark_" and an operator, or "tonemap_luminance".
const GfxCodeProgram* R_TonemapProgramOfName(const char* name) {
  constexpr size_t prefix = sizeof("tonemap_") - 1;
  if (strncmp(name, "tonemap_", prefix) != 0) return nullptr;
  const char* rest = name + prefix;
  if (strcmp(rest, "luminance") == 0) return &s_tonemapPrograms.byIndex[64];
  int index = 0;
  static const struct {
    const char* word;
    int bit;
  } kOptions[] = {{"veil_", 8}, {"blur_", 16}, {"dark_", 32}};
  for (const auto& option : kOptions) {
    const size_t n = strlen(option.word);
    if (strncmp(rest, option.word, n) == 0) {
      index |= option.bit;
      rest += n;
    }
  }
  static const struct {
    const char* word;
    int op;
  } kOperators[] = {{"linear", 0}, {"reinhard", 1}, {"hist", 2}, {"filmic", 4}};
  for (const auto& op : kOperators) {
    if (strcmp(rest, op.word) == 0) return &s_tonemapPrograms.byIndex[index | op.op];
  }
  return nullptr;
}

struct NamedProgram {
  const char* name;
  const GfxCodeProgram* program;
};
// The velocity forms differ in what motion blur later reads, not in how they are drawn.
const NamedProgram kNamedPrograms[] = {
    {"$additive", &kAdditive},
    {"sonar_vision_hss", &kHudFxSonar},
    {"radar_ping_hss", &kHudFxPing},
    {"radar_highlight_hss", &kHudFxHighlight},
    {"harmonic_breach_hss", &kHudFxBreach},
    {"inf_clamp_copy", &kInfClampCopy},
    {"cinematic", &kCinematic},
    {"postfx", &kPostFx},
    {"postfx_clut", &kPostFxClut},
    // Stand-in: the colour-set corrections are not built; their output passes copy the scene,
    // graded through the view's table where it has one.
    {"postfx_color", &kPostFx},
    {"postfx_color2", &kPostFx},
    {"postfx_color_clut", &kPostFxClut},
    {"postfx_color2_clut", &kPostFxClut},
    {"feedbackreplace", &kFeedbackReplace},
    {"downsample_4x4", &kDownsample4x4},
    {"downsample_4x2", &kDownsample4x2},
    {"shadowclear", &kShadowClear},
    {"$floatz_writedepth_clear_stencil", &kFloatZWriteDepth},
    {"$floatz_writedepth_stenciled", &kFloatZWriteDepth},
    {"$floatz_writedepth_stenciled_clear_stencil", &kFloatZWriteDepth},
    {"$floatz_resolve", &kFloatZResolve},
    {"velocity_composite_static_pure", &kVelocityStatic},
    {"velocity_composite_static_mblur", &kVelocityStatic},
    {"velocity_composite_static_pure_mblur", &kVelocityStatic},
    {"velocity_composite_dynamic_pure", &kVelocityDynamic},
    {"velocity_composite_dynamic_mblur", &kVelocityDynamic},
    {"velocity_composite_dynamic_pure_mblur", &kVelocityDynamic},
    {"volume_light_scatter_blur0", &kScatterBlur[0]},
    {"volume_light_scatter_blur1", &kScatterBlur[1]},
    {"volume_light_scatter_blur2", &kScatterBlur[2]},
    {"volume_light_scatter_apply", &kScatterApply},
    {"volume_light_scatter_apply_depth_atten", &kScatterApplyDepth},
    {"veil_downsample_linear", &kVeilDownsample[0]},
    {"veil_downsample_log", &kVeilDownsample[1]},
    {"veil_downsample_karis", &kVeilDownsample[2]},
    {"veil_gaussian_low", &kVeilGaussian[0][0]},
    {"veil_gaussian_med", &kVeilGaussian[0][1]},
    {"veil_gaussian_high", &kVeilGaussian[0][2]},
    {"veil_gaussian_add_low", &kVeilGaussian[1][0]},
    {"veil_gaussian_add_med", &kVeilGaussian[1][1]},
    {"veil_gaussian_add_high", &kVeilGaussian[1][2]},
    {"veil_bilinear", &kVeilBilinear[0]},
    {"veil_bilinear_add", &kVeilBilinear[1]},
};
}  // namespace

const GfxCodeProgram* R_GetCodeMaterialProgram(const Material* material) {
  const char* name = R_IsCodeMaterial(material) ? material->info.name : nullptr;
  if (!name) return nullptr;
  if (const GfxCodeProgram* filter = R_FilterProgramOfName(name)) return filter;
  if (const GfxCodeProgram* tonemap = R_TonemapProgramOfName(name)) return tonemap;
  if (const GfxCodeProgram* post = R_PostProgramOfName(name)) return post;
  for (const NamedProgram& p : kNamedPrograms) {
    if (strcmp(name, p.name) == 0) return p.program;
  }
  return nullptr;
}
