#pragma once
// Vertex access to model surfaces for code outside the renderer. A stored vertex is 32 bytes:
// position (3 x f32), a word, the per-vertex word, texture coordinates as two half floats (u
// low, v high), then data read only by the drawing code.

#include <cstdint>

struct XModelSurface;

int R_GetSurfaceVertexStride(const XModelSurface* surface);
int R_GetSurfaceVertexCount(const XModelSurface* surface);
// 1 surface, or 3 when the flags byte has bit 0x08.
int R_GetSurfaceCountFromFlags(uint32_t flags);
// Positions (3 floats each) of every vertex; texture coordinates (2 floats each) and per-vertex
// words when given; the words are all -1 for a surface with flag 0x08.
void R_UnpackSurfaceVertices(const XModelSurface* surface, float* positions, float* texCoords, int32_t* words);
