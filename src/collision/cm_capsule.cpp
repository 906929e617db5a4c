/*
 * Collides an upright capsule with an entity's capsule and with volumes made of convex hulls, by
 * closed formulas instead of a brush tree. For entities, the move is brought into the entity's
 * frame and split into sphere against sphere and cylinder against cylinder, and the nearest
 * contact is kept in the TraceResult. For volumes, each hull is a box plus slabs grown by the
 * capsule's reach, and touching a single hull is enough. CM_ClipCapsule respects a hit already in
 * the result, so the result must be initialised first, as CM_TraceCapsule does.
 */
#include "collision/cm_capsule.h"

#include <cmath>

#include "collision/cm_load.h"
#include "core/math/math_quat.h"

static float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static bool CM_AnglesZero(const float* angles) {
  return angles[0] == 0.0f && angles[1] == 0.0f && angles[2] == 0.0f;
}

static void CM_RotateIn(const Mat33 axis, const float* p, float* out) {
  for (int i = 0; i < 3; ++i) {
    out[i] = axis[i][0] * p[0] + axis[i][1] * p[1] + axis[i][2] * p[2];
  }
}

// Moves both ends to the capsule's centre and into the entity's frame, so the later tests can take
// the entity as fixed and upright. Only the points are turned: the moving capsule's axis is taken
// along the entity's z. The shape's half height must be at least its radius, or h is negative. A
// half size of (15, 15, 36) gives radius 15 and h 21.
void CM_InitCapsuleTrace(CapsuleTraceWork* cw, const float* start, const float* end,
                         const Bounds* shape, const float* origin, const float* angles) {
  float s[3], e[3];
  for (int a = 0; a < 3; ++a) {
    s[a] = start[a] + shape->centre[a] - origin[a];
    e[a] = end[a] + shape->centre[a] - origin[a];
  }
  if (!CM_AnglesZero(angles)) {
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    CM_RotateIn(axis, s, cw->start);
    CM_RotateIn(axis, e, cw->end);
  } else {
    for (int a = 0; a < 3; ++a) {
      cw->start[a] = s[a];
      cw->end[a] = e[a];
    }
  }
  cw->radius = shape->half[0];
  cw->h = shape->half[2] - shape->half[0];
  for (int a = 0; a < 3; ++a) {
    cw->delta[a] = cw->end[a] - cw->start[a];
    cw->midpoint[a] = (cw->start[a] + cw->end[a]) * 0.5f;
    // The distance from an end to the midpoint is half the movement, so this is the half size of
    // the box around the whole sweep. The cylinder's half height is added to z afterwards.
    cw->sweptHalf[a] = std::fabs(cw->start[a] - cw->midpoint[a]) + cw->radius;
  }
  cw->sweptHalf[2] += cw->h;
  cw->deltaLenSq = Dot(cw->delta, cw->delta);
}

// The entity's capsule: radius, cylinder half height and centre in the entity frame.
struct CmEntityCapsule {
  float radius;
  float h;
  const float* centre;
  const float* half;
};

// The radius is limited by the half height, so h can't go below zero. A half size of (16, 16, 36)
// gives radius 16 and h 20, while (16, 16, 10) gives radius 10 and h 0, a plain sphere. The struct
// only points into the box, which must outlive it.
static CmEntityCapsule CM_EntityCapsule(const Bounds* box) {
  CmEntityCapsule e;
  e.radius = std::min(box->half[0], box->half[2]);
  e.h = box->half[2] - e.radius;
  e.centre = box->centre;
  e.half = box->half;
  return e;
}

static void CM_CapsuleStartSolid(TraceResult* result) {
  result->allSolid = 1;
  result->startSolid = 1;
  result->fraction = 0.0f;
  result->surfaceFlags = 0;
}

