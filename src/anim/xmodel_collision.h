#pragma once
// Collision queries of model assets: segments against the collision parts of the collision
// level (posed by an instance's bones, or in model space), and the triangles of a part in a box.

#include <cstdint>

#include "anim/dobj_skel.h"
#include "core/math/math_types.h"

struct XModel;
struct XModelSurface;
struct XSurfaceCollisionPart;
struct TraceResult;
struct DObj;

// A triangle as the box query hands it over.
struct XModelTriangleVerts {
  float xyz[3][3];
  float normal[3][3];
};
using XModelTriangleCallback = bool (*)(void* context, const XModelTriangleVerts* triangle);

constexpr int XMODEL_TREE_MAX_DEPTH = 64;

// The union of the contents of the model's collision parts.
uint32_t XModel_GetContents(const XModel* model);
// start..end in model space; a nearer hit's fraction, normal, surface flags and contents go
// into trace; answers the hit part's bone (of the model) or -1.
int XModel_Trace(const XModel* model, TraceResult* trace, const float* start, const float* end, uint32_t contentsMask);
// The same for model modelIndex of a posed instance (boneRecords: its current skeleton).
int XModel_TraceInstance(const DObj* dobj, int modelIndex, int boneBase, TraceResult* trace,
                         const DObjAnimMat* boneRecords, const float* start, const float* end, uint32_t contentsMask);
void XModel_GetCollisionPartBits(const XModel* model, const DObj* dobj, int boneBase, uint32_t contentsMask,
                                 uint32_t* bones);
// False as soon as the callback is, and for a part without a tree of a surface built in memory;
// the one part of a loaded surface (which keeps no part list) walks all its triangles.
bool XModel_QuerySurfaceTriangles(const XModelSurface* surface, int part, const float* boxMin, const float* boxMax,
                                  XModelTriangleCallback callback, void* context);
// Collision part `part` of the surface: its entry in the part list, or for a loaded surface
// (no list, one part) all of its triangles without a tree; false when there is none.
bool XModel_GetSurfacePart(const XModelSurface* surface, int part, XSurfaceCollisionPart* out);
// A bone placement (any quaternion, normalised by its weight) as a row-vector matrix.
void XModel_MatToMat43(const float* quat, const float* trans, Mat43 out);
// The normal of a collision vertex.
void XModel_UnpackCollNormal(uint32_t packed, float* normal);
