/*
 * Answers geometric queries for spheres and capsules: bounds, ray casts, mass, areas, submerged
 * volume and overlap with a probe sphere. World rays are moved into the shape's frame and solved
 * there, and only the normal is rotated back, since the hit fraction is the same in both frames.
 * The capsule leans on the sphere code at its rounded ends: its ray cast hands cap hits to the
 * sphere cast, and its submersion is estimated from two spheres at its end points. Methods that
 * return a pointer return the output argument they filled.
 */
#include "physics/kestrel/wq_sphere.h"

// 4/3 pi, the volume of the unit sphere.
constexpr float WQ_SPHERE_VOLUME = 4.1887903f;
// A solid hemisphere's transverse inertia about its own centre of mass, over m r^2 (83/320).
constexpr float WQ_HEMISPHERE_TRANSVERSE = 0.259375f;

static wqRayCastInput wqRayCastInput_ToLocal(const wqRayCastInput& input, const wqTransform& xf) {
  wqRayCastInput local = input;
  local.start = wqTransform_ApplyInverse(xf, input.start);
  local.end = wqTransform_ApplyInverse(xf, input.end);
  return local;
}

// The fluid surface is the plane n . x = offset with n pointing out of the fluid, so s is the
// centre's signed height above it. n has to be of unit length, or s could not be compared with r.
static void wqSphereMeasures_Submerged(float r, const wqVector& worldCenter, const wqVector& n,
                                       float offset, float* volume, wqVector* centroid) {
  float s = wqVec_Dot3(n, worldCenter) - offset;
  if (s >= r) {
    *volume = 0.0f;
    *centroid = wqVec_Zero();
    return;
  }
  // h is the depth of the submerged cap, held at the diameter once the sphere is fully under. For
  // r = 1 with the centre on the surface, s = 0 and h = 1, so the volume is pi / 3 * 2 = 2.094,
  // half of the whole 4.189.
  float h = r - s < 2.0f * r ? r - s : 2.0f * r;
  *volume = (1.0f / 3.0f) * WQ_PI * h * h * (3.0f * r - h);
  // The distance from the sphere's centre down to the cap's centroid: 0 when fully under, 0.375
  // for the half-sunk unit sphere.
  float lift = 0.75f * (2.0f * r - h) * (2.0f * r - h) / (3.0f * r - h);
  *centroid = wqVec_Xyz(worldCenter - n * lift);
}

// The box of two points grown by r on every axis.
static wqAABB* wqAABB_AroundPoints(wqAABB* out, const wqVector& a, const wqVector& b, float r) {
  wqVector grow = wqVec(r, r, r);
  out->min = wqVec_Min(a, b) - grow;
  out->max = wqVec_Max(a, b) + grow;
  return out;
}

void wqSphere_Set(wqSphere* sphere, const wqVector& center, float radius) {
  sphere->center = wqVec_Xyz(center);
  sphere->radius = radius;
}

bool wqSphere_RayCastLocal(wqRayCastResult* out, const wqRayCastInput& local,
                           const wqVector& center, float radius) {
  wqVector d = wqVec_Xyz(local.end - local.start);
  float dd = wqVec_LengthSq3(d);
  if (dd <= WQ_TAU) return false;
  wqVector m = wqVec_Xyz(local.start - center);
  // The ray's own radius is added to the sphere's, so a thick ray is solved as a thin one against
  // a larger sphere.
  float R = radius + local.radius.x;
  if (wqVec_LengthSq3(m) < R * R) return false;
  float len = std::sqrt(dd);
  wqVector u = d * (1.0f / len);
  float b = -wqVec_Dot3(u, m);
  // w is the point of the ray's line nearest the centre, b its distance from the start. The entry
  // lies half a chord before it: a head-on ray from 5 away with R = 1 has b = 5, ww = 0 and t = 4,
  // which is fraction 0.4 of a ray of length 10.
  wqVector w = m + u * b;
  float ww = wqVec_LengthSq3(w);
  if (R * R < ww) return false;
  float t = b - std::sqrt(R * R - ww);
  // t is a length, so maxFraction is scaled by len before the comparison. A sphere behind the
  // start gives a negative t.
  if (t < 0.0f || local.maxFraction.x * len < t) return false;
  out->normal = wqVec_NormalizeOr(m + u * t, -u);
  out->fraction = wqVec_Splat(t / len);
  return true;
}

