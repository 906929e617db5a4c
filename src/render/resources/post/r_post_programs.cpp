#include "render/resources/post/r_post_programs.h"

#include <cstring>

#include "render/backend/r_code_state.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_code_materials.h"
#include "feedbackreplace.frag.h"
#include "postopaquefx.frag.h"
#include "ssao_blur.frag.h"
#include "ssao_calc.frag.h"
#include "ssao_upsample.frag.h"
#include "ssao_zdownsample.frag.h"

namespace {

#define Q7_SPIRV(name) q7spv_##name, sizeof(q7spv_##name)

constexpr GfxCodeProgram R_SSAOCalcProgram(int32_t samples) {
  return {Q7_SPIRV(ssao_calc_frag), 2, {TEXTURE_SRC_CODE_FLOATZ, TEXTURE_SRC_CODE_RANDOM_ROTATIONS},
          CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE, 4, {samples, 0, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
constexpr GfxCodeProgram kSSAOCalc[6] = {R_SSAOCalcProgram(4), R_SSAOCalcProgram(7),  R_SSAOCalcProgram(8),
                                         R_SSAOCalcProgram(16), R_SSAOCalcProgram(8), R_SSAOCalcProgram(16)};
constexpr GfxCodeProgram kSSAOBlur = {Q7_SPIRV(ssao_blur_frag), 2, {TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ},
                                      CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, 2, {}, R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram kSSAOZDownsample = {Q7_SPIRV(ssao_zdownsample_frag), 1, {TEXTURE_SRC_CODE_FLOATZ}, 0, 0, {},
                                             R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram R_UpsampleProgram(GfxCodeProgramBlend blend) {
  return {Q7_SPIRV(ssao_upsample_frag), 3, {TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ, TEXTURE_SRC_CODE_FEEDBACK},
          CONST_SRC_CODE_SSAO_UPSAMPLE_WEIGHT, 1, {}, blend, false};
}
constexpr GfxCodeProgram kUpsampleBlend = R_UpsampleProgram(R_CODE_PROGRAM_ALPHA);
constexpr GfxCodeProgram kUpsampleReplace = R_UpsampleProgram(R_CODE_PROGRAM_REPLACE);
constexpr GfxCodeProgram kFeedbackMin = {Q7_SPIRV(feedbackreplace_frag), 1, {TEXTURE_SRC_CODE_FEEDBACK}, 0, 0, {},
                                         R_CODE_PROGRAM_MIN, false};

constexpr int kFogConstants = CONST_SRC_CODE_ATMOS_FOG_PARMS_6 - CONST_SRC_CODE_FOG_SUN_DIR + 1;
static_assert(2 + kFogConstants <= R_CODE_PROGRAM_MAX_CONSTANTS);

// By the post-opaque material index.
struct PostOpaquePrograms {
  GfxCodeProgram byIndex[64];
  PostOpaquePrograms() {
    for (int i = 0; i < 64; i++) {
      const int32_t fog = (i & R_POST_OPAQUE_FOG) ? 1 : (i & R_POST_OPAQUE_DFOG) ? 2 : 0;
      byIndex[i] = {Q7_SPIRV(postopaquefx_frag), 3,
                    {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ},
                    CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, 2,
                    {i & 3, fog, (i & R_POST_OPAQUE_HF) ? 1 : 0, (i & R_POST_OPAQUE_FSF) ? 1 : 0},
                    R_CODE_PROGRAM_REPLACE, false, CONST_SRC_CODE_FOG_SUN_DIR, kFogConstants};
    }
  }
};
const PostOpaquePrograms s_postOpaque;

#undef Q7_SPIRV

static_assert(CONST_SRC_CODE_SSAO_DEPTH_OFFSET_REJECT - CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE + 1 == 4);

struct NamedPostProgram {
  const char* name;
  const GfxCodeProgram* program;
};
const NamedPostProgram kPrograms[] = {
    {"ssao_calc_4", &kSSAOCalc[0]},
    {"ssao_calc_7", &kSSAOCalc[1]},
    {"ssao_calc_8", &kSSAOCalc[2]},
    {"ssao_calc_16", &kSSAOCalc[3]},
    {"ssao_calc_original_lq", &kSSAOCalc[4]},
    {"ssao_calc_original_hq", &kSSAOCalc[5]},
    {"ssao_blur_lq", &kSSAOBlur},
    {"ssao_blur_hq", &kSSAOBlur},
    {"ssao_zdownsample", &kSSAOZDownsample},
    {"ssao_bilateral_upsample_blend", &kUpsampleBlend},
    {"ssao_bilateral_upsample_replace", &kUpsampleReplace},
    {"feedbackmin", &kFeedbackMin},
};

}  // namespace

const GfxCodeProgram* R_PostProgramOfName(const char* name) {
  if (strncmp(name, "postopaquefx", 12) == 0) {
    for (uint32_t i = 1; i < 64; i++) {
      const char* candidate = R_PostOpaqueMaterialName(i);
      if (candidate && strcmp(candidate, name) == 0) return &s_postOpaque.byIndex[i];
    }
    return nullptr;
  }
  for (const NamedPostProgram& p : kPrograms) {
    if (strcmp(name, p.name) == 0) return p.program;
  }
  return nullptr;
}
