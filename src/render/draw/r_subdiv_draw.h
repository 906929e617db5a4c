#pragma once
// The subdivision surfaces' level choice, bindings and counts as the static-model and rigid
// draws use them.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct XModelSurface;

// The last level to draw of a surface asked for `wanted` levels.
uint32_t R_SubdivDrawLevel(const XModelSurface* surface, uint32_t wanted);
// A static model's face level: index buffer and vertex streams; its triangle count.
void R_SubdivBindFaceLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t dataOffset, uint32_t level,
                           uint32_t model);
uint32_t R_SubdivFaceDrawCount(const XModelSurface* surface, uint32_t level);
// A level's patch index buffer and its count of regular patches.
void R_SubdivBindPatchLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level);
uint32_t R_SubdivPatchDrawCount(const XModelSurface* surface, uint32_t level);
// A static model's input of a patch level, and the level's patch constants from a slot.
void R_SubdivBindStaticLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t dataOffset,
                             uint32_t level, uint32_t model);
void R_SubdivSetPatchConstants(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                               uint32_t firstSlot);

// What the rigid draws read of a level: its sub-ranges (four words each: first quad, quad count,
// first regular patch, regular patch count), its quad count and its regular patch count.
struct GfxSubdivLevelDraw {
  const uint32_t (*ranges)[4];
  uint32_t rangeCount;
  uint32_t quadCount;
  uint32_t patchCount;
};
// Null when the surface has no such level.
const GfxSubdivLevelDraw* R_SubdivGetLevel(const XModelSurface* surface, uint32_t level);