// A sphere cast in the frame of a shape whose transform is xf, the normal brought to world.
static bool wqSphere_RayCastInFrame(wqRayCastResult* out, const wqRayCastInput& local,
                                    const wqTransform& xf, const wqVector& center, float radius) {
  if (!wqSphere_RayCastLocal(out, local, center, radius)) return false;
  out->normal = wqQuat_Rotate(xf.rotation, out->normal);
  return true;
}

wqAABB* wqSphere::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  wqVector c = wqTransformMatrix_Apply(xf, center);
  return wqAABB_AroundPoints(out, c, c, radius);
}

wqAABB* wqSphere::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                   const wqTransformMatrix& xfB) const {
  // The grown box of the two end centres also holds the sphere at each point of the straight line
  // between them.
  return wqAABB_AroundPoints(out, wqTransformMatrix_Apply(xfA, center),
                             wqTransformMatrix_Apply(xfB, center), radius);
}

bool wqSphere::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                       const wqTransform& xf) const {
  return wqSphere_RayCastInFrame(out, wqRayCastInput_ToLocal(input, xf), xf, center, radius);
}

void wqSphere::ComputeMass(wqMassData* out, float density) const {
  float r = radius;
  float mass = density * WQ_SPHERE_VOLUME * r * r * r;
  float i = 0.4f * mass * r * r;
  wqMat33 aboutCenter = {{i, 0.0f, 0.0f, 0.0f}, {0.0f, i, 0.0f, 0.0f}, {0.0f, 0.0f, i, 0.0f}};
  // 0.4 m r^2 holds about the sphere's own centre, so an off-centre sphere needs the shift before
  // its inertia is stored.
  wqInertia_ShiftToOrigin(&out->inertia, aboutCenter, center, mass);
  out->center = center;
  out->mass = mass;
}

wqVector* wqSphere::GetCentroid(wqVector* out) const {
  *out = center;
  return out;
}

wqVector* wqSphere::GetSurfaceArea(wqVector* out) const {
  *out = wqVec_Splat(2.0f * (2.0f * WQ_PI) * radius * radius);
  return out;
}

wqVector* wqSphere::GetVolume(wqVector* out) const {
  *out = wqVec_Splat((1.0f / 3.0f) * 2.0f * (2.0f * WQ_PI) * radius * radius * radius);
  return out;
}

wqVector* wqSphere::GetProjectedArea(wqVector* out, const wqVector&) const {
  *out = wqVec_Splat(WQ_PI * radius * radius);
  return out;
}

wqVector* wqSphere::ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                                     const wqVector& normal, const wqVector& offset) const {
  float v;
  // The centre is taken to world space first, so the centroid comes back in world space, or as
  // zero when the sphere is dry.
  wqSphereMeasures_Submerged(radius, wqTransform_Apply(xf, center), normal, offset.x, &v, centroid);
  *volume = wqVec_Splat(v);
  return volume;
}

bool wqSphere::TestOverlap(const wqSphere& probe) const {
  float reach = radius + probe.radius;
  // Both centres are read in the same frame, so the probe must already be in this shape's space.
  // Spheres that just touch do not overlap.
  return reach * reach > wqVec_LengthSq3(center - probe.center);
}

void wqSphere::ApplyScale(const wqVector& scale) {
  center = wqVec_Xyz(wqVec_Mul(center, scale));
  // A sphere cannot stretch unevenly, so the radius takes the mean of the three factors: a scale
  // of (1, 1, 4) doubles it.
  radius *= (scale.x + scale.y + scale.z) / 3.0f;
}

void wqCapsule_Set(wqCapsule* capsule, const wqVector& p1, const wqVector& p2, float radius) {
  capsule->p1 = wqVec_Xyz(p1);
  capsule->p2 = wqVec_Xyz(p2);
  capsule->radius = radius;
}

wqAABB* wqCapsule::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  return wqAABB_AroundPoints(out, wqTransformMatrix_Apply(xf, p1), wqTransformMatrix_Apply(xf, p2),
                             radius);
}

wqAABB* wqCapsule::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                    const wqTransformMatrix& xfB) const {
  wqAABB a, b;
  ComputeAABB(&a, xfA);
  ComputeAABB(&b, xfB);
  *out = wqAABB_Union(a, b);
  return out;
}

