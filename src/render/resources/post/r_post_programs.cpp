/*
 * Maps a code material's name to a constant record holding its shader, texture slots, constant
 * range, integer parameters and blend. Small constexpr builders stamp out variants that share one
 * shader and differ in parameters, texture or blend. The lookup at the end takes two paths:
 * post-opaque names are matched through their material index into a 64-entry table, and other
 * names through a linear scan of a name table. Records have static storage, so callers may keep
 * the returned pointers and never free them.
 */
#include "render/resources/post/r_post_programs.h"

#include <cstring>

#include "render/backend/r_code_state.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_code_materials.h"
#include "dof_box.frag.h"
#include "dof_circular.frag.h"
#include "dof_tile.frag.h"
#include "feedbackreplace.frag.h"
#include "fxaa.frag.h"
#include "smaa_blend.frag.h"
#include "smaa_edge.frag.h"
#include "smaa_filmic.frag.h"
#include "smaa_weights.frag.h"
#include "mblur.frag.h"
#include "mdao_volume.frag.h"
#include "mblur_tile.frag.h"
#include "postopaquefx.frag.h"
#include "sss_reflectance.frag.h"
#include "ssao_blur.frag.h"
#include "ssao_calc.frag.h"
#include "ssao_upsample.frag.h"
#include "ssao_zdownsample.frag.h"

