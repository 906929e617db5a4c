#pragma once
// The shape interface: every piece of collision geometry is a wqShape described in its body's
// frame; queries that need world space take the body transform as an argument, so shapes hold
// no per-frame state and every query but ApplyScale may run on several threads at once.

#include <cstdint>

#include "physics/kestrel/wq_math.h"

enum wqShapeType : uint32_t {
  WQ_SHAPE_SPHERE = 0,
  WQ_SHAPE_CAPSULE = 1,
  WQ_SHAPE_TRIANGLE = 2,
  WQ_SHAPE_POLYTOPE = 3,
  WQ_SHAPE_MESH = 4,
};

struct wqTransform {
  wqQuat rotation;  // unit
  wqVector position;
};

// Three rotation columns and a translation: x' = x.x c0 + x.y c1 + x.z c2 + t.
struct wqTransformMatrix {
  wqVector c0, c1, c2, t;
};

struct wqAABB {
  wqVector min, max;
};

struct wqMassData {
  wqMat33 inertia;  // about the body origin, body frame; fourth lanes zero
  wqVector center;
  float mass;
};

struct wqRayCastInput {
  wqVector start;
  wqVector end;
  wqVector maxFraction;  // in all lanes; hits farther along start->end are ignored
  wqVector radius;       // in all lanes; the ray is a swept sphere of that radius
  uint32_t triangleMask;
};

struct wqRayCastResult {
  wqVector normal;  // world, unit
  int32_t triangleIndex;
  uint16_t material;
  wqVector fraction;  // in all lanes
  uint32_t innerNodesVisited;
  uint32_t leavesVisited;
};

class wqSphere;

class wqShape {
 public:
  uint32_t type;  // a wqShapeType
  // Spheres and capsules: the true radius. Triangles and polytopes: a margin around the core.
  float radius;

  wqShape(uint32_t shapeType, float shapeRadius) : type(shapeType), radius(shapeRadius) {}
  virtual ~wqShape() = default;
  virtual wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const = 0;
  virtual wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                   const wqTransformMatrix& xfB) const;
  virtual bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                       const wqTransform& xf) const = 0;
  virtual void ComputeMass(wqMassData* out, float density) const;
  virtual wqVector* GetCentroid(wqVector* out) const;
  virtual wqVector* GetSurfaceArea(wqVector* out) const;
  virtual wqVector* GetVolume(wqVector* out) const;
  virtual wqVector* GetProjectedArea(wqVector* out, const wqVector& direction) const;
  // The part below the plane n.x = offset (world), as volume (returned) and its centroid.
  virtual wqVector* ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                                     const wqVector& normal, const wqVector& offset) const;
  // The probe is given in the shape's frame.
  virtual bool TestOverlap(const wqSphere& probe) const = 0;
  virtual void ApplyScale(const wqVector& scale);
};

inline wqVector wqTransform_Apply(const wqTransform& xf, const wqVector& p) {
  return wqQuat_Rotate(xf.rotation, p) + wqVec_Xyz(xf.position);
}
inline wqVector wqTransform_ApplyInverse(const wqTransform& xf, const wqVector& p) {
  return wqQuat_InvRotate(xf.rotation, p - wqVec_Xyz(xf.position));
}
inline wqTransformMatrix wqTransformMatrix_From(const wqTransform& xf) {
  wqMat33 r = wqQuat_ToMat33(xf.rotation);
  return {r.ex, r.ey, r.ez, wqVec_Xyz(xf.position)};
}
inline wqVector wqTransformMatrix_Apply(const wqTransformMatrix& m, const wqVector& p) {
  wqVector r = m.c0 * p.x + m.c1 * p.y + m.c2 * p.z + m.t;
  r.w = 0.0f;
  return r;
}

// The rotation part alone, for directions.
inline wqVector wqTransformMatrix_Rotate(const wqTransformMatrix& m, const wqVector& v) {
  wqVector r = m.c0 * v.x + m.c1 * v.y + m.c2 * v.z;
  r.w = 0.0f;
  return r;
}

// The inverse of a rigid transform: the rotation's transpose and -(R^T t).
inline wqTransformMatrix* wqTransform_Inverse(wqTransformMatrix* out, const wqTransformMatrix& xf) {
  wqTransformMatrix in = xf;
  out->c0 = {in.c0.x, in.c1.x, in.c2.x, 0.0f};
  out->c1 = {in.c0.y, in.c1.y, in.c2.y, 0.0f};
  out->c2 = {in.c0.z, in.c1.z, in.c2.z, 0.0f};
  out->t = {-wqVec_Dot3(in.c0, in.t), -wqVec_Dot3(in.c1, in.t), -wqVec_Dot3(in.c2, in.t), 0.0f};
  return out;
}

inline wqAABB wqAABB_Union(const wqAABB& a, const wqAABB& b) {
  return {wqVec_Min(a.min, b.min), wqVec_Max(a.max, b.max)};
}

// Centre transformed as a point, half extent through the absolute columns.
void wqAABB_TransformByMatrix(wqAABB* out, const wqTransformMatrix& m, const wqAABB& local);
void wqAABB_TransformBy(wqAABB* out, const wqTransform& xf, const wqAABB& local);
// Parallel axis: I_origin = I_c + m (|c|^2 E - c c^T); only the upper triangle of I_c is read.
void wqInertia_ShiftToOrigin(wqMat33* out, const wqMat33& aboutCenter, const wqVector& center,
                             float mass);
// Shortest-arc rotation taking unit a onto unit b; opposite vectors give a half turn.
wqQuat wqQuat_FromTo(const wqVector& a, const wqVector& b);
