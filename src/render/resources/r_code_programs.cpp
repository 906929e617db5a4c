#include <cstdlib>
#include <cstring>

#include "render/resources/r_code_materials.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "downsample.frag.h"
#include "feedbackreplace.frag.h"
#include "filter_symmetric.frag.h"
#include "inf_clamp_copy.frag.h"
#include "postfx.frag.h"
#include "postfx_clut.frag.h"
#include "shadowclear.frag.h"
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

#define Q7_SPIRV(name) q7spv_##name, sizeof(q7spv_##name)

constexpr GfxCodeProgram kInfClampCopy = {Q7_SPIRV(inf_clamp_copy_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
// The output pass reads the view's final scene, bound as the feedback image.
constexpr GfxCodeProgram kPostFx = {Q7_SPIRV(postfx_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kPostFxClut = {Q7_SPIRV(postfx_clut_frag), 2, {kFeedbackTexture, TEXTURE_SRC_CODE_CLUT}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kFeedbackReplace = {Q7_SPIRV(feedbackreplace_frag), 1, {kFeedbackTexture}, 0, 0, {}, {}, false};
constexpr GfxCodeProgram kDownsample4x4 = {
    Q7_SPIRV(downsample_frag), 1, {kFeedbackTexture}, kRenderSourceSizeConstant, 1, {4, 0, 0, 0}, {}, false};
constexpr GfxCodeProgram kDownsample4x2 = {
    Q7_SPIRV(downsample_frag), 1, {kFeedbackTexture}, kRenderSourceSizeConstant, 1, {2, 0, 0, 0}, {}, false};
constexpr GfxCodeProgram kShadowClear = {Q7_SPIRV(shadowclear_frag), 0, {}, 0, 0, {}, {}, true};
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

struct NamedProgram {
  const char* name;
  const GfxCodeProgram* program;
};
// The velocity forms differ in what motion blur later reads, not in how they are drawn.
const NamedProgram kNamedPrograms[] = {
    {"inf_clamp_copy", &kInfClampCopy},
    {"postfx", &kPostFx},
    {"postfx_clut", &kPostFxClut},
    // Stand-in: the colour-set corrections are not built; their output passes copy the scene.
    {"postfx_color", &kPostFx},
    {"postfx_color2", &kPostFx},
    {"feedbackreplace", &kFeedbackReplace},
    {"downsample_4x4", &kDownsample4x4},
    {"downsample_4x2", &kDownsample4x2},
    {"shadowclear", &kShadowClear},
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
};
}  // namespace

const GfxCodeProgram* R_GetCodeMaterialProgram(const Material* material) {
  const char* name = R_IsCodeMaterial(material) ? material->info.name : nullptr;
  if (!name) return nullptr;
  if (const GfxCodeProgram* filter = R_FilterProgramOfName(name)) return filter;
  for (const NamedProgram& p : kNamedPrograms) {
    if (strcmp(name, p.name) == 0) return p.program;
  }
  return nullptr;
}