namespace {

// Expands to two initialisers, the shader array and its size in bytes. The name must resolve to a
// real array here, because sizeof on a pointer would give the pointer's size instead.
#define Q7_SPIRV(name) q7spv_##name, sizeof(q7spv_##name)

// The sample count travels as the first integer parameter, so one shader serves every quality. The
// literal 4 is the length of the constant range and is checked by a static_assert further down.
constexpr GfxCodeProgram R_SSAOCalcProgram(int32_t samples) {
  return {Q7_SPIRV(ssao_calc_frag), 2, {TEXTURE_SRC_CODE_FLOATZ, TEXTURE_SRC_CODE_RANDOM_ROTATIONS},
          CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE, 4, {samples, 0, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
// Indices 0 to 3 hold 4, 7, 8 and 16 samples. Indices 4 and 5 repeat 8 and 16 for the two
// "original" material names, so those draw with the same parameters as indices 2 and 3.
constexpr GfxCodeProgram kSSAOCalc[6] = {R_SSAOCalcProgram(4), R_SSAOCalcProgram(7),  R_SSAOCalcProgram(8),
                                         R_SSAOCalcProgram(16), R_SSAOCalcProgram(8), R_SSAOCalcProgram(16)};
// Serves both the lq and hq blur names, so choosing between them changes nothing in the program.
// Its two constants are the same pair the post-opaque programs read first.
constexpr GfxCodeProgram kSSAOBlur = {Q7_SPIRV(ssao_blur_frag), 2, {TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ},
                                      CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, 2, {}, R_CODE_PROGRAM_REPLACE, false};
// Reads depth alone and takes no constants, which lets the ambient shadows' depth downsample name
// share it.
constexpr GfxCodeProgram kSSAOZDownsample = {Q7_SPIRV(ssao_zdownsample_frag), 1, {TEXTURE_SRC_CODE_FLOATZ}, 0, 0, {},
                                             R_CODE_PROGRAM_REPLACE, false};
// Only the blend differs between the two upsample programs: the alpha one mixes with what the
// target already holds, the replace one overwrites it.
constexpr GfxCodeProgram R_UpsampleProgram(GfxCodeProgramBlend blend) {
  return {Q7_SPIRV(ssao_upsample_frag), 3, {TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ, TEXTURE_SRC_CODE_FEEDBACK},
          CONST_SRC_CODE_SSAO_UPSAMPLE_WEIGHT, 1, {}, blend, false};
}
constexpr GfxCodeProgram kUpsampleBlend = R_UpsampleProgram(R_CODE_PROGRAM_ALPHA);
constexpr GfxCodeProgram kUpsampleReplace = R_UpsampleProgram(R_CODE_PROGRAM_REPLACE);
// Uses the same shader as the highlight direction downsample below; the texture slot and the
// minimum blend are what set it apart.
constexpr GfxCodeProgram kFeedbackMin = {Q7_SPIRV(feedbackreplace_frag), 1, {TEXTURE_SRC_CODE_FEEDBACK}, 0, 0, {},
                                         R_CODE_PROGRAM_MIN, false};

// The ambient shadows' half-size highlight direction (filtered), and a volume's cube over the
// occlusion target: the target keeps the smaller of its value and the volume's.
constexpr GfxCodeProgram kMdaoHdirDownsample = {Q7_SPIRV(feedbackreplace_frag), 1, {TEXTURE_SRC_CODE_MDAO_HDIR}, 0, 0, {},
                                                R_CODE_PROGRAM_REPLACE, false};
// Both end ids count, hence the + 1. The range relies on the ids between them staying consecutive,
// and an id added in between makes this count grow by itself.
constexpr int kMdaoVolumeConstants = CONST_SRC_CODE_MDAO_VOLUME_PARAMS - CONST_SRC_CODE_MDAO_SCREEN_PARAMS + 1;
static_assert(kMdaoVolumeConstants <= R_CODE_PROGRAM_MAX_CONSTANTS);
constexpr GfxCodeProgram kMdaoVolume = {Q7_SPIRV(mdao_volume_frag), 1, {TEXTURE_SRC_CODE_MDAO_DEPTH},
                                        CONST_SRC_CODE_MDAO_SCREEN_PARAMS, kMdaoVolumeConstants, {},
                                        R_CODE_PROGRAM_MIN, false, 0, 0, 0, 1};

// Inclusive count of the fog constants, from the sun direction to the sixth atmospheric parameter.
constexpr int kFogConstants = CONST_SRC_CODE_ATMOS_FOG_PARMS_6 - CONST_SRC_CODE_FOG_SUN_DIR + 1;
// The post-opaque programs carry two ranges at once, so the 2 stands for the occlusion constants
// that go in ahead of the fog ones. Both together have to fit the limit.
static_assert(2 + kFogConstants <= R_CODE_PROGRAM_MAX_CONSTANTS);

// The form selects the shader's step: 0 and 1 are the two downsamples and 2 is the neighbour pass,
// as the name table pairs them.
constexpr GfxCodeProgram R_MotionTileProgram(int texture, int32_t form) {
  return {Q7_SPIRV(mblur_tile_frag), 1, {texture}, CONST_SRC_CODE_MOTION_BLUR_HQ_TILE_MAX_PARAMS, 1, {form, 20, 0, 0},
          R_CODE_PROGRAM_REPLACE, false};
}
// The last two entries read the same slot and differ only in form, so what they process depends on
// the image bound there when each is drawn.
constexpr GfxCodeProgram kMotionTile[3] = {R_MotionTileProgram(TEXTURE_SRC_CODE_SCENE_VELOCITY, 0),
                                           R_MotionTileProgram(TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0, 1),
                                           R_MotionTileProgram(TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0, 2)};
constexpr GfxCodeProgram R_MotionBlurProgram(int32_t taps) {
  return {Q7_SPIRV(mblur_frag), 3,
          {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_SCENE_VELOCITY, TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0},
          0, 0, {taps, 0, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
// Index 3 belongs to "mblur_old" and takes 8 taps, the same as the medium entry at index 1.
constexpr GfxCodeProgram kMotionBlur[4] = {R_MotionBlurProgram(4), R_MotionBlurProgram(8), R_MotionBlurProgram(16),
                                           R_MotionBlurProgram(8)};

// Every variant receives the full parameter and kernel range whatever its sample count, so the
// constants need no separate layout for 5, 9 or 13 samples.
constexpr GfxCodeProgram R_SSSProgram(int32_t samples, int32_t axis) {
  return {Q7_SPIRV(sss_reflectance_frag), 2, {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_FLOATZ},
          CONST_SRC_CODE_SSSS_PARAMS, CONST_SRC_CODE_SSSS_KERNEL_12 - CONST_SRC_CODE_SSSS_PARAMS + 1, {samples, axis, 0, 0},
          R_CODE_PROGRAM_REPLACE, false};
}
// Indexed by axis, then quality: kSSS[1][2] is axis 1 with 13 samples, which the table names
// "sss_reflectance_y_high".
constexpr GfxCodeProgram kSSS[2][3] = {{R_SSSProgram(5, 0), R_SSSProgram(9, 0), R_SSSProgram(13, 0)},
                                       {R_SSSProgram(5, 1), R_SSSProgram(9, 1), R_SSSProgram(13, 1)}};
static_assert(CONST_SRC_CODE_SSSS_KERNEL_12 - CONST_SRC_CODE_SSSS_PARAMS + 1 <= R_CODE_PROGRAM_MAX_CONSTANTS);

constexpr GfxCodeProgram kFxaa = {Q7_SPIRV(fxaa_frag), 1, {TEXTURE_SRC_CODE_RESOLVED_SCENE},
                                  CONST_SRC_CODE_FXAA_RCPFRAMEOPT, 1, {}, R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram kSmaaEdges = {Q7_SPIRV(smaa_edge_frag), 1, {TEXTURE_SRC_CODE_RESOLVED_SCENE},
                                       CONST_SRC_CODE_POSTFX_CONTROL0, 1, {}, R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram kSmaaWeights = {Q7_SPIRV(smaa_weights_frag), 1, {TEXTURE_SRC_CODE_RESOLVED_SCENE}, 0, 0, {},
                                         R_CODE_PROGRAM_REPLACE, false};
constexpr GfxCodeProgram R_SmaaBlendProgram(int32_t temporal) {
  return {Q7_SPIRV(smaa_blend_frag), 4,
          {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_POSTFX_TEXTURE_0, TEXTURE_SRC_CODE_POSTFX_TEXTURE_1,
           TEXTURE_SRC_CODE_POSTFX_TEXTURE_2},
          0, 0, {temporal, 0, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
// The index equals the temporal parameter; entry 1 is the one named with the t2x suffix.
constexpr GfxCodeProgram kSmaaBlend[2] = {R_SmaaBlendProgram(0), R_SmaaBlendProgram(1)};
constexpr GfxCodeProgram kSmaaFilmic = {Q7_SPIRV(smaa_filmic_frag), 3,
                                        {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_POSTFX_TEXTURE_0,
                                         TEXTURE_SRC_CODE_SCENE_VELOCITY},
                                        0, 0, {}, R_CODE_PROGRAM_REPLACE, false};

// One constant range is shared by the tile, box and circular programs, so a change to its end ids
// affects all three shaders.
constexpr int kDofConstants = CONST_SRC_CODE_DOF_TILE_PARAMS - CONST_SRC_CODE_DOF_EQUATION + 1;
constexpr GfxCodeProgram R_DofTileProgram(int texture, int32_t form) {
  return {Q7_SPIRV(dof_tile_frag), 1, {texture}, CONST_SRC_CODE_DOF_EQUATION, kDofConstants, {form, 16, 0, 0},
          R_CODE_PROGRAM_REPLACE, false};
}
// The half-resolution downsample names point at entries 0 and 1 as well, so the parameters do not
// tell the shader which size it runs at.
constexpr GfxCodeProgram kDofTile[3] = {R_DofTileProgram(TEXTURE_SRC_CODE_FLOATZ, 0),
                                        R_DofTileProgram(TEXTURE_SRC_CODE_DOF_TILE0, 1),
                                        R_DofTileProgram(TEXTURE_SRC_CODE_DOF_TILE0, 2)};
// The hexagonal form's second pair of draws mixes over the first pair's results by its weight;
// every other box draw replaces what its target holds (which may be anything, even not a number).
constexpr GfxCodeProgram R_DofBoxProgram(int32_t taps, GfxCodeProgramBlend blend) {
  return {Q7_SPIRV(dof_box_frag), 2, {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_DOF_FLOATZ},
          CONST_SRC_CODE_DOF_EQUATION, kDofConstants, {taps, 0, 0, 0}, blend, false};
}
constexpr GfxCodeProgram kDofBox[3] = {R_DofBoxProgram(4, R_CODE_PROGRAM_REPLACE), R_DofBoxProgram(8, R_CODE_PROGRAM_REPLACE),
                                       R_DofBoxProgram(12, R_CODE_PROGRAM_REPLACE)};
// Tap counts match kDofBox index for index; only the blend changes. The "half_max" names use
// these, while the plain, "min" and "half" names use the replacing set.
constexpr GfxCodeProgram kDofBoxMix[3] = {R_DofBoxProgram(4, R_CODE_PROGRAM_ALPHA), R_DofBoxProgram(8, R_CODE_PROGRAM_ALPHA),
                                          R_DofBoxProgram(12, R_CODE_PROGRAM_ALPHA)};
// Forms 0 to 3 are prepass, gather, median and upsample. Taps matter to the gather alone, with 8,
// 16 or 24 by quality; the other forms pass 0.
constexpr GfxCodeProgram R_DofCircularProgram(int texture1, int32_t form, int32_t taps) {
  return {Q7_SPIRV(dof_circular_frag), 3, {TEXTURE_SRC_CODE_RESOLVED_SCENE, texture1, TEXTURE_SRC_CODE_DOF_FLOATZ},
          CONST_SRC_CODE_DOF_EQUATION, kDofConstants, {form, taps, 0, 0}, R_CODE_PROGRAM_REPLACE, false};
}
constexpr GfxCodeProgram kDofPrepass = R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 0, 0);
constexpr GfxCodeProgram kDofGather[3] = {R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 1, 8),
                                          R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 1, 16),
                                          R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 1, 24)};
constexpr GfxCodeProgram kDofMedian = R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 2, 0);
constexpr GfxCodeProgram kDofUpsample = R_DofCircularProgram(TEXTURE_SRC_CODE_DOF_HALF_COLOR, 3, 0);

// By the post-opaque material index.
struct PostOpaquePrograms {
  // The low two bits plus the flags 4, 8, 16 and 32 give a largest index of 63, so 64 entries
  // cover every combination. A new flag bit would need a larger array and longer loops here and in
  // the lookup.
  GfxCodeProgram byIndex[64];
  PostOpaquePrograms() {
    for (int i = 0; i < 64; i++) {
      // Folds two flag bits into one value, with the plain fog bit winning: index 12 has both set
      // and yields 1, while index 8 yields 2.
      const int32_t fog = (i & R_POST_OPAQUE_FOG) ? 1 : (i & R_POST_OPAQUE_DFOG) ? 2 : 0;
      // For index 38, which is 32 + 4 + 2, the parameters come out as {2, 1, 0, 1}: low bits 2,
      // fog 1, no HF, FSF on.
      byIndex[i] = {Q7_SPIRV(postopaquefx_frag), 3,
                    {TEXTURE_SRC_CODE_RESOLVED_SCENE, TEXTURE_SRC_CODE_SSAO, TEXTURE_SRC_CODE_FLOATZ},
                    CONST_SRC_CODE_SSAO_POWER_BB_SHARPNESS_STEP, 2,
                    {i & 3, fog, (i & R_POST_OPAQUE_HF) ? 1 : 0, (i & R_POST_OPAQUE_FSF) ? 1 : 0},
                    R_CODE_PROGRAM_REPLACE, false, CONST_SRC_CODE_FOG_SUN_DIR, kFogConstants};
    }
  }
};
// Filled by a constructor that is not constexpr, so static initialisers in other source files must
// not count on its contents.
const PostOpaquePrograms s_postOpaque;

#undef Q7_SPIRV

// Ties the literal 4 in R_SSAOCalcProgram to the ids. Inserting or removing an id inside the range
// stops the build instead of feeding the shader a shifted or shortened set.
static_assert(CONST_SRC_CODE_SSAO_DEPTH_OFFSET_REJECT - CONST_SRC_CODE_SSAO_FALLOFF_DEPTH_SCALE + 1 == 4);

struct NamedPostProgram {
  const char* name;
  const GfxCodeProgram* program;
};
// Several names may share a program, but each name should appear once, since the scan returns the
// first match. Names starting with "postopaquefx" do not belong here because the lookup never
// scans this table for them.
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
    {"mdao_zdownsample", &kSSAOZDownsample},
    {"mdao_hdirdownsample", &kMdaoHdirDownsample},
    {"mdao_volume", &kMdaoVolume},
    {"mblur_tile_downsample_0", &kMotionTile[0]},
    {"mblur_tile_downsample_1", &kMotionTile[1]},
    {"mblur_tile_neighbor", &kMotionTile[2]},
    {"mblur_low", &kMotionBlur[0]},
    {"mblur_med", &kMotionBlur[1]},
    {"mblur_high", &kMotionBlur[2]},
    {"mblur_old", &kMotionBlur[3]},
    {"dof_tile_downsample_0", &kDofTile[0]},
    {"dof_tile_downsample_1", &kDofTile[1]},
    {"dof_tile_downsample_halfres_0", &kDofTile[0]},
    {"dof_tile_downsample_halfres_1", &kDofTile[1]},
    {"dof_tile_neighbor", &kDofTile[2]},
    {"dof_box_low", &kDofBox[0]},
    {"dof_box_med", &kDofBox[1]},
    {"dof_box_high", &kDofBox[2]},
    {"dof_box_min_low", &kDofBox[0]},
    {"dof_box_min_med", &kDofBox[1]},
    {"dof_box_min_high", &kDofBox[2]},
    {"dof_box_half_low", &kDofBox[0]},
    {"dof_box_half_med", &kDofBox[1]},
    {"dof_box_half_high", &kDofBox[2]},
    {"dof_box_half_max_low", &kDofBoxMix[0]},
    {"dof_box_half_max_med", &kDofBoxMix[1]},
    {"dof_box_half_max_high", &kDofBoxMix[2]},
    {"dof_prepass", &kDofPrepass},
    {"dof_circular_low", &kDofGather[0]},
    {"dof_circular_med", &kDofGather[1]},
    {"dof_circular_high", &kDofGather[2]},
    {"dof_median", &kDofMedian},
    {"dof_upsample", &kDofUpsample},
    {"fxaa", &kFxaa},
    {"smaa_edge_detection", &kSmaaEdges},
    {"smaa_blending_weight_calculation", &kSmaaWeights},
    {"smaa_neighborhood_blending", &kSmaaBlend[0]},
    {"smaa_neighborhood_blending_t2x", &kSmaaBlend[1]},
    {"smaa_filmic_filter", &kSmaaFilmic},
    {"sss_reflectance_x_low", &kSSS[0][0]},
    {"sss_reflectance_x_med", &kSSS[0][1]},
    {"sss_reflectance_x_high", &kSSS[0][2]},
    {"sss_reflectance_y_low", &kSSS[1][0]},
    {"sss_reflectance_y_med", &kSSS[1][1]},
    {"sss_reflectance_y_high", &kSSS[1][2]},
};

}  // namespace

// The name must not be null. Matching is exact and case-sensitive, and an unknown name gives null.
const GfxCodeProgram* R_PostProgramOfName(const char* name) {
  // The prefix is 12 characters long, and the count has to change along with it.
  if (strncmp(name, "postopaquefx", 12) == 0) {
    // Asking for each index's name and comparing keeps the naming in R_PostOpaqueMaterialName
    // alone. Index 0 is not tried, indices without a name are skipped, and the lowest index wins
    // if two share a name.
    for (uint32_t i = 1; i < 64; i++) {
      const char* candidate = R_PostOpaqueMaterialName(i);
      if (candidate && strcmp(candidate, name) == 0) return &s_postOpaque.byIndex[i];
    }
    // Returns here rather than falling through, so an unmatched post-opaque name never reaches the
    // general table.
    return nullptr;
  }
  for (const NamedPostProgram& p : kPrograms) {
    if (strcmp(name, p.name) == 0) return p.program;
  }
  return nullptr;
}