bool wqCapsule::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                        const wqTransform& xf) const {
  wqRayCastInput local = wqRayCastInput_ToLocal(input, xf);
  wqVector axis = p2 - p1;
  float axisLen2 = wqVec_LengthSq3(axis);
  if (axisLen2 <= WQ_TAU) {
    // With the end points together there is no axis to normalise, so the capsule is cast as a
    // sphere at their midpoint.
    return wqSphere_RayCastInFrame(out, local, xf, (p1 + p2) * 0.5f, radius);
  }
  wqVector d = wqVec_Xyz(local.end - local.start);
  float dd = wqVec_LengthSq3(d);
  if (dd <= WQ_TAU) return false;

  float len = std::sqrt(axisLen2);
  float dLen = std::sqrt(dd);
  wqVector u = axis * (1.0f / len);
  wqVector uh = d * (1.0f / dLen);
  wqVector m = wqVec_Xyz(local.start - p1);
  float f = local.maxFraction.x;
  float R = radius + local.radius.x;
  float a0 = wqVec_Dot3(u, m);
  // The axial position of the ray's end after clipping to maxFraction. If start and end both lie
  // more than R beyond the same end, the ray cannot reach the capsule.
  float a1 = wqVec_Dot3(u, m + d * f);
  if (a0 < -R && a1 < -R) return false;
  if (a0 > len + R && a1 > len + R) return false;

  // The start inside the infinite cylinder: inside the capsule, or in front of an end cap.
  if (wqVec_LengthSq3(m - u * a0) < R * R) {
    // k is the point of the segment nearest the start. Beside the segment the start is then within
    // R of k and counts as inside; beyond an end, only that end's cap can be hit.
    float along = a0 < 0.0f ? 0.0f : (a0 > len ? len : a0);
    wqVector k = p1 + u * along;
    if (wqVec_LengthSq3(local.start - k) < R * R) return false;
    return wqSphere_RayCastInFrame(out, local, xf, k, radius);
  }

  float ct = wqVec_Dot3(uh, u);
  float s2 = 1.0f - ct * ct;
  // s2 is the squared sine between ray and axis. A nearly parallel ray that starts outside the
  // infinite cylinder stays outside, and dividing by s2 below would blow up.
  if (s2 < WQ_FLT_EPSILON) return false;
  float b = wqVec_Dot3(uh, m);
  float tc = (ct * a0 - b) / s2;
  // w joins the axis to the ray's line at their closest approach, tc along the ray. A gap wider
  // than R misses the cylinder and both caps.
  wqVector w = m + uh * tc - u * ((a0 - b * ct) / s2);
  float ww = wqVec_LengthSq3(w);
  if (ww > R * R) return false;
  // Dividing by s2 stretches the half chord for a slanted crossing, since the ray closes on the
  // axis only at the sine of its angle.
  float tIn = tc - std::sqrt((R * R - ww) / s2);
  float aIn = a0 + tIn * ct;
  // An entry into the infinite cylinder beyond an end is not on the capsule's side, so the cap
  // there decides. Its cast does its own range checks.
  if (aIn < 0.0f) return wqSphere_RayCastInFrame(out, local, xf, p1, radius);
  if (aIn > len) return wqSphere_RayCastInFrame(out, local, xf, p2, radius);
  if (tIn < 0.0f || f * dLen < tIn) return false;
  out->normal = wqQuat_Rotate(xf.rotation, wqVec_NormalizeOr(m + uh * tIn - u * aIn, -uh));
  out->fraction = wqVec_Splat(tIn / dLen);
  return true;
}