// Two capsules at rest overlap if any pair of their end spheres overlaps or if their cylinder
// parts meet at the side. Distances are compared as squares to avoid a root, and exact contact
// isn't solid.
static void CM_TestCapsuleShape(const CapsuleTraceWork* cw, const CmEntityCapsule* ent,
                                TraceResult* result) {
  const float S = ent->radius + cw->radius;
  const float dx = cw->start[0] - ent->centre[0];
  const float dy = cw->start[1] - ent->centre[1];
  const float d2 = dx * dx + dy * dy;
  const float ez[2] = {ent->centre[2] - ent->h, ent->centre[2] + ent->h};
  const float mz[2] = {cw->start[2] - cw->h, cw->start[2] + cw->h};
  for (float a : ez) {
    for (float b : mz) {
      const float dz = a - b;
      if (d2 + dz * dz < S * S) {
        CM_CapsuleStartSolid(result);
        return;
      }
    }
  }
  // Covers the side-by-side case that the end spheres miss, as when a short capsule stands beside
  // the middle of a tall one.
  if (std::fabs(cw->start[2] - ent->centre[2]) <= cw->h + ent->h && d2 < S * S) {
    CM_CapsuleStartSolid(result);
  }
}

static void CM_SetCapsuleHitNormal(TraceResult* result, const float* w, int n) {
  float len = 0.0f;
  for (int a = 0; a < n; ++a) {
    len += w[a] * w[a];
  }
  len = std::sqrt(len);
  // Centres that coincide have no direction. Dividing by 1 instead leaves a zero normal rather
  // than NaN.
  if (len == 0.0f) {
    len = 1.0f;
  }
  for (int a = 0; a < 3; ++a) {
    result->normal[a] = a < n ? w[a] / len : 0.0f;
  }
}

// Moving sphere p1..p2 against a sphere at c; answers whether it recorded a hit.
static bool CM_TraceCapsuleSphere(const CapsuleTraceWork* cw, const float* p1, const float* p2,
                                  const float* c, float S, uint32_t contents,
                                  TraceResult* result) {
  // Solves |w + t * delta| = S for the first t, where S is the sum of the radii. Since q is the
  // squared start distance less S squared, q <= 0 means the spheres already touch. In that case
  // allSolid is added only if the end is in touch as well.
  float w[3], w2[3];
  for (int a = 0; a < 3; ++a) {
    w[a] = p1[a] - c[a];
    w2[a] = p2[a] - c[a];
  }
  const float ww = Dot(w, w);
  const float q = ww - S * S;
  if (q <= 0.0f) {
    result->fraction = 0.0f;
    result->startSolid = 1;
    result->walkable = 0;
    CM_SetCapsuleHitNormal(result, w, 3);
    result->contents = contents;
    result->surfaceFlags = 0;
    if (S * S >= Dot(w2, w2)) {
      result->allSolid = 1;
    }
    return true;
  }
  const float b = Dot(w, cw->delta);
  // The centres aren't approaching, so there can be no first contact. This also rejects a zero
  // delta, so both divisors below are nonzero.
  if (b >= 0.0f) {
    return false;
  }
  const float D = b * b - cw->deltaLenSq * q;
  if (D < 0.0f) {
    return false;
  }
  // The second term is the exact contact, and the first, negative because b is, backs off by 0.125
  // units along w. With w = (-100, 0, 0), delta = (200, 0, 0) and S = 30, b is -20000, q is 9100
  // and the root of D is 6000. The contact is at 0.35, where the centre is at -30, and the
  // back-off of 0.000625 makes it 0.349375.
  const float t = 0.125f * std::sqrt(ww) / b - (std::sqrt(D) + b) / cw->deltaLenSq;
  if (!(t < result->fraction)) {
    return false;
  }
  result->fraction = std::max(t, 0.0f);
  CM_SetCapsuleHitNormal(result, w, 3);
  result->contents = contents;
  result->walkable = 0;
  result->surfaceFlags = 0;
  return true;
}

