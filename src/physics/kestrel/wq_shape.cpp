/*
 * Supplies the fallback results behind the shape interface's optional operations, and the geometry
 * helpers declared beside it: transforming a box, moving an inertia tensor to the body origin and
 * finding a shortest-arc rotation. Fallbacks with a pointer result return the caller's own output,
 * already written. The helpers keep no state, and the box transform that takes a quaternion goes
 * through the one that takes a matrix.
 */
#include "physics/kestrel/wq_shape.h"

// What a kind inherits for the operations it leaves alone: empty boxes, no mass, zero measures.

wqAABB* wqShape::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix&,
                                  const wqTransformMatrix&) const {
  *out = {wqVec_Zero(), wqVec_Zero()};
  return out;
}

void wqShape::ComputeMass(wqMassData* out, float) const {
  out->inertia = wqMat33_Zero();
  out->center = wqVec_Zero();
  out->mass = 0.0f;
}

wqVector* wqShape::GetCentroid(wqVector* out) const {
  *out = wqVec_Zero();
  return out;
}

wqVector* wqShape::GetSurfaceArea(wqVector* out) const {
  *out = wqVec_Zero();
  return out;
}

wqVector* wqShape::GetVolume(wqVector* out) const {
  *out = wqVec_Zero();
  return out;
}

wqVector* wqShape::GetProjectedArea(wqVector* out, const wqVector&) const {
  *out = wqVec_Zero();
  return out;
}

wqVector* wqShape::ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform&,
                                    const wqVector&, const wqVector&) const {
  *volume = wqVec_Zero();
  *centroid = wqVec_Zero();
  return volume;
}

void wqShape::ApplyScale(const wqVector&) {}

static void wqAABB_FromCentreExtent(wqAABB* out, const wqVector& centre, const wqVector& extent) {
  out->min = centre - extent;
  out->max = centre + extent;
}

void wqAABB_TransformByMatrix(wqAABB* out, const wqTransformMatrix& m, const wqAABB& local) {
  wqVector c = (local.min + local.max) * 0.5f;
  wqVector e = (local.max - local.min) * 0.5f;
  wqVector centre = wqTransformMatrix_Apply(m, c);
  // Absolute columns make the contributions of the three axes add up, so the box encloses every
  // turned corner: 45 degrees about z takes half extent (1, 1, 0) to about (1.41, 1.41, 0).
  wqVector extent = wqVec_Abs(m.c0) * e.x + wqVec_Abs(m.c1) * e.y + wqVec_Abs(m.c2) * e.z;
  extent.w = 0.0f;
  wqAABB_FromCentreExtent(out, centre, extent);
}

void wqAABB_TransformBy(wqAABB* out, const wqTransform& xf, const wqAABB& local) {
  wqTransformMatrix m = wqTransformMatrix_From(xf);
  wqAABB_TransformByMatrix(out, m, local);
}

// All terms are computed before out is written, so out may be ic itself. With m = 2 and c = (1, 1,
// 0), xx and yy gain 2, zz gains 4 and xy loses 2.
void wqInertia_ShiftToOrigin(wqMat33* out, const wqMat33& ic, const wqVector& c, float m) {
  float xx = ic.ex.x + m * (c.y * c.y + c.z * c.z);
  float yy = ic.ey.y + m * (c.x * c.x + c.z * c.z);
  float zz = ic.ez.z + m * (c.x * c.x + c.y * c.y);
  float xy = ic.ex.y - m * c.x * c.y;
  float xz = ic.ex.z - m * c.x * c.z;
  float yz = ic.ey.z - m * c.y * c.z;
  out->ex = {xx, xy, xz, 0.0f};
  out->ey = {xy, yy, yz, 0.0f};
  out->ez = {xz, yz, zz, 0.0f};
}

static wqQuat wqQuat_NormalizeOrZero(float x, float y, float z, float w) {
  float len2 = x * x + y * y + z * z + w * w;
  // A length near zero gives the zero quaternion, which is no rotation, instead of a division by
  // zero.
  float r = len2 > WQ_TAU ? 1.0f / std::sqrt(len2) : 0.0f;
  return {x * r, y * r, z * r, w * r};
}

wqQuat wqQuat_FromTo(const wqVector& a, const wqVector& b) {
  // With unit inputs, a x h and a.h are the sine and cosine of half the angle, both scaled by |h|,
  // which normalizing removes. For a = x and b = y they are (0, 0, 0.5) and 0.5, a quarter turn
  // about z.
  wqVector h = (wqVec_Xyz(a) + wqVec_Xyz(b)) * 0.5f;
  wqVector axis = wqVec_Cross(a, h);
  float w = wqVec_Dot3(a, h);
  if (wqVec_LengthSq3(axis) + w * w > WQ_TAU) return wqQuat_NormalizeOrZero(axis.x, axis.y, axis.z, w);
  // Opposite vectors: a half turn about any axis perpendicular to a.
  if (std::fabs(a.x) <= 0.5f) return wqQuat_NormalizeOrZero(0.0f, a.z, -a.y, 0.0f);
  // Here |a.x| > 0.5 keeps this axis well away from zero length; in the branch above, y and z hold
  // at least 0.75 of the squared length.
  return wqQuat_NormalizeOrZero(a.y, -a.x, 0.0f, 0.0f);
}
