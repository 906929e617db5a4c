#pragma once
// HemiAO: the compute form of the screen-space occlusion. Linear depth at four reduced sizes,
// plain and de-interleaved into 16 slices; occlusion per level from a fixed 12-sample pattern;
// then a blur and upsample from coarse to fine whose last step writes the scene itself with the
// occlusion, the ambient shadows and the fog applied.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxViewInfo;

constexpr uint32_t R_HEMIAO_LEVELS = 4;
constexpr uint32_t R_HEMIAO_SLICES = 16;
constexpr uint32_t R_HEMIAO_CONSTANT_BYTES = 128;
constexpr uint32_t R_HEMIAO_FOG_CONSTANT_BYTES = 304;
constexpr uint32_t R_HEMIAO_SAMPLES = 12;

// The device objects of the display's size (again on a resize, creation and reset).
void R_CreateHemiAOResources();
void R_ReleaseHemiAOResources();
// In place of the back end's float-depth resolve for a scene view with the HemiAO byte.
void R_HemiAOPrepareDepth(GfxCmdBufContext context, const GfxViewInfo* view);
// The post-opaque pass's work for a view with the HemiAO byte; flips the view's scene targets.
// False, with nothing done, when the device has no images for it (the pass then draws).
bool R_HemiAO(GfxCmdBufContext context, GfxViewInfo* view);

// The sample thickness table: sqrt(1 - x^2 - y^2) of the pattern's offsets.
const float* R_HemiAOThickness();
// The 28 floats a level's occlusion reads: r / thickness, the normalised weights, 1 / w, 1 / h,
// 1 / falloff and the intensity, for an input w wide and h high of `slices` slices.
void R_HemiAOLevelConstants(float tangent, uint32_t w, uint32_t h, uint32_t slices, float falloff, float intensity,
                            float* out);
// The final step's shader name: the post-opaque index (plus 64 with ambient shadows), whether a
// coarse high-quality occlusion is bound and the pre and mul bytes.
void R_HemiAOFinalShaderName(uint32_t index, bool lower, bool pre, bool mul, char* out, uint32_t size);

// The compute shaders dispatched since the last depth step began (it clears the list), by name.
constexpr int R_HEMIAO_LOG_CAPACITY = 32;
int R_GetHemiAOLog(const char* const** names);
void R_ClearHemiAOLog();
