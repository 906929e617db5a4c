#include <cstdlib>
#include <cstring>

#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"
#include "downsample.frag.h"
#include "filter_symmetric.frag.h"
#include "inf_clamp_copy.frag.h"
#include "postfx.frag.h"

// Code textures and constants the programs read (the code state's numbering).
namespace {
constexpr int kFeedbackTexture = 12;
constexpr int kPostEffectTexture0 = 18;
constexpr int kFilterTapConstant = 103;  // 8 of offsets, then 4 of weights
constexpr int kFilterTapConstants = 12;
constexpr int kRenderSourceSizeConstant = 119;

constexpr GfxCodeProgram kInfClampCopy = {q7spv_inf_clamp_copy_frag, sizeof(q7spv_inf_clamp_copy_frag),
                                          kFeedbackTexture, 0, 0, {}};
constexpr GfxCodeProgram kPostFx = {q7spv_postfx_frag, sizeof(q7spv_postfx_frag), kPostEffectTexture0, 0, 0, {}};
constexpr GfxCodeProgram kDownsample4x4 = {q7spv_downsample_frag, sizeof(q7spv_downsample_frag), kFeedbackTexture,
                                           kRenderSourceSizeConstant, 1, {4, 0, 0, 0}};
constexpr GfxCodeProgram kDownsample4x2 = {q7spv_downsample_frag, sizeof(q7spv_downsample_frag), kFeedbackTexture,
                                           kRenderSourceSizeConstant, 1, {2, 0, 0, 0}};

// One per tap count, 1 .. 16.
struct FilterPrograms {
  GfxCodeProgram byTaps[17];
  FilterPrograms() {
    for (int n = 0; n <= 16; n++) {
      byTaps[n] = {q7spv_filter_symmetric_frag, sizeof(q7spv_filter_symmetric_frag), kFeedbackTexture,
                   kFilterTapConstant, kFilterTapConstants, {n, 0, 0, 0}};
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
}  // namespace

const GfxCodeProgram* R_GetCodeMaterialProgram(const Material* material) {
  const char* name = R_IsCodeMaterial(material) ? material->info.name : nullptr;
  if (!name) return nullptr;
  if (const GfxCodeProgram* filter = R_FilterProgramOfName(name)) return filter;
  if (strcmp(name, "inf_clamp_copy") == 0) return &kInfClampCopy;
  if (strcmp(name, "postfx") == 0) return &kPostFx;
  if (strcmp(name, "downsample_4x4") == 0) return &kDownsample4x4;
  if (strcmp(name, "downsample_4x2") == 0) return &kDownsample4x2;
  return nullptr;
}
