// The code materials and compute shaders the renderer's own passes use, found by name once the
// code zones are loaded and kept in slots; the material override slots and records.

#include "render/resources/r_code_materials.h"

#include <cstdio>
#include <cstring>

#include "anim/dobj_material.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_material_types.h"

namespace {

// The position of a name is its slot number, used by R_GetCodeMaterialSlot and by constants such
// as R_CODE_MATERIAL_OVERRIDE, which has to be the position of "override_material". Inserting a
// name therefore shifts every slot after it. Names are not unique: "white" stands in slot 1 and
// again after "radar_highlight_hss", and both slots look up the same name. Too many names fail to
// compile, but too few leave null pointers at the end, which R_InitCodeMaterials would pass to the
// lookup.
const char* const kCodeMaterialNames[R_CODE_MATERIAL_COUNT] = {
    "$default", "white", "white_depth_write", "white_nocull_2d", "white_tools", "white_nocull", "$additive",
    "$glare_blind", "$point", "$line", "$line_nodepth", "depthprepass", "m/shadowcaster", "shadowoverlay",
    "stencilshadow", "stencildisplay", "floatz_display", "$floatz_resolve", "$floatz_resolve_msaa",
    "sss_reflectance_x_low", "sss_reflectance_x_med", "sss_reflectance_x_high", "sss_reflectance_y_low",
    "sss_reflectance_y_med", "sss_reflectance_y_high", "shadowclear", "$floatz_writedepth",
    "$floatz_writedepth_clear_stencil", "$floatz_writedepth_stenciled", "$floatz_writedepth_stenciled_clear_stencil",
    "$line_nodepthtest", "velocity_composite_static_pure", "velocity_composite_dynamic_pure",
    "velocity_composite_static_mblur", "velocity_composite_static_pure_mblur", "velocity_composite_dynamic_mblur",
    "velocity_composite_dynamic_pure_mblur", "shellshock", "shellshock_flashed", "color_channel_mixer",
    "frame_color_debug", "frame_alpha_debug", "blur_apply", "blur_apply_film", "blur_apply_film_color2",
    "blur_apply_film_clut", "blur_apply_film_color2_clut", "blur_apply_replace", "feedbackreplace", "feedbackblend",
    "feedbackreplace_alpha", "feedbackadditive", "feedbackmin", "feedbackreplace_gamma", "downsample_4x2",
    "downsample_4x4", "cinematic", "inf_clamp_copy", "dof_depthhack", "dof_downsample", "dof_near_coc", "small_blur",
    "dof_prepass", "dof_median", "dof_tile_downsample_0", "dof_tile_downsample_1", "dof_tile_downsample_halfres_0",
    "dof_tile_downsample_halfres_1", "dof_tile_neighbor", "dof_upsample", "dof_circular_low", "dof_circular_med",
    "dof_circular_high", "dof_box_half_low", "dof_box_half_med", "dof_box_half_high", "dof_box_half_max_low",
    "dof_box_half_max_med", "dof_box_half_max_high", "dof_box_low", "dof_box_med", "dof_box_high", "dof_box_min_low",
    "dof_box_min_med", "dof_box_min_high", "dofphy_downsample", "postfx", "postfx_color", "postfx_color2",
    "postfx_daltonize", "postfx_daltonize_color", "postfx_daltonize_color2", "postfx_clut", "postfx_color_clut",
    "postfx_color2_clut", "postfx_daltonize_clut", "postfx_daltonize_color_clut", "postfx_daltonize_color2_clut",
    "postfx_dof", "postfx_dof_color", "postfx_dof_color2", "postfx_daltonize_dof", "postfx_daltonize_dof_color",
    "postfx_daltonize_dof_color2", "postfx_dof_clut", "postfx_dof_color_clut", "postfx_dof_color2_clut",
    "postfx_daltonize_dof_clut", "postfx_daltonize_dof_color_clut", "postfx_daltonize_dof_color2_clut",
    "postfx_dofphy", "postfx_dofphy_color", "postfx_dofphy_color2", "postfx_daltonize_dofphy",
    "postfx_daltonize_dofphy_color", "postfx_daltonize_dofphy_color2", "postfx_dofphy_clut",
    "postfx_dofphy_color_clut", "postfx_dofphy_color2_clut", "postfx_daltonize_dofphy_clut",
    "postfx_daltonize_dofphy_color_clut", "postfx_daltonize_dofphy_color2_clut", "ssao_calc_4", "ssao_calc_7",
    "ssao_calc_8", "ssao_calc_16", "ssao_calc_original_lq", "ssao_calc_original_hq", "ssao_blur_lq", "ssao_blur_hq",
    "ssao_zdownsample", "ssao_bilateral_upsample_replace", "ssao_bilateral_upsample_blend", "ssao_debug", "fxaa",
    "smaa_edge_detection", "smaa_blending_weight_calculation", "smaa_neighborhood_blending",
    "smaa_neighborhood_blending_t2x", "smaa_filmic_filter", "radar_ping_hss", "radar_highlight_hss", "white",
    "$color_resolve_msaa", "$color_resolve_msaa_tm", "$color_resolve_msaa_wide", "$color_resolve_msaa_wide_tm",
    "$color_resolve_msaa_wide_tm_1x", "$color_resolve_msaa_wide_con", "$color_resolve_msaa_wide_con_tm",
    "$color_resolve_msaa_wide_con_1x", "$color_resolve_msaa_wide_con_tm_1x", "$color_resolve_msaa_wide_cov",
    "$color_resolve_msaa_wide_cov_tm", "filter_symmetric_1", "filter_symmetric_2", "filter_symmetric_3",
    "filter_symmetric_4", "filter_symmetric_5", "filter_symmetric_6", "filter_symmetric_7", "filter_symmetric_8",
    "filter_symmetric_9", "filter_symmetric_10", "filter_symmetric_11", "filter_symmetric_12", "filter_symmetric_13",
    "filter_symmetric_14", "filter_symmetric_15", "filter_symmetric_16", "filter_symmetric_1_lin",
    "filter_symmetric_2_lin", "filter_symmetric_3_lin", "filter_symmetric_4_lin", "filter_symmetric_5_lin",
    "filter_symmetric_6_lin", "filter_symmetric_7_lin", "filter_symmetric_8_lin", "filter_symmetric_9_lin",
    "filter_symmetric_10_lin", "filter_symmetric_11_lin", "filter_symmetric_12_lin", "filter_symmetric_13_lin",
    "filter_symmetric_14_lin", "filter_symmetric_15_lin", "filter_symmetric_16_lin", "m/thermalbody_default",
    "postfx_watersheeting_color2", "postfx_watersheeting_color2_daltonize", "volume_light_scatter_blur0",
    "volume_light_scatter_blur1", "volume_light_scatter_blur2", "volume_light_scatter_apply",
    "volume_light_scatter_apply_depth_atten", "mblur_old", "mblur_tile_downsample_0", "mblur_tile_downsample_1",
    "mblur_tile_neighbor", "mblur_low", "mblur_med", "mblur_high", "tonemap_luminance", "veil_downsample_linear",
    "veil_downsample_log", "veil_downsample_karis", "veil_bilinear", "veil_bilinear_add", "veil_gaussian_low",
    "veil_gaussian_med", "veil_gaussian_high", "veil_gaussian_add_low", "veil_gaussian_add_med",
    "veil_gaussian_add_high", "tonemap_linear", "tonemap_reinhard", "tonemap_hist", "tonemap_filmic",
    "tonemap_veil_linear", "tonemap_veil_reinhard", "tonemap_veil_hist", "tonemap_veil_filmic",
    "tonemap_veil_blur_linear", "tonemap_veil_blur_reinhard", "tonemap_veil_blur_hist", "tonemap_veil_blur_filmic",
    "tonemap_veil_dark_linear", "tonemap_veil_dark_reinhard", "tonemap_veil_dark_hist", "tonemap_veil_dark_filmic",
    "tonemap_blur_linear", "tonemap_blur_reinhard", "tonemap_blur_hist", "tonemap_blur_filmic", "tonemap_dark_linear",
    "tonemap_dark_reinhard", "tonemap_dark_hist", "tonemap_dark_filmic", "tonemap_blur_dark_linear",
    "tonemap_blur_dark_reinhard", "tonemap_blur_dark_hist", "tonemap_blur_dark_filmic",
    "tonemap_veil_blur_dark_linear", "tonemap_veil_blur_dark_reinhard", "tonemap_veil_blur_dark_hist",
    "tonemap_veil_blur_dark_filmic", "ssr_gen_color_mip0", "ssr_downsample_color", "postopaquefx_fog",
    "postopaquefx_fog_hf", "postopaquefx_fog_hf_fsf", "postopaquefx_fog_fsf", "postopaquefx_dfog",
    "postopaquefx_dfog_hf", "postopaquefx_ssaolq", "postopaquefx_ssaolq_fog", "postopaquefx_ssaolq_fog_hf",
    "postopaquefx_ssaolq_fog_hf_fsf", "postopaquefx_ssaolq_fog_fsf", "postopaquefx_ssaolq_dfog",
    "postopaquefx_ssaolq_dfog_hf", "postopaquefx_ssaohq", "postopaquefx_ssaohq_fog", "postopaquefx_ssaohq_fog_hf",
    "postopaquefx_ssaohq_fog_hf_fsf", "postopaquefx_ssaohq_fog_fsf", "postopaquefx_ssaohq_dfog",
    "postopaquefx_ssaohq_dfog_hf", "override_material", "camo_code_transparent_col",
    "m/mtl_wpn_q7_sticker_placeholder", "m/mtl_char_mp_patch_emblem_faction_marine_00",
    "m/mtl_char_mp_patch_emblem_faction_opfor_00", "m/mtl_char_mp_patch_emblem_faction_sas_00",
    "m/mtl_char_mp_patch_emblem_faction_spetsnaz_00", "mdao_zdownsample", "mdao_hdirdownsample", "mdao_volume",
    "fontcache", "fontcache_sdf", "fontcache_sdf_glow",
};

// Looked up by R_RegisterGrainMaterials and not by R_InitCodeMaterials, so the grain slots stay
// null until that separate call.
const char* const kGrainMaterialNames[R_GRAIN_MATERIAL_COUNT] = {
    "nightvision_overlay_goggles_grain", "postfx_grain", "postfx_grain_color", "postfx_grain_color2",
    "postfx_grain_dof", "postfx_grain_dof_color", "postfx_grain_dof_color2", "postfx_grain_dofphy",
    "postfx_grain_dofphy_color", "postfx_grain_dofphy_color2", "nightvision_grain",
};

// The compute shaders of single rows; the blur-and-upsample names are built from their parts.
const char* const kSingleComputeShaderNames[] = {
    "subdiv/cs_face_point", "subdiv/cs_edge_point", "subdiv/cs_vertex_point", "subdiv/cs_normal",
    "subdiv/cs_normal_color", "subdiv/cs_normal_vertexlit", "subdiv/cs_normal_vertexlit_color",
    "subdiv/cs_normal_lightmap", "subdiv/cs_normal_lightmap_color", "subdiv/cs_transition_point",
    "subdiv/cs_transition_point_color", "subdiv/cs_transition_point_vertexlit",
    "subdiv/cs_transition_point_vertexlit_color", "subdiv/cs_transition_point_lightmap",
    "subdiv/cs_transition_point_lightmap_color", "subdiv/cs_packed_to_subdiv", "subdiv/cs_packed_to_subdiv_color",
    "subdiv/cs_packed_to_subdiv_vertexlit", "subdiv/cs_packed_to_subdiv_vertexlit_color",
    "subdiv/cs_packed_to_subdiv_lightmap", "subdiv/cs_packed_to_subdiv_lightmap_color",
    "subdiv/cs_packed_to_subdiv_skinned", "subdiv/cs_packed_to_subdiv_skinned_color", "subdiv/cs_tessfactor",
    "subdiv/cs_tessfactor_skinned", "subdiv/cs_face_point_tension", "subdiv/cs_edge_point_tension",
    "subdiv/cs_vertex_point_tension", "subdiv/cs_packed_to_subdiv_skinned_tension",
    "subdiv/cs_transition_point_tension", "subdiv/cs_normal_tension", "cs_skinning/cs_skin_main_passthrough",
    "cs_skinning/cs_skin_main_dqb", "cs_blendshapes/cs_blendshapes_copy_to_out", "cs_blendshapes/cs_blendshapes_main",
    "cs_blendshapes/cs_blendshapes_skin", "cs_skinning/cs_skin_tension_calculate",
    "cs_skinning/cs_skin_tension_accum", "cs_bsp_tessfactors/cs_bsp_tessfactors",
    "cs_bsp_tessfactors/cs_bsp_tessfactors_single", "cs_logaccumfromtex2d/logaccumfromtex2d",
    "cs_logaccumcontinue/logaccumcontinue", "cs_logaccumfinish/logaccumfinish", "cs_fence/cs_nop",
    "cs_fence/cs_passthrough", "cs_fence/cs_passthrough_barrier", "ambshadows_bboxes/compute_tile_bboxes",
    "ambshadows_culling/cull_ambient_occluders", "ambshadows_gen/compute_ambient_shadows",
    "cs_hemi_ao_prepare_depth_buffers2/main", "cs_hemi_ao_prepare_depth_buffers2_max_depth/main",
    "cs_hemi_ao_render1/main", "cs_hemi_ao_render2/main",
};
// These names take the five rows straight after the single ones, rows 53 to 57.
const char* const kBlendOutNames[] = {
    "cs_hemi_ao_blur_upsample_blend_out/main", "cs_hemi_ao_blur_upsample_pre_min_blend_out/main",
    "cs_hemi_ao_blur_upsample_pre_mul_blend_out/main", "cs_hemi_ao_blur_upsample_post_min_blend_out/main",
    "cs_hemi_ao_blur_upsample_post_mul_blend_out/main",
};
// The empty first entry gives names with no variant part. The order of this array and of
// kUpsampleFogs fixes the row numbers, so neither can be reordered without moving shader slots.
const char* const kUpsampleVariants[] = {"", "_lower_pre", "_lower_pre_mul", "_lower", "_lower_mul"};
const char* const kUpsampleFogs[] = {"", "_fog", "_fog_hf", "_fog_hf_fsf", "_fog_fsf", "_dfog", "_dfog_hf"};
// Added last, after the built names, in rows 233 to 235.
const char* const kClosingComputeShaderNames[] = {
    "cs_bsp_tessfactors/cs_bsp_tessfactors_headers", "cs_hemi_ao_prepare_depth_buffers1/main",
    "cs_hemi_ao_prepare_depth_buffers1_max_depth/main",
};
// One occlusion entry takes 35 rows: 5 variants, each with 7 fog endings.
constexpr int kUpsampleRun = 5 * 7;
constexpr int kSingleCount = sizeof(kSingleComputeShaderNames) / sizeof(kSingleComputeShaderNames[0]);
// The sum is 53 + 5 + 175 + 3 = 236 rows. It keeps R_BuildComputeShaderNames from writing past
// computeNames. The literals 5 and 3 are the lengths of kBlendOutNames and
// kClosingComputeShaderNames, and the 5 that multiplies the run is the number of occlusion
// entries; all of them are kept in step by hand.
static_assert(kSingleCount + 5 + kUpsampleRun * 5 + 3 == R_CODE_COMPUTE_SHADER_COUNT);

// The longest built name, "cs_hemi_ao_blur_upsample_lower_pre_mul_ssao_mdao_fog_hf_fsf/main",
// has 64 characters.
constexpr int kNameSize = 72;
// "mtl_ovrd_" takes 9 characters, which leaves 6 for the slot number and one for the terminator.
constexpr int kOverrideNameSize = 16;

// State shared by all functions here. The material and shader pointers come from the database and
// can be cleared and found again, while the name arrays are storage that other records and callers
// point into.
struct CodeMaterialGlobals {
  char computeNames[R_CODE_COMPUTE_SHADER_COUNT][kNameSize];
  bool namesBuilt;
  Material* materials[R_CODE_MATERIAL_COUNT];
  Material* grain[R_GRAIN_MATERIAL_COUNT];
  ComputeShader* computeShaders[R_CODE_COMPUTE_SHADER_COUNT];
  // Held apart from the numbered slots, so R_SetThermalBodyMaterial can replace it without
  // changing the slot of the same name.
  Material* thermalBody;
  uint32_t overrideParamHashes[2];
  // Two tables of R_MATERIAL_OVERRIDE_SLOTS entries, one after the other; entry i of the second is
  // at R_MATERIAL_OVERRIDE_SLOTS + i.
  uint16_t overrideSlots[2 * R_MATERIAL_OVERRIDE_SLOTS];
  // The override materials' info.name points into this array, so a row must stay in place as long
  // as its material is in use.
  char overrideNames[R_MATERIAL_OVERRIDE_SLOTS][kOverrideNameSize];
};
CodeMaterialGlobals s_code;
// Until the code materials are found and the material sort runs, override slot i is pool
// index i at sorted index i.
struct OverrideSlotsFirst {
  // Runs during static initialization, so the table already maps each slot to itself before
  // R_InitCodeMaterials writes the same values.
  OverrideSlotsFirst() {
    for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_SLOTS; i++) {
      s_code.overrideSlots[i] = s_code.overrideSlots[R_MATERIAL_OVERRIDE_SLOTS + i] = static_cast<uint16_t>(i);
    }
  }
} s_overrideSlotsFirst;

