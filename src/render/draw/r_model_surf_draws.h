#pragma once
// The model stream's draws by surface kind: the per-kind state (placement caches, vertex layout,
// depth range, velocity constants, topology) around the per-technique model draws.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

struct GfxBackEndData;
struct GfxSceneSpecialModel;

constexpr int CONST_SRC_CODE_MODEL_VELOCITY_PARMS = 82;
constexpr int CONST_SRC_CODE_MODEL_VELOCITY_SKINNED_PARMS = 83;
constexpr uint32_t GFX_MODEL_SURF_KIND_COUNT = 32;

// The frame's special-model records are the model-lighting records the draws read.
constexpr uint32_t GFX_MODEL_LIGHTING_VIEW_MODE = 0x1;
constexpr uint32_t GFX_MODEL_LIGHTING_MODE_BITS = 0x7u << 17;
constexpr uint32_t GFX_MODEL_LIGHTING_EXTRA = 1u << 20;

// Whether two records draw under different lighting state (a NaN in a float field always does).
bool R_ModelLightingDiffers(const GfxSceneSpecialModel* a, const GfxSceneSpecialModel* b);

// The frame's model-lighting record by a surface record's index (0, past the frame's count or
// no frame: an all-zero record).
const GfxSceneSpecialModel* R_GetModelLightingRecord(const GfxBackEndData* frame, uint32_t index);

// Kinds 8 to 14; a kind without a draw has its run stepped over.
void R_DrawRigidModelSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawRigidSubdivSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawRigidSubdivPatches(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
