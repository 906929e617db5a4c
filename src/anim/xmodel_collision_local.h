#pragma once
// Shared by the model collision files: a segment and the nearest triangle hit of one part.

#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"

struct XModelSegment {
  float start[3];
  float delta[3];
};

struct XModelPartHit {
  float fraction;
  float normal[3];  // not normalised
  bool hit;
};

// True when the segment cannot reach the box before fraction f.
bool XModel_SegmentMissesBox(const XModelSegment* seg, const float* centre, const float* half, float f);
// One-sided: only a triangle whose normal (A - C) x (A - B) faces against the segment is hit.
void XModel_TraceTriangle(const XModelSegment* seg, const float* A, const float* B, const float* C, XModelPartHit* hit);
void XModel_TraceTriangleIndex(const XModelSegment* seg, const XModelSurface* s, const XSurfaceCollisionPart& part,
                               int local, XModelPartHit* hit);
void XModel_TracePartTree(const XModelSegment* seg, const XModelSurface* s, const XSurfaceCollisionPart& part,
                          XModelPartHit* hit);
// The model-space trace behind XModel_Trace.
int XModel_TraceModelSpace(const XModel* model, TraceResult* trace, const float* start, const float* end,
                           uint32_t contentsMask);