// Solves the contact in x and y, as if both cylinders were endless, and then checks the height.
// Reach is the sum of both half heights, so the end caps are left to the sphere sweeps. The normal
// is horizontal.
static bool CM_TraceCapsuleCylinder(const CapsuleTraceWork* cw, const CmEntityCapsule* ent,
                                    uint32_t contents, TraceResult* result) {
  const float S = ent->radius + cw->radius;
  const float reach = ent->h + cw->h;
  const float w[2] = {cw->start[0] - ent->centre[0], cw->start[1] - ent->centre[1]};
  const float ww = w[0] * w[0] + w[1] * w[1];
  const float q = ww - S * S;
  if (q <= 0.0f) {
    // Within the radius but above or below the cylinder part: only a cap can be touched, so no hit
    // is reported here.
    if (std::fabs(cw->start[2] - ent->centre[2]) > reach) {
      return false;
    }
    result->fraction = 0.0f;
    result->startSolid = 1;
    result->walkable = 0;
    CM_SetCapsuleHitNormal(result, w, 2);
    result->contents = contents;
    result->surfaceFlags = 0;
    if (std::fabs(cw->end[2] - ent->centre[2]) <= reach) {
      result->allSolid = 1;
    }
    return true;
  }
  const float b = w[0] * cw->delta[0] + w[1] * cw->delta[1];
  if (b >= 0.0f) {
    return false;
  }
  const float dd = cw->delta[0] * cw->delta[0] + cw->delta[1] * cw->delta[1];
  const float D = b * b - dd * q;
  if (D < 0.0f) {
    return false;
  }
  const float t0 = -(std::sqrt(D) + b) / dd;
  const float t = t0 + 0.125f * std::sqrt(ww) / b;
  if (!(t < result->fraction)) {
    return false;
  }
  // The height is checked at t0, the true moment of contact, not at the backed-off t. Contact
  // above or below the cylinder part belongs to the caps.
  if (std::fabs(cw->start[2] + t0 * cw->delta[2] - ent->centre[2]) > reach) {
    return false;
  }
  result->fraction = std::max(t, 0.0f);
  CM_SetCapsuleHitNormal(result, w, 2);
  result->contents = contents;
  result->surfaceFlags = 0;
  result->walkable = 0;
  return true;
}

// One sphere of the moving capsule (offset dz from its centre) against one sphere of the entity.
static bool CM_SweepSpheres(const CapsuleTraceWork* cw, const CmEntityCapsule* ent, float dz,
                            float ez, uint32_t contents, TraceResult* result) {
  const float p1[3] = {cw->start[0], cw->start[1], cw->start[2] + dz};
  const float p2[3] = {cw->end[0], cw->end[1], cw->end[2] + dz};
  const float c[3] = {ent->centre[0], ent->centre[1], ent->centre[2] + ez};
  return CM_TraceCapsuleSphere(cw, p1, p2, c, ent->radius + cw->radius, contents, result);
}

