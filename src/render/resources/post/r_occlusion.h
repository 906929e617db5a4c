#pragma once
// The post-opaque pass (ambient occlusion and fog over the opaque scene in one draw) and the
// screen-space occlusion chain that makes its occlusion texture from the view-space depth.

#include <cstdint>

#include "render/backend/r_rendertarget.h"

struct GfxViewInfo;
struct GfxViewOcclusion;

constexpr uint32_t R_DVAR_HASH_AO_TECHNIQUE = 0x100AC508;
constexpr uint32_t R_DVAR_HASH_AO_MAX_TECHNIQUE = 0x4996A1BD;
constexpr uint32_t R_DVAR_HASH_AO_VARIANT = 0x950DBAC7;
constexpr uint32_t R_DVAR_HASH_AO_HALF_RES = 0xE7769094;
constexpr uint32_t R_DVAR_HASH_AO_MULTI_RES = 0xA239574D;
constexpr uint32_t R_DVAR_HASH_AO_BLUR_MODE = 0x4CD96D79;
constexpr uint32_t R_DVAR_HASH_AO_VALUE = 0xF48BEA1D;
constexpr uint32_t R_DVAR_HASH_AO_SAMPLES = 0xA04F0805;
constexpr uint32_t R_DVAR_HASH_HBAO_INTENSITY_SCALE = 0x76D54CAF;
// The renderer's light-set lock for the occlusion: on, the occlusion values whose own settings
// have been changed come from those settings instead of the level.
constexpr uint32_t R_DVAR_HASH_AO_OVERRIDE = 0x1A0C389C;
constexpr uint32_t R_DVAR_HASH_AO_OVERRIDE_STRENGTH = 0x88BF9EB5;

enum GfxAOBlurMode : uint8_t { R_AO_BLUR_DISABLED, R_AO_BLUR_CALCULATED, R_AO_BLUR_BLURRED };
enum GfxAOSamples : uint8_t { R_AO_SAMPLES_4, R_AO_SAMPLES_7, R_AO_SAMPLES_8, R_AO_SAMPLES_16, R_AO_SAMPLES_AUTO };

// Material index bits of the pass.
constexpr uint32_t R_POST_OPAQUE_FOG = 4;
constexpr uint32_t R_POST_OPAQUE_DFOG = 8;
constexpr uint32_t R_POST_OPAQUE_HF = 16;
constexpr uint32_t R_POST_OPAQUE_FSF = 32;

void R_RegisterOcclusionSettings();
void R_RegisterHBAOSettings();
// The view's block and technique from the settings and the level's values in `level` (the
// bytes the settings give are overwritten).
void R_SetupViewOcclusion(GfxViewInfo* view, const GfxViewOcclusion* level);
int R_AmbientShadowsLevel(const GfxViewInfo* view);
// The "<random rotations>" image and the vendor occlusion library's context; this platform has
// none, so technique 3 always runs as 2.
void R_CreateHBAOContext();
void R_ReleaseHBAOContext();
bool R_HasHBAOContext();
const struct GfxImageResource* R_GetRandomRotationsImage();

uint32_t R_PostOpaqueMaterialIndex(const GfxViewInfo* view, uint32_t qualitySource, bool fog);
// The material of an index; null for one that names none.
const char* R_PostOpaqueMaterialName(uint32_t index);
bool R_ViewNeedsFog(const GfxViewInfo* view);
int R_PostOpaqueRuns(const GfxViewInfo* view);
GfxRenderTargetId R_PostOpaqueSceneTarget(const GfxViewInfo* view);
// The sample radius in pixels of the technique (or ambient-shadow level) index.
int R_OcclusionSampleRadius(const GfxViewInfo* view, uint32_t technique);

void R_PostOpaqueEffects(GfxViewInfo* view);
void R_SetupOcclusion(const GfxViewInfo* view, uint32_t qualitySource, uint32_t technique, uint32_t ambientShadows);
void R_SetFogConstants(const GfxViewInfo* view);
void R_RunOcclusionChain(const GfxViewInfo* view, const GfxViewOcclusion* block);
void R_SetSSAOConstants(const GfxViewOcclusion* block, GfxRenderTargetId target);
// The calculation material the block's variant, sample count and resolution pick.
const char* R_SSAOCalcMaterial(const GfxViewOcclusion* block, uint32_t technique);
