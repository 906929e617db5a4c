#pragma once
// The model stream's draws by surface kind: the per-kind state (placement caches, vertex layout,
// depth range, velocity constants, topology) around the per-technique model draws.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

constexpr int CONST_SRC_CODE_MODEL_VELOCITY_PARMS = 82;
constexpr int CONST_SRC_CODE_MODEL_VELOCITY_SKINNED_PARMS = 83;
constexpr uint32_t GFX_MODEL_SURF_KIND_COUNT = 32;

// A model-lighting record of the frame: flags (bit 0 the alternate view mode, bits 17-19 the
// lighting mode, bit 20 the extra data in use), then the compared fields.
struct GfxModelLightingRecord {
  uint32_t flags;
  float f0;
  uint32_t u0;
  float f1;
  uint8_t block[16];
  uint8_t extra[40];
  uint32_t last;
};
static_assert(sizeof(GfxModelLightingRecord) == 76);
constexpr uint32_t GFX_MODEL_LIGHTING_VIEW_MODE = 0x1;
constexpr uint32_t GFX_MODEL_LIGHTING_MODE_BITS = 0x7u << 17;
constexpr uint32_t GFX_MODEL_LIGHTING_EXTRA = 1u << 20;

// Whether two records draw under different lighting state (a NaN in a float field always does).
bool R_ModelLightingDiffers(const GfxModelLightingRecord* a, const GfxModelLightingRecord* b);

// The frame's model-lighting records, by a surface record's index (0 and past the count: an
// all-zero record). The front end hands them over before the frame's lists draw.
void R_SetModelLightingRecords(const GfxModelLightingRecord* records, uint32_t count);
const GfxModelLightingRecord* R_GetModelLightingRecord(uint32_t index);

// Kinds 8 to 14; a kind without a draw has its run stepped over.
void R_DrawRigidModelSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawRigidSubdivSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawRigidSubdivPatches(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
