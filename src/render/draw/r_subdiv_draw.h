#pragma once
// Subdivision surfaces' level choice and drawing: the level an instance is refined to by its
// distance, the last level drawn, the sizes a level takes in the caches, and the bindings of a
// level's patches (16-point patches) and of the finest level's remaining quads (triangles).

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct XModel;
struct XModelSurface;

// Bytes per vertex beside the 16-byte position.
uint32_t R_SubdivAttribStride(uint8_t surfaceFlags, bool vertexLit);
// The three adaptive values of a level's patches when lastLevel is the finest drawn.
void R_SubdivAdaptiveValues(const XModelSurface* surface, uint32_t lastLevel, uint32_t level, float out[3]);

// The view the levels are measured from: its origin and a distance-to-pixel scale.
void R_SetSubdivView(const float* origin, float pixelScale);
// Level-of-detail flags: bit 0 the level holds subdivision surfaces, bit 1 its minimum level is 1.
constexpr uint8_t R_SUBDIV_LOD_SUBDIVIDED = 0x1;
constexpr uint8_t R_SUBDIV_LOD_MIN_LEVEL = 0x2;
uint8_t R_SubdivLodFlags(const XModel* model, uint32_t lod);
uint8_t R_SubdivLevelForDistance(const XModel* model, uint32_t lod, const float* origin, const float (*axis)[3],
                                 float scale);
// The same with the level-of-detail flags given.
uint8_t R_SubdivLevelForDistanceFlags(const XModel* model, const float* origin, const float (*axis)[3], float scale,
                                      uint8_t lodFlags);

// The last level to draw of a surface asked for n levels (the instance's level + 1).
uint32_t R_SubdivDrawLevel(const XModelSurface* surface, uint32_t n);
uint32_t R_SubdivVertexBytes(const XModelSurface* surface, uint32_t level, bool vertexLit);
uint32_t R_SubdivFactorBytes(const XModelSurface* surface, uint32_t level);
// Regular patches, and triangles of the quads, of a level (0 past the surface's levels).
uint32_t R_SubdivPatchDrawCount(const XModelSurface* surface, uint32_t level);
uint32_t R_SubdivFaceDrawCount(const XModelSurface* surface, uint32_t level);

// Streams 0 (positions, stride 16) and 1 (attributes); stream 2 cleared; one call over the changed streams.
void R_SubdivSetVertexBuffers(GfxGpuStateCache* cache, GpuBuffer* buffer0, uint32_t offset0, uint32_t stride0,
                              GpuBuffer* buffer1, uint32_t offset1, uint32_t stride1);
void R_SubdivSetPatchConstants(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                               uint32_t lastLevel, uint32_t factorOffset);
// A level's patch index buffer and patch flags.
void R_SubdivBindPatchLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level);
// A static instance's streams from the surface's cache at cacheOffset: the level's input block.
void R_SubdivBindStaticLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t cacheOffset,
                             uint32_t level, uint32_t model);
// The level's quads: face indices and the level's output block.
void R_SubdivBindFaceLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t cacheOffset, uint32_t level,
                           uint32_t model);
// Skinned and entity instances, from the frame's dynamic vertex cache.
bool R_SubdivBindSkinnedFaceLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                                  uint32_t cacheOffset, uint32_t* count);
bool R_SubdivBindEntityPatchLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                                  uint32_t cacheOffset, int32_t factorOffset, bool vsConstants);

// What the rigid draws read of a level: its sub-ranges (four words each: first quad, quad count,
// first regular patch, regular patch count), its quad count and its regular patch count.
struct GfxSubdivLevelDraw {
  const uint32_t (*ranges)[4];
  uint32_t rangeCount;
  uint32_t quadCount;
  uint32_t patchCount;
};
// Null when the surface has no such level; valid until the calling thread's next call.
const GfxSubdivLevelDraw* R_SubdivGetLevel(const XModelSurface* surface, uint32_t level);
