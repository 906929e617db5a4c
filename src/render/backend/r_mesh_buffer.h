#pragma once
// Mesh buffers: a dynamic index stream and vertex stream that the front end fills with quads
// and other geometry while mapped, and the render thread unmaps before it draws from them.

#include <cstdint>

#include "render/backend/r_backend_data.h"

// The packed normal every quad writes (bytes 0x7F, 0x7F, 0xFE, 0x3F).
constexpr uint32_t R_QUAD_PACKED_NORMAL = 0x3FFE7F7F;
constexpr uint32_t R_QUAD_VERTEX_SIZE = 32;

// A screen quad's rectangle and the mesh it is drawn from.
struct GfxMeshQuad {
  float x, y, w, h;
  GfxMeshBuffer mesh;
};

// Creates the streams (none for a capacity or count of 0) and maps them.
void R_InitMeshBuffer(GfxMeshBuffer* mesh, uint32_t indexCapacity, uint32_t vertexCount, uint32_t stride);
// The caller holds the device mutex for both.
void R_MapMeshBuffer(GfxMeshBuffer* mesh);
void R_UnmapMeshBuffer(GfxMeshBuffer* mesh);
void R_ResetMeshBuffer(GfxMeshBuffer* mesh);
void R_FreeMeshBuffer(GfxMeshBuffer* mesh);
// Any thread: false once the frame's reservations pass the capacity (all later ones fail too).
bool R_ReserveMeshVertices(GfxMeshBuffer* mesh, uint32_t count, uint32_t* firstVertex);
void R_BuildQuadIndices(GfxMeshBuffer* mesh, uint32_t quadCount);
void R_SetMeshQuad(GfxMeshQuad* quad, float x, float y, float w, float h, float sMin, float tMin, float sMax,
                   float tMax, uint32_t colour);
// Quad q's indices at 6q and its four 32-byte vertices at byte 128q; the counts stay.
void R_WriteMeshQuad(GfxMeshBuffer* mesh, uint32_t q, float x, float y, float w, float h, float sMin, float tMin,
                     float sMax, float tMax, uint32_t colour);

struct GfxCmdBufContext;
struct Material;
// Draws quads 0 .. quadCount - 1 of the mesh with the material's 2-D technique (nothing when it
// has none): its first pass, the vertex shader for the quad vertex format, the argument groups.
void R_DrawMeshBufferQuads(GfxCmdBufContext context, const Material* material, const GfxMeshBuffer* mesh,
                           uint32_t quadCount);
void R_DrawMeshBufferQuad(GfxCmdBufContext context, const Material* material, const GfxMeshBuffer* mesh);

// The current front-end frame's vertex buffer, mapped whole at frame begin for the skinning jobs
// (its write pointer stays null when the mapping is not 16-byte aligned), and unmapped before the
// frame is issued or cleared. Any thread; they take the device mutex.
void R_MapFrameVertexBuffer();
void R_UnmapFrameVertexBuffer();
