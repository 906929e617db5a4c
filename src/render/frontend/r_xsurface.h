#pragma once
// Vertex access to model surfaces for code outside the renderer.

struct XModelSurface;

// Not built yet: the number of vertices of a surface.
int XSurface_GetVertexCount(const XModelSurface* surface);
// Not built yet: unpacks the vertex positions, 3 floats each.
void XSurface_GetVertexPositions(const XModelSurface* surface, float* positions);