// Fills the rows in the order single names, blend-out names, built names, closing names. The built
// ones start at row 58, and a row is 58 + occlusion * 35 + variant * 7 + fog. Occlusion 1, variant
// 2 and fog 3 give row 58 + 35 + 14 + 3 = 110,
// "cs_hemi_ao_blur_upsample_lower_pre_mul_ssao_fog_hf_fsf/main".
void R_BuildComputeShaderNames() {
  if (s_code.namesBuilt) return;
  int row = 0;
  auto add = [&row](const char* name) {
    // snprintf returns the length the whole name needs, so a result of kNameSize or more means it
    // was cut. 71 characters still fit; 72 are a fatal error, since a cut name would look up the
    // wrong shader.
    if (snprintf(s_code.computeNames[row++], kNameSize, "%s", name) >= kNameSize) {
      Com_Error(ERR_FATAL, "code compute shader name '%s' exceeds %d characters", name, kNameSize - 1);
    }
  };
  for (const char* name : kSingleComputeShaderNames) add(name);
  for (const char* name : kBlendOutNames) add(name);
  // Without an occlusion variant once, then each of the two variants for two slot tables.
  const char* const occlusions[] = {"", "_ssao", "_ssao", "_ssao_mdao", "_ssao_mdao"};
  // The repeated entries give the same names twice on purpose of position: rows 93 and 128 are
  // both "cs_hemi_ao_blur_upsample_ssao/main", and both slots look up that one shader.
  for (const char* occlusion : occlusions) {
    for (const char* variant : kUpsampleVariants) {
      for (const char* fog : kUpsampleFogs) {
        // Twice the row size, so that a name too long for a row reaches add whole and is caught
        // there. A buffer of kNameSize would cut it to 71 characters and the check would pass.
        char name[2 * kNameSize];
        snprintf(name, sizeof(name), "cs_hemi_ao_blur_upsample%s%s%s/main", variant, occlusion, fog);
        add(name);
      }
    }
  }
  for (const char* name : kClosingComputeShaderNames) add(name);
  s_code.namesBuilt = true;
}

