#pragma once
// Drawing of the skinned model surfaces: kind 10 from the frame's skinned-vertex buffer at the
// offset their skinning record holds, written this frame by the GPU skinning or, without it, by
// the processor; kinds 12 (the finest level's quads) and 14 (every level's regular patches) of
// skinned subdivision surfaces from the refined points in the frame's dynamic vertex cache.

#include <cstdint>

#include "render/draw/r_drawsurf_list.h"

struct GfxBackEndData;
struct GpuBuffer;

constexpr uint32_t R_SKINNED_VERTEX_STRIDE = 32;
constexpr uint32_t R_SKINNED_FETCH_SLOT = 5;  // vertex-stage resource slot of the vertex fetch

// Kind 10's run from the cursor's entry; the cursor is left after the run.
// The bound depth-stencil state sent again only when the reference value changes.
void R_SetStencilRef(GfxGpuStateCache* cache, uint32_t ref);
void R_DrawSkinnedModelSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
// One surface of its skinning record (the model entry's record in the scene surface area).
void R_DrawSkinnedSurface(GfxCmdBufContext context, const GfxBackEndData* frame, const uint8_t* record);
// The velocity pass's vertex fetch: constant 83 = (1, 0, 32, vertex offset) as 32-bit words,
// stored only when it changed, and the skinned-vertex buffer at vertex-stage resource slot 5.
void R_SetSkinnedVertexFetch(GfxCmdBufContext context, const GfxBackEndData* frame, uint32_t vertexOffset);
void R_DrawSkinnedSubdivSurfs(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
void R_DrawSkinnedSubdivPatches(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
// Levels 0 to the record's last level of its regular patches, each level with patches drawn at
// the running patch slot (from the record's subdivision index offset, 4 per patch). instanced:
// the instance record's vertex offset is handed to the level set-up (all ones without one).
void R_DrawSubdivPatchLevels(GfxCmdBufContext context, const uint8_t* record, bool instanced, bool vsConstants);
// Kind 12's vertex fetch: constant 83 = (1, 0, 16, o), o the drawn level's first vertex x (the
// surface's attribute stride + 16) + the record's subdivision vertex offset, and the frame's
// dynamic vertex cache at vertex-stage resource slot 5.
void R_SetSubdivVertexFetch(GfxCmdBufContext context, const GfxBackEndData* frame, const uint8_t* record);
// The frame's skinned-vertex buffer: the GPU-written one with compute skinning, else the one
// the processor writes.
GpuBuffer* R_GetSkinnedVertexBuffer(const GfxBackEndData* frame);