// Picks the parts that can meet first from where the sweep starts. If it starts above or below the
// entity's cylinder part, the facing end spheres are tried first, then the cylinders, and last the
// spheres that matter when the move passes an end of the cylinder part. Each test replaces the
// result only with a nearer contact or a start in touch.
static void CM_TraceCapsuleShape(const CapsuleTraceWork* cw, const CmEntityCapsule* ent,
                                 uint32_t contents, TraceResult* result) {
  for (int a = 0; a < 3; ++a) {
    // The extra unit widens the cull, so contacts near the edge of the boxes still reach the exact
    // tests.
    if (std::fabs(cw->midpoint[a] - ent->centre[a]) >= cw->sweptHalf[a] + ent->half[a] + 1.0f) {
      return;
    }
  }
  const float zB0 = cw->start[2] - cw->h, zT0 = cw->start[2] + cw->h;
  const float zB1 = cw->end[2] - cw->h, zT1 = cw->end[2] + cw->h;
  const float eT = ent->centre[2] + ent->h, eB = ent->centre[2] - ent->h;
  if (zB0 > eT) {
    const bool hit = CM_SweepSpheres(cw, ent, -cw->h, ent->h, contents, result);
    const float f = result->fraction;
    // The sphere contact is final if the moving sphere's centre is still level with or above the
    // entity's upper sphere centre at that moment. From 100 down to 20 with f = 0.25 the height is
    // 80. Without downward movement the cylinder parts can't meet either, so the search ends there
    // too.
    if ((hit && (1.0f - f) * zB0 + f * zB1 >= eT) || cw->delta[2] >= 0.0f) {
      return;
    }
  } else if (zT0 < eB) {
    const bool hit = CM_SweepSpheres(cw, ent, cw->h, -ent->h, contents, result);
    const float f = result->fraction;
    if ((hit && (1.0f - f) * zT0 + f * zT1 <= eB) || cw->delta[2] <= 0.0f) {
      return;
    }
  }
  if (CM_TraceCapsuleCylinder(cw, ent, contents, result)) {
    return;
  }
  // The move ends above the cylinder part without touching its side, so the lower sphere may still
  // catch the upper cap on the way. If it also started above, that pair was already swept.
  if (zB1 > eT) {
    if (zB0 > eT) {
      return;
    }
    CM_SweepSpheres(cw, ent, -cw->h, ent->h, contents, result);
    return;
  }
  if (zT1 < eB && eB <= zT0) {
    CM_SweepSpheres(cw, ent, cw->h, -ent->h, contents, result);
  }
}

void CM_ClipCapsule(TraceResult* result, const float* start, const float* end,
                    const Bounds* shape, const Bounds* entityBox, uint32_t contents,
                    const float* origin, const float* angles) {
  CapsuleTraceWork cw;
  CM_InitCapsuleTrace(&cw, start, end, shape, origin, angles);
  const bool rotated = !CM_AnglesZero(angles);
  const CmEntityCapsule ent = CM_EntityCapsule(entityBox);
  // A move of zero length has no direction to solve for, so it becomes an overlap test.
  if (cw.deltaLenSq == 0.0f) {
    CM_TestCapsuleShape(&cw, &ent, result);
    return;
  }
  const float before = result->fraction;
  CM_TraceCapsuleShape(&cw, &ent, contents, result);
  // The normal was found in the entity's frame and is turned back by using the axis rows as
  // columns. This happens only if the fraction dropped, because a normal from an earlier hit is
  // already in world space and must not be turned again.
  if (rotated && result->fraction < before) {
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    const float n[3] = {result->normal[0], result->normal[1], result->normal[2]};
    for (int a = 0; a < 3; ++a) {
      result->normal[a] = axis[0][a] * n[0] + axis[1][a] * n[1] + axis[2][a] * n[2];
    }
  }
  // Must follow the rotation, because walkability depends on the slope in world space.
  if (!result->walkable && !result->startSolid) {
    result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
  }
}

void CM_TraceCapsule(TraceResult* result, const float* start, const float* end,
                     const Bounds* shape, const Bounds* entityBox, uint32_t contents,
                     const float* origin, const float* angles) {
  CM_ClearTrace(result);
  CM_ClipCapsule(result, start, end, shape, entityBox, contents, origin, angles);
}

int CM_SightCapsule(const float* start, const float* end, const Bounds* shape,
                    const Bounds* entityBox, const float* origin, const float* angles) {
  CapsuleTraceWork cw;
  CM_InitCapsuleTrace(&cw, start, end, shape, origin, angles);
  const CmEntityCapsule ent = CM_EntityCapsule(entityBox);
  // Any sweep that blocks leaves a mark: a contact below 1 or a start in touch. A zero-length
  // segment divides by nothing here: its sweeps only see a start in touch.
  TraceResult local;
  CM_ClearTrace(&local);
  // The contents value of 1 is only stored in the local result, which is thrown away; it filters
  // nothing.
  CM_TraceCapsuleShape(&cw, &ent, 1, &local);
  return local.fraction < 1.0f || local.startSolid ? 1 : 0;
}

