#pragma once
// Spheres and capsules, the two primitive shapes. The pair routines read their fields directly.

#include "physics/kestrel/wq_shape.h"

class wqSphere : public wqShape {
 public:
  wqVector center;

  wqSphere() : wqShape(WQ_SHAPE_SPHERE, 0.0f), center(wqVec_Zero()) {}
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                           const wqTransformMatrix& xfB) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  void ComputeMass(wqMassData* out, float density) const override;
  wqVector* GetCentroid(wqVector* out) const override;
  wqVector* GetSurfaceArea(wqVector* out) const override;
  wqVector* GetVolume(wqVector* out) const override;
  wqVector* GetProjectedArea(wqVector* out, const wqVector& direction) const override;
  wqVector* ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                             const wqVector& normal, const wqVector& offset) const override;
  bool TestOverlap(const wqSphere& probe) const override;
  void ApplyScale(const wqVector& scale) override;
};

// Every point within radius of the segment p1-p2.
class wqCapsule : public wqShape {
 public:
  wqVector p1, p2;

  wqCapsule() : wqShape(WQ_SHAPE_CAPSULE, 0.0f), p1(wqVec_Zero()), p2(wqVec_Zero()) {}
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                           const wqTransformMatrix& xfB) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  void ComputeMass(wqMassData* out, float density) const override;
  wqVector* GetCentroid(wqVector* out) const override;
  wqVector* GetSurfaceArea(wqVector* out) const override;
  wqVector* GetVolume(wqVector* out) const override;
  wqVector* GetProjectedArea(wqVector* out, const wqVector& direction) const override;
  wqVector* ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                             const wqVector& normal, const wqVector& offset) const override;
  bool TestOverlap(const wqSphere& probe) const override;
  void ApplyScale(const wqVector& scale) override;
};

void wqSphere_Set(wqSphere* sphere, const wqVector& center, float radius);
void wqCapsule_Set(wqCapsule* capsule, const wqVector& p1, const wqVector& p2, float radius);

// The ray against a sphere in the sphere's frame: a ray of zero length or one starting inside
// never hits. The normal is left in that frame; triangle index and material are untouched.
bool wqSphere_RayCastLocal(wqRayCastResult* out, const wqRayCastInput& local,
                           const wqVector& center, float radius);