// A null result is fatal, so a slot filled from here holds a material.
Material* R_FindCodeMaterial(const char* name) {
  auto* material = static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 1));
  if (!material) Com_Error(ERR_FATAL, "Could not find material '%s'", name);
  return material;
}

}  // namespace

// Finds the shaders and materials by name and then sets up the override materials. The zones
// holding them must be loaded first. The names are built before the shader lookup, and the
// material slots are filled before the override loop, which copies one of them. Grain materials
// are not part of it.
void R_InitCodeMaterials() {
  s_code.overrideParamHashes[0] = R_HashStringNoCase("emissiveShaderParams1");
  s_code.overrideParamHashes[1] = R_HashStringNoCase("hdrColorParms");
  R_BuildComputeShaderNames();
  // The row number is also the shader's slot number, so R_GetCodeComputeShader and
  // R_GetCodeComputeShaderName agree for an index.
  for (int i = 0; i < R_CODE_COMPUTE_SHADER_COUNT; i++) {
    const char* name = s_code.computeNames[i];
    s_code.computeShaders[i] = static_cast<ComputeShader*>(DB_FindXAssetHeader(ASSET_TYPE_COMPUTESHADER, name, 1));
    if (!s_code.computeShaders[i]) Com_Error(ERR_FATAL, "Could not find compute shader '%s'", name);
  }
  for (int i = 0; i < R_CODE_MATERIAL_COUNT; i++) s_code.materials[i] = R_FindCodeMaterial(kCodeMaterialNames[i]);
  s_code.thermalBody = R_FindCodeMaterial("m/thermalbody_default");
  DObj_InitMaterialOverrides();
  // Every override slot is "override_material" under a name of its own, in the sort group no
  // asset material has.
  const Material* source = s_code.materials[R_CODE_MATERIAL_OVERRIDE];
  // Checks at compile time that the slot just read lies inside the table.
  static_assert(R_CODE_MATERIAL_OVERRIDE < R_CODE_MATERIAL_COUNT);
  for (uint32_t i = 0; i < R_MATERIAL_OVERRIDE_SLOTS; i++) {
    // Takes the first R_MATERIAL_OVERRIDE_SLOTS records of the material pool and overwrites them,
    // so those records have to be set aside for overrides.
    auto* slot = static_cast<Material*>(DB_GetMaterialAtIndex(i));
    // Copies the record byte for byte, so pointers in it lead to the same data as the source's.
    // The name and the sort group are set afterwards because the copy would overwrite them.
    memcpy(slot, source, sizeof(Material));
    s_code.overrideSlots[i] = static_cast<uint16_t>(i);
    s_code.overrideSlots[R_MATERIAL_OVERRIDE_SLOTS + i] = static_cast<uint16_t>(i);
    // Slot 0 becomes "mtl_ovrd_0" and slot 12 "mtl_ovrd_12", so each override has a name different
    // from the others and from the source.
    snprintf(s_code.overrideNames[i], kOverrideNameSize, "mtl_ovrd_%d", static_cast<int>(i));
    slot->info.name = s_code.overrideNames[i];
    slot->info.bytes9[0] = R_MATERIAL_OVERRIDE_SORT_GROUP;
  }
}