uint32_t CM_PointInCapsule(const Bounds* box, uint32_t contents, const float* p) {
  const float R = box->half[0];
  const float H = box->half[2] - R;
  const float dx = p[0] - box->centre[0];
  const float dy = p[1] - box->centre[1];
  // Heights within the cylinder part count as zero, so the sum below is the squared distance to
  // the nearest point of the axis. With R = 16 and H = 20, a point 30 above the centre has dz =
  // 10. A point on the surface is inside.
  const float dz = std::max(std::fabs(p[2] - box->centre[2]) - H, 0.0f);
  return dx * dx + dy * dy + dz * dz <= R * R ? contents : 0;
}

// Answers 1 if the point keeps at least radius away from the segment between its start and
// fraction tMax. The nearest point is found by projection and then clamped. From (0, 0, 0) to
// (100, 0, 0) with p = (80, 5, 0) and tMax 0.5, t is 0.5 and off is (30, 5, 0).
int CM_TraceClearOfPoint(const float* start, const float* end, const float* p, float radius,
                         float tMax) {
  float d[3], w[3];
  for (int a = 0; a < 3; ++a) {
    d[a] = end[a] - start[a];
    w[a] = p[a] - start[a];
  }
  float dd = Dot(d, d);
  // With no movement the dot product is 0 too, so a divisor of 1 gives t = 0 and the distance is
  // measured from the start.
  if (dd == 0.0f) {
    dd = 1.0f;
  }
  const float t = std::min(std::max(Dot(d, w) / dd, 0.0f), tMax);
  float off[3];
  for (int a = 0; a < 3; ++a) {
    off[a] = w[a] - t * d[a];
  }
  return Dot(off, off) >= radius * radius ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Volumes. A capsule of radius r and cylinder half height h whose axis, in the volume's frame,
// is the unit vector u: its reach along a unit normal n is |h (n . u)| + r.

struct CmVolumeRef {
  const VolumeSet* set;
  const VolumeModel* model;
};

// Both pointers are stored even on failure, so callers may use them only after a true answer.
static bool CM_FindVolumeRef(uint32_t volume, CmVolumeRef* out) {
  out->set = CM_GetVolumeSet(volume);
  out->model = CM_GetVolume(volume);
  return out->set && out->model;
}

// The point c is inside if it lies within the hull's box and within each slab, a pair of parallel
// planes at dist plus and minus halfWidth. Both are widened by the capsule's reach along the
// normal. The first slab that excludes the point settles it.
static bool CM_HullTouchesPoint(const VolumeSet* set, const VolumeHull* hull, const float* c,
                                float r, float h, const float* u) {
  for (int a = 0; a < 3; ++a) {
    if (!(std::fabs(c[a] - hull->centre[a]) < hull->half[a] + std::fabs(h * u[a]) + r)) {
      return false;
    }
  }
  for (uint32_t s = 0; s < hull->slabCount; ++s) {
    const VolumeSlab* slab = &set->slabs[hull->firstSlab + s];
    const float reach = std::fabs(h * Dot(slab->normal, u)) + r;
    if (!(std::fabs(Dot(slab->normal, c) - slab->dist) < slab->halfWidth + reach)) {
      return false;
    }
  }
  return true;
}

// The capsule's axis in the volume's frame; vertical unless pitch or roll turn it.
static void CM_VolumeCapsuleAxis(const float* angles, float h, float* u) {
  u[0] = 0.0f;
  u[1] = 0.0f;
  u[2] = 1.0f;
  if ((angles[0] == 0.0f && angles[2] == 0.0f) || h == 0.0f) {
    return;
  }
  Mat33 axis;
  Math_AnglesToAxis(angles, axis);
  // The third column of the axis rows is the world's up vector expressed in the volume's frame.
  u[0] = axis[0][2];
  u[1] = axis[1][2];
  u[2] = axis[2][2];
}

bool CM_CapsuleTouchesVolume(const Bounds* shape, uint32_t volume, const float* origin,
                             const float* angles) {
  CmVolumeRef ref;
  if (!CM_FindVolumeRef(volume, &ref)) {
    return false;
  }
  const float r = shape->half[0];
  const float h = shape->half[2] - shape->half[0];
  float u[3];
  CM_VolumeCapsuleAxis(angles, h, u);
  float c[3] = {shape->centre[0] - origin[0], shape->centre[1] - origin[1],
                shape->centre[2] - origin[2]};
  if (u[2] != 1.0f || u[0] != 0.0f || u[1] != 0.0f) {
    // Pitch or roll: the whole test in the volume's frame.
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    // CM_RotateIn writes its output while it still reads the input, so the point is copied before
    // c is overwritten.
    const float in[3] = {c[0], c[1], c[2]};
    CM_RotateIn(axis, in, c);
  }
  for (uint32_t i = 0; i < ref.model->hullCount; ++i) {
    if (CM_HullTouchesPoint(ref.set, &ref.set->hulls[ref.model->firstHull + i], c, r, h, u)) {
      return true;
    }
  }
  return false;
}

// a/b < c/d for positive b and d, without division.
static bool CM_FracLess(float a, float b, float c, float d) { return a * d < c * b; }

// Clips the segment m + u * k against the box and slabs, keeping the range of u that is inside all
// of them. The bounds stay as fractions with positive denominators, which CM_FracLess needs in
// order to compare by cross multiplication.
static bool CM_HullTouchesSegment(const VolumeSet* set, const VolumeHull* hull, const float* m,
                                  const float* k, float r, float h, const float* u) {
  // u runs from -1 at the start to +1 at the end; enter and leave are fractions num/den.
  float enterNum = -1.0f, enterDen = 1.0f, leaveNum = 1.0f, leaveDen = 1.0f;
  auto clip = [&](const float* n, float dist, float width) {
    const float W = width + std::fabs(h * Dot(n, u)) + r;
    const float kappa = Dot(n, k);
    const float off = dist - Dot(n, m);
    // The segment runs parallel to the slab, so it is inside for its whole length or not at all.
    // Returning here also keeps a zero denominator out of the fractions.
    if (kappa == 0.0f) {
      return std::fabs(off) < W;
    }
    // Flipping the sign makes the segment run in the positive direction, so s - W is always the
    // entry and s + W the exit. With the slab centre 20 from the midpoint and W = 5, a half
    // movement of 20 enters at 15/20 and the exit 25/20 is cut to 1, so it touches. A half
    // movement of 10 would enter at 15/10, past the end, and misses.
    const float s = kappa > 0.0f ? off : -off;
    const float den = std::fabs(kappa);
    if (CM_FracLess(enterNum, enterDen, s - W, den)) {
      enterNum = s - W;
      enterDen = den;
    }
    if (CM_FracLess(s + W, den, leaveNum, leaveDen)) {
      leaveNum = s + W;
      leaveDen = den;
    }
    return CM_FracLess(enterNum, enterDen, leaveNum, leaveDen);
  };
  for (int a = 0; a < 3; ++a) {
    float n[3] = {0.0f, 0.0f, 0.0f};
    n[a] = 1.0f;
    if (!clip(n, hull->centre[a], hull->half[a])) {
      return false;
    }
  }
  for (uint32_t s = 0; s < hull->slabCount; ++s) {
    const VolumeSlab* slab = &set->slabs[hull->firstSlab + s];
    if (!clip(slab->normal, slab->dist, slab->halfWidth)) {
      return false;
    }
  }
  return CM_FracLess(enterNum, enterDen, leaveNum, leaveDen);
}

static bool CM_HullTouchesStill(const VolumeSet* set, const VolumeHull* hull, const float* m,
                                float r, float h, const float* u) {
  for (int a = 0; a < 3; ++a) {
    if (!(std::fabs(m[a] - hull->centre[a]) < hull->half[a] + std::fabs(h * u[a]) + r)) {
      return false;
    }
  }
  for (uint32_t s = 0; s < hull->slabCount; ++s) {
    const VolumeSlab* slab = &set->slabs[hull->firstSlab + s];
    const float W = slab->halfWidth + std::fabs(h * Dot(slab->normal, u)) + r;
    if (std::fabs(Dot(slab->normal, m) - slab->dist) > W) {
      return false;
    }
  }
  return true;
}

// Filters first by the contents of the whole model and then by those of each hull, so a hull
// outside the mask can't cause a touch. Both ends are moved to the shape's centre and into the
// volume's frame before the hulls are tested.
int CM_SegmentTouchesVolume(const float* start, const float* end, const Bounds* shape,
                            uint32_t volume, uint32_t contents, const float* origin,
                            const float* angles) {
  CmVolumeRef ref;
  if (!CM_FindVolumeRef(volume, &ref) || !(ref.model->contents & contents)) {
    return 0;
  }
  float s[3], e[3];
  for (int a = 0; a < 3; ++a) {
    s[a] = start[a] + shape->centre[a] - origin[a];
    e[a] = end[a] + shape->centre[a] - origin[a];
  }
  if (!CM_AnglesZero(angles)) {
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    const float s0[3] = {s[0], s[1], s[2]}, e0[3] = {e[0], e[1], e[2]};
    CM_RotateIn(axis, s0, s);
    CM_RotateIn(axis, e0, e);
  }
  float m[3], k[3];
  for (int a = 0; a < 3; ++a) {
    m[a] = (s[a] + e[a]) * 0.5f;
    k[a] = (e[a] - s[a]) * 0.5f;
  }
  const float r = shape->half[0];
  const float h = shape->half[2] - shape->half[0];
  float u[3];
  CM_VolumeCapsuleAxis(angles, h, u);
  // Without movement every slab would count as parallel, so a plain point test is used in place of
  // the clip.
  const bool still = k[0] == 0.0f && k[1] == 0.0f && k[2] == 0.0f;
  for (uint32_t i = 0; i < ref.model->hullCount; ++i) {
    const VolumeHull* hull = &ref.set->hulls[ref.model->firstHull + i];
    if (!(hull->contents & contents)) {
      continue;
    }
    const bool touched = still ? CM_HullTouchesStill(ref.set, hull, m, r, h, u)
                               : CM_HullTouchesSegment(ref.set, hull, m, k, r, h, u);
    if (touched) {
      return 1;
    }
  }
  return 0;
}

// Takes no origin or angles, so the point must already be in the volume's frame. Bits of
// overlapping hulls are combined, and a point exactly on a face is outside.
uint32_t CM_PointContentsInVolume(uint32_t volume, const float* p) {
  CmVolumeRef ref;
  if (!CM_FindVolumeRef(volume, &ref)) {
    return 0;
  }
  uint32_t contents = 0;
  for (uint32_t i = 0; i < ref.model->hullCount; ++i) {
    const VolumeHull* hull = &ref.set->hulls[ref.model->firstHull + i];
    bool inside = std::fabs(p[0] - hull->centre[0]) < hull->half[0] &&
                  std::fabs(p[1] - hull->centre[1]) < hull->half[1] &&
                  std::fabs(p[2] - hull->centre[2]) < hull->half[2];
    for (uint32_t s = 0; s < hull->slabCount && inside; ++s) {
      const VolumeSlab* slab = &ref.set->slabs[hull->firstSlab + s];
      inside = std::fabs(Dot(slab->normal, p) - slab->dist) < slab->halfWidth;
    }
    if (inside) {
      contents |= hull->contents;
    }
  }
  return contents;
}