void wqCapsule::ComputeMass(wqMassData* out, float density) const {
  float r = radius;
  wqVector axis = p2 - p1;
  float axisLen2 = wqVec_LengthSq3(axis);
  float len = std::sqrt(axisLen2);
  float cylinder = density * WQ_PI * r * r * len;
  float hemisphere = (2.0f / 3.0f) * WQ_PI * density * r * r * r;
  float mass = cylinder + 2.0f * hemisphere;
  // A hemisphere's centre of mass lies 3r/8 out from its flat face, which is where the
  // parallel-axis term for each cap is measured from.
  float capDistance = len * 0.5f + 3.0f * r / 8.0f;
  float axial = cylinder * r * r / 2.0f + 2.0f * (0.4f * hemisphere * r * r);
  float transverse = cylinder * (len * len / 12.0f + r * r / 4.0f) +
                     2.0f * (WQ_HEMISPHERE_TRANSVERSE * hemisphere * r * r +
                             hemisphere * capDistance * capDistance);
  // Starting from a multiple of the identity also serves coincident end points: each cap then adds
  // 0.259375 + 0.140625 = 0.4 of its m r^2, exactly the solid sphere.
  wqMat33 aboutCenter = wqMat33_Scale(wqMat33_Identity(), transverse);
  if (axisLen2 > WQ_TAU) {
    // It E + (Ia - It) u u^T: the +y tensor turned onto the axis.
    wqVector u = axis * (1.0f / len);
    float k = axial - transverse;
    aboutCenter.ex = aboutCenter.ex + u * (k * u.x);
    aboutCenter.ey = aboutCenter.ey + u * (k * u.y);
    aboutCenter.ez = aboutCenter.ez + u * (k * u.z);
  }
  wqVector center = (p1 + p2) * 0.5f;
  wqInertia_ShiftToOrigin(&out->inertia, aboutCenter, center, mass);
  out->center = center;
  out->mass = mass;
}

wqVector* wqCapsule::GetCentroid(wqVector* out) const {
  *out = (p1 + p2) * 0.5f;
  return out;
}

wqVector* wqCapsule::GetSurfaceArea(wqVector* out) const {
  float len = wqVec_Length3(p2 - p1);
  *out = wqVec_Splat(len * (2.0f * WQ_PI * radius) + 2.0f * (2.0f * WQ_PI) * radius * radius);
  return out;
}

wqVector* wqCapsule::GetVolume(wqVector* out) const {
  float len = wqVec_Length3(p2 - p1);
  float r = radius;
  *out = wqVec_Splat(len * WQ_PI * r * r + (1.0f / 3.0f) * 2.0f * (2.0f * WQ_PI) * r * r * r);
  return out;
}

wqVector* wqCapsule::GetProjectedArea(wqVector* out, const wqVector& direction) const {
  float across = wqVec_Length3(wqVec_Cross(direction, p2 - p1));
  *out = wqVec_Splat(radius * across + WQ_PI * radius * radius);
  return out;
}

wqVector* wqCapsule::ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                                      const wqVector& normal, const wqVector& offset) const {
  float v1, v2;
  wqVector c1, c2;
  wqSphereMeasures_Submerged(radius, wqTransform_Apply(xf, p1), normal, offset.x, &v1, &c1);
  wqSphereMeasures_Submerged(radius, wqTransform_Apply(xf, p2), normal, offset.x, &v2, &c2);
  if (v1 + v2 > 0.0f) {
    *centroid = (c1 * v1 + c2 * v2) * (1.0f / (v1 + v2));
    wqVector whole;
    GetVolume(&whole);
    // The submerged share is the mean of the two end spheres' shares, applied to the whole volume.
    // One sphere under and one dry gives half, wherever the surface crosses between them, so this
    // is an estimate.
    float sphere = WQ_SPHERE_VOLUME * radius * radius * radius;
    *volume = wqVec_Splat((v1 + v2) * 0.5f / sphere * whole.x);
  } else {
    *centroid = wqTransform_Apply(xf, (p1 + p2) * 0.5f);
    *volume = wqVec_Zero();
  }
  return volume;
}

bool wqCapsule::TestOverlap(const wqSphere& probe) const {
  wqVector axis = p2 - p1;
  float axisLen2 = wqVec_LengthSq3(axis);
  // t is the projection scaled by the squared axis length, so the clamp to the segment needs no
  // division. That is left to the interior case, where axisLen2 is above WQ_TAU.
  float t = wqVec_Dot3(probe.center - p1, axis);
  wqVector k;
  if (t <= 0.0f || axisLen2 <= WQ_TAU) {
    k = p1;
  } else if (axisLen2 <= t) {
    k = p2;
  } else {
    k = p1 + axis * (t / axisLen2);
  }
  float reach = probe.radius + radius;
  return wqVec_LengthSq3(probe.center - k) < reach * reach;
}

void wqCapsule::ApplyScale(const wqVector& scale) {
  p1 = wqVec_Xyz(wqVec_Mul(p1, scale));
  p2 = wqVec_Xyz(wqVec_Mul(p2, scale));
  radius *= (scale.x + scale.y + scale.z) / 3.0f;
}