// Forgets the pointers only and releases no asset. The getters for materials and shaders return
// null until R_InitCodeMaterials runs again, and the grain ones until R_RegisterGrainMaterials
// does. Built names, parameter hashes and the override slot table are kept.
void R_ClearCodeMaterials() {
  memset(s_code.materials, 0, sizeof(s_code.materials));
  memset(s_code.grain, 0, sizeof(s_code.grain));
  memset(s_code.computeShaders, 0, sizeof(s_code.computeShaders));
  s_code.thermalBody = nullptr;
}

// Needs the grain materials' zone loaded, as a name that yields no material is fatal.
// R_ClearCodeMaterials empties these slots too, so call it again after a clear.
void R_RegisterGrainMaterials() {
  for (int i = 0; i < R_GRAIN_MATERIAL_COUNT; i++) s_code.grain[i] = R_FindCodeMaterial(kGrainMaterialNames[i]);
}

// Slot 0 is "$default"; the result is null before R_InitCodeMaterials and after a clear.
Material* R_GetCodeDefaultMaterial() { return s_code.materials[0]; }
// Null means either an index out of range or a slot not filled at the moment.
Material* R_GetCodeMaterialSlot(int index) {
  return index >= 0 && index < R_CODE_MATERIAL_COUNT ? s_code.materials[index] : nullptr;
}
// Reads the constant name table, so it gives a name even while the slot itself is empty.
const char* R_GetCodeMaterialSlotName(int index) {
  return index >= 0 && index < R_CODE_MATERIAL_COUNT ? kCodeMaterialNames[index] : nullptr;
}
Material* R_GetGrainMaterial(int index) {
  return index >= 0 && index < R_GRAIN_MATERIAL_COUNT ? s_code.grain[index] : nullptr;
}
ComputeShader* R_GetCodeComputeShader(int index) {
  return index >= 0 && index < R_CODE_COMPUTE_SHADER_COUNT ? s_code.computeShaders[index] : nullptr;
}
// Builds the names if needed, so it works before R_InitCodeMaterials has run.
const char* R_GetCodeComputeShaderName(int index) {
  R_BuildComputeShaderNames();
  return index >= 0 && index < R_CODE_COMPUTE_SHADER_COUNT ? s_code.computeNames[index] : nullptr;
}
Material* R_GetThermalBodyMaterial() { return s_code.thermalBody; }
// The replacement lasts until the next R_InitCodeMaterials, which puts "m/thermalbody_default"
// back, or R_ClearCodeMaterials, which sets null.
void R_SetThermalBodyMaterial(Material* material) { s_code.thermalBody = material; }
// Only the lowest bit counts, so the index stays in range: 0 and 2 give "emissiveShaderParams1", 1
// and 3 give "hdrColorParms". Both hashes are zero until R_InitCodeMaterials sets them.
uint32_t R_GetOverrideParamHash(int which) { return s_code.overrideParamHashes[which & 1]; }
// Hands out the live table for writing, both halves in one array of 2 * R_MATERIAL_OVERRIDE_SLOTS
// entries. R_InitCodeMaterials resets it, so changes made through the pointer do not outlast that
// call.
uint16_t* R_GetMaterialOverrideSlotTable() { return s_code.overrideSlots; }
