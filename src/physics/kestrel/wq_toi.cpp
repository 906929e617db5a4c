/*
 * Finds when two moving shapes first come within a target distance of each other, by stepping
 * forward along separating axes. wqTimeOfImpact measures the distance at t1, builds a separation
 * function from the simplex left in the cache, and lets wqToi_Push look for a later time at which
 * the deepest vertex pair sits at the target. The distance is then measured anew from there, until
 * the shapes touch, stay apart or a limit is reached. Times are fractions of the motion left in
 * the sweeps; wqSweep_Advance converts from a time in the step.
 */
#include "physics/kestrel/wq_toi.h"

#include <cstddef>

#include "physics/kestrel/wq_body.h"

// The body's fields from center to alpha0 are read as a wqSweep, so the two layouts must change
// together. This checks the one offset; the order of the fields between has to be kept by hand.
static_assert(offsetof(wqBody, alpha0) - offsetof(wqBody, center) == offsetof(wqSweep, alpha0),
              "a sweep reads as the body's sweep fields");

constexpr float WQ_TOI_SLOP = WQ_LINEAR_SLOP;
constexpr float WQ_TOI_TOLERANCE = 0.25f * WQ_TOI_SLOP;
constexpr float WQ_TOI_ROOT_TOLERANCE = 0.00123031496f;

// q0 + (q* - q0) beta normalised, q* the end rotation on q0's side of the double cover.
static wqQuat wqSweep_Rotation(const wqSweep& s, float beta) {
  wqQuat q = s.rotation;
  // q and -q are the same rotation, and blending towards the nearer one takes the short way round.
  // It also keeps the squared length of a blend of unit quaternions at 0.5 or more, away from the
  // zero fallback below.
  if (!(wqQuat_Dot(q, s.rotation0) > 0.0f)) q = {-q.x, -q.y, -q.z, -q.w};
  const wqQuat& q0 = s.rotation0;
  wqQuat r = {q0.x + (q.x - q0.x) * beta, q0.y + (q.y - q0.y) * beta, q0.z + (q.z - q0.z) * beta,
              q0.w + (q.w - q0.w) * beta};
  float len2 = wqQuat_LengthSq(r);
  float inv = len2 > WQ_TAU ? 1.0f / std::sqrt(len2) : 0.0f;
  return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}

void wqSweep_GetTransform(const wqSweep& s, wqTransform* out, float beta) {
  out->rotation = wqSweep_Rotation(s, beta);
  wqVector c = s.center0 + (s.center - s.center0) * beta;
  // The sweep moves the centre of mass, while a transform places the body's origin, so the rotated
  // local centre is taken off again.
  out->position = wqVec_Xyz(c - wqQuat_Rotate(out->rotation, s.localCenter));
}

void wqSweep_Advance(wqSweep* s, float alpha) {
  float a0 = s->alpha0.x;
  // Does nothing when alpha is not ahead of alpha0 or when practically no motion is left, which
  // also keeps the division below from a zero divisor.
  if (!(a0 < alpha && 1.0f - a0 > WQ_FLT_EPSILON)) return;
  // From the step's time to a fraction of the remaining sweep: alpha0 = 0.2 and alpha = 0.6 give
  // 0.4 / 0.8 = 0.5. The end pose is left as it is.
  float beta = (alpha - a0) / (1.0f - a0);
  wqQuat q0 = wqSweep_Rotation(*s, beta);
  s->center0 = s->center0 + (s->center - s->center0) * beta;
  s->rotation0 = q0;
  s->alpha0 = wqVec_Splat(alpha);
}

// Both bodies at t: rotation matrices and positions.
struct wqToiFrames {
  wqMat33 rA, rB;
  wqVector pA, pB;
};

static wqToiFrames wqToiFrames_At(const wqSweep& a, const wqSweep& b, float t) {
  wqTransform xa, xb;
  wqSweep_GetTransform(a, &xa, t);
  wqSweep_GetTransform(b, &xb, t);
  return {wqQuat_ToMat33(xa.rotation), wqQuat_ToMat33(xb.rotation), xa.position, xb.position};
}

// The first two distinct indices among the three entries, and how many distinct there are.
static int32_t wqDistinct3(const uint8_t idx[4], int32_t* first, int32_t* second) {
  *first = idx[0];
  *second = idx[1] != idx[0] ? idx[1] : idx[2];
  // For indices 4, 4, 7 the outputs are 4 and 7 and the count is 2.
  if (idx[1] == idx[0] && idx[2] == idx[0]) return 1;
  if (idx[0] != idx[1] && idx[0] != idx[2] && idx[1] != idx[2]) return 3;
  return 2;
}

static void wqSeparation_SetFaceA(wqSeparationFunction* fn, const wqToiFrames& f,
                                  const wqDistanceOutput& d) {
  fn->kind = WQ_SEPARATION_FACE_A;
  // Point and axis are stored in A's frame, so the plane turns and moves with A when evaluated at
  // other times.
  fn->localPoint = wqMat33_MulT(f.rA, d.pointA - f.pA);
  fn->axis = wqMat33_MulT(f.rA, d.normal);
}

static void wqSeparation_SetFaceB(wqSeparationFunction* fn, const wqToiFrames& f,
                                  const wqDistanceOutput& d) {
  fn->kind = WQ_SEPARATION_FACE_B;
  fn->localPoint = wqMat33_MulT(f.rB, d.pointB - f.pB);
  // The distance normal points from A to B; negated, it points out of B's face towards A.
  fn->axis = -wqMat33_MulT(f.rB, d.normal);
}

void wqSeparationFunction_Initialize(wqSeparationFunction* fn, const wqDistanceOutput& d,
                                     const wqDistanceProxy* proxyA, const wqDistanceProxy* proxyB,
                                     const wqSweep& sweepA, const wqSweep& sweepB, float t,
                                     bool edgesAllowed) {
  fn->proxyA = proxyA;
  fn->proxyB = proxyB;
  fn->sweepA = sweepA;
  fn->sweepB = sweepB;
  fn->localPoint = fn->edgeA = fn->edgeB = wqVec_Zero();
  wqToiFrames f = wqToiFrames_At(sweepA, sweepB, t);
  const wqSimplexCache& c = d.cache;
  int32_t count = wqSimplexCache_Count(c);

  if (count <= 1) {
    fn->kind = WQ_SEPARATION_POINTS;
    fn->axis = d.normal;
    return;
  }
  if (count == 2) {
    // Two different vertices on B mean that an edge of B takes part, so the axis is fixed to B;
    // otherwise it is fixed to A.
    if (c.indexB[0] != c.indexB[1]) {
      wqSeparation_SetFaceB(fn, f, d);
    } else {
      wqSeparation_SetFaceA(fn, f, d);
    }
    return;
  }

  int32_t a0, a1, b0, b1;
  int32_t distinctA = wqDistinct3(c.indexA, &a0, &a1);
  int32_t distinctB = wqDistinct3(c.indexB, &b0, &b1);
  // Two distinct vertices on each side suggest an edge against an edge. Nearly parallel edges give
  // no usable cross product and fall back to a face of A.
  if (distinctA == 2 && distinctB == 2 && edgesAllowed) {
    wqVector eA = wqVec_Xyz(proxyA->vertices[a1] - proxyA->vertices[a0]);
    wqVector eB = wqVec_Xyz(proxyB->vertices[b1] - proxyB->vertices[b0]);
    wqVector cross = wqVec_Cross(wqMat33_Mul(f.rA, eA), wqMat33_Mul(f.rB, eB));
    if (wqVec_LengthSq3(cross) > WQ_TAU) {
      fn->kind = WQ_SEPARATION_EDGES;
      fn->axis = d.normal;
      fn->edgeA = eA;
      // B's edge is flipped when needed so that the cross product starts out on the side of the
      // normal. wqSeparation_EdgeAxis relies on this to notice a turn.
      fn->edgeB = wqVec_Dot3(d.normal, cross) < 0.0f ? -eB : eB;
      return;
    }
    wqSeparation_SetFaceA(fn, f, d);
  } else if (distinctA < distinctB) {
    wqSeparation_SetFaceB(fn, f, d);
  } else {
    wqSeparation_SetFaceA(fn, f, d);
  }
  fn->axis = wqVec_NormalizeOr(fn->axis, wqVec_Zero());
}

static wqVector wqProxy_Vertex(const wqDistanceProxy* p, int32_t i) { return p->vertices[i]; }

// The edge axis at the frames: false when it has turned against its start or vanished.
static bool wqSeparation_EdgeAxis(const wqSeparationFunction* fn, const wqToiFrames& f,
                                  wqVector* m) {
  // The axis is rebuilt from the edges as rotated at this time, while fn->axis keeps the starting
  // normal in world space.
  wqVector c = wqVec_Cross(wqMat33_Mul(f.rA, fn->edgeA), wqMat33_Mul(f.rB, fn->edgeB));
  float len2 = wqVec_LengthSq3(c);
  if (wqVec_Dot3(c, fn->axis) <= 0.0f || len2 <= WQ_TAU) return false;
  *m = c * (1.0f / std::sqrt(len2));
  return true;
}

// The separation of the given vertices along the function's axis at the frames (kind 1 reads
// only B's vertex, kind 2 only A's).
static bool wqSeparation_EvaluateAt(const wqSeparationFunction* fn, const wqToiFrames& f,
                                    float* separation, int32_t iA, int32_t iB) {
  switch (fn->kind) {
    case WQ_SEPARATION_FACE_A: {
      wqVector n = wqMat33_Mul(f.rA, fn->axis);
      wqVector point = wqMat33_Mul(f.rA, fn->localPoint) + f.pA;
      // Only B's vertex is looked up here: for this kind iA is -1 and must not be used as an
      // index.
      wqVector vB = wqMat33_Mul(f.rB, wqProxy_Vertex(fn->proxyB, iB)) + f.pB;
      *separation = wqVec_Dot3(n, vB - point);
      return true;
    }
    case WQ_SEPARATION_FACE_B: {
      wqVector n = wqMat33_Mul(f.rB, fn->axis);
      wqVector point = wqMat33_Mul(f.rB, fn->localPoint) + f.pB;
      wqVector vA = wqMat33_Mul(f.rA, wqProxy_Vertex(fn->proxyA, iA)) + f.pA;
      *separation = wqVec_Dot3(n, vA - point);
      return true;
    }
    default: {
      wqVector axis = fn->axis;
      if (fn->kind == WQ_SEPARATION_EDGES && !wqSeparation_EdgeAxis(fn, f, &axis)) {
        *separation = 0.0f;
        return false;
      }
      wqVector vA = wqMat33_Mul(f.rA, wqProxy_Vertex(fn->proxyA, iA)) + f.pA;
      wqVector vB = wqMat33_Mul(f.rB, wqProxy_Vertex(fn->proxyB, iB)) + f.pB;
      *separation = wqVec_Dot3(axis, vB - vA);
      return true;
    }
  }
}

bool wqSeparationFunction_FindMinSeparation(const wqSeparationFunction* fn, float* separation,
                                            int32_t* indexA, int32_t* indexB, float t) {
  // Searches all vertices at t for the deepest ones. wqSeparationFunction_Evaluate keeps the
  // indices fixed instead, which gives the root finder one continuous function to follow.
  wqToiFrames f = wqToiFrames_At(fn->sweepA, fn->sweepB, t);
  *indexA = *indexB = -1;
  switch (fn->kind) {
    case WQ_SEPARATION_FACE_A:
      *indexB = wqDistanceProxy_GetSupport(
          *fn->proxyB, wqMat33_MulT(f.rB, -wqMat33_Mul(f.rA, fn->axis)), nullptr);
      break;
    case WQ_SEPARATION_FACE_B:
      *indexA = wqDistanceProxy_GetSupport(
          *fn->proxyA, wqMat33_MulT(f.rA, -wqMat33_Mul(f.rB, fn->axis)), nullptr);
      break;
    default: {
      wqVector axis = fn->axis;
      if (fn->kind == WQ_SEPARATION_EDGES && !wqSeparation_EdgeAxis(fn, f, &axis)) {
        *separation = 0.0f;
        return false;
      }
      // The deepest pair along the axis (which points from A to B): A's vertex farthest towards
      // B and B's farthest towards A.
      *indexA = wqDistanceProxy_GetSupport(*fn->proxyA, wqMat33_MulT(f.rA, axis), nullptr);
      *indexB = wqDistanceProxy_GetSupport(*fn->proxyB, wqMat33_MulT(f.rB, -axis), nullptr);
      break;
    }
  }
  return wqSeparation_EvaluateAt(fn, f, separation, *indexA, *indexB);
}

bool wqSeparationFunction_Evaluate(const wqSeparationFunction* fn, float* separation,
                                   int32_t indexA, int32_t indexB, float t) {
  return wqSeparation_EvaluateAt(fn, wqToiFrames_At(fn->sweepA, fn->sweepB, t), separation, indexA,
                                 indexB);
}

// The distance of the cores at t, the cache carried through the output.
static float wqToi_Distance(wqTOIOutput* out, wqDistanceOutput* d, const wqTOIInput& in,
                            const wqSweep& a, const wqSweep& b, float t, const wqVector& shift) {
  wqDistanceInput di;
  di.proxyA = in.proxyA;
  di.proxyB = in.proxyB;
  wqSweep_GetTransform(a, &di.transformA, t);
  wqSweep_GetTransform(b, &di.transformB, t);
  di.cache = out->cache;
  // Distances are between the cores without their radii, which the target already accounts for.
  di.useRadii = 0;
  wqDistance(d, di);
  // Passing the cache on lets the next query start from this simplex, and the separation function
  // is built from the same one.
  out->cache = d->cache;
  // The sweeps were moved near the origin, so the witness points are shifted back to world space.
  out->pointA = d->pointA + shift;
  out->pointB = d->pointB + shift;
  return d->distance;
}

// FAILED means that the axis broke down and another may be tried; DONE means that the state and
// time are already written to the output.
enum wqToiPass { WQ_TOI_PASS_SOUND, WQ_TOI_PASS_FAILED, WQ_TOI_PASS_DONE };

static void wqToi_Finish(wqTOIOutput* out, uint32_t state, float t) {
  out->state = state;
  out->t = t;
}

// The pushes of one pass: the deepest pair at t2 is driven to the target by the root finder
// until it stays there; t1 moves only when the pair is found at the target.
static wqToiPass wqToi_Push(wqTOIOutput* out, const wqSeparationFunction* fn, float target,
                            float* t1) {
  float t2 = 1.0f;
  for (int32_t pushes = 0; pushes < WQ_TOI_MAX_PUSHES; pushes++) {
    float f2, f1;
    int32_t iA, iB;
    if (!wqSeparationFunction_FindMinSeparation(fn, &f2, &iA, &iB, t2)) return WQ_TOI_PASS_FAILED;
    // With t2 still at 1, even the deepest pair is beyond the target at the end of the motion, so
    // this axis keeps the shapes apart there.
    if (f2 > target + WQ_TOI_TOLERANCE) {
      wqToi_Finish(out, WQ_TOI_SEPARATED, 1.0f);
      return WQ_TOI_PASS_DONE;
    }
    if (f2 > target - WQ_TOI_TOLERANCE) {
      *t1 = t2;
      return WQ_TOI_PASS_SOUND;
    }
    if (!wqSeparationFunction_Evaluate(fn, &f1, iA, iB, *t1)) return WQ_TOI_PASS_FAILED;
    // The pair is already deeper than the target at t1, so there is no crossing ahead to search
    // for.
    if (f1 < target - WQ_TOI_TOLERANCE) {
      wqToi_Finish(out, WQ_TOI_FAILED, *t1);
      return WQ_TOI_PASS_DONE;
    }
    // The pair sits at the target at t1 itself, so contact begins there.
    if (f1 <= target + WQ_TOI_TOLERANCE) {
      wqToi_Finish(out, WQ_TOI_TOUCHING, *t1);
      return WQ_TOI_PASS_DONE;
    }
    float a1 = *t1, a2 = t2;
    for (int32_t k = 0; k < WQ_TOI_MAX_ROOT_ITERATIONS; k++) {
      // Alternates bisection, which surely shrinks the bracket, with a secant step, which is
      // faster on smooth motion. For a1 = 0, a2 = 1, f1 = 0.07, f2 = -0.01 and target 0.01 the
      // secant gives 0.75.
      float t = (k & 1) ? a1 + (target - f1) * (a2 - a1) / (f2 - f1) : 0.5f * (a1 + a2);
      float s;
      if (!wqSeparationFunction_Evaluate(fn, &s, iA, iB, t)) return WQ_TOI_PASS_FAILED;
      if (std::fabs(s - target) < WQ_TOI_ROOT_TOLERANCE) {
        // Pulls t2 back to this pair's crossing. The next push looks for the deepest pair there,
        // as another vertex may be further in.
        t2 = t;
        break;
      }
      // Keeps a1 on the separated side of the target and a2 on the near side, so the crossing
      // stays between them.
      if (s > target) {
        a1 = t;
        f1 = s;
      } else {
        a2 = t;
        f2 = s;
      }
    }
  }
  return WQ_TOI_PASS_SOUND;
}

void wqTimeOfImpact(wqTOIOutput* out, const wqTOIInput& in) {
  float slop = WQ_TOI_SLOP;
  // Stopping at three slops of overlap leaves the contact solver something to hold. Radii that sum
  // to 10 slops give a target of 7; a sum of 2 would give -1 and is raised to one slop, so the
  // cores stay apart.
  float target = in.proxyA.radius + in.proxyB.radius - 3.0f * slop;
  if (target < slop) target = slop;

  // Both sweeps relative to A's start: the distances stay accurate far from the world origin.
  wqVector shift = wqVec_Xyz(in.sweepA.center0);
  wqSweep a = in.sweepA, b = in.sweepB;
  a.center = a.center - shift;
  a.center0 = a.center0 - shift;
  b.center = b.center - shift;
  b.center0 = b.center0 - shift;

  out->cache = in.cache;
  float t1 = 0.0f;
  bool edgesAllowed = true;
  int32_t passes = 0;
  wqDistanceOutput d;
  float distance = wqToi_Distance(out, &d, in, a, b, t1, shift);
  // Touching or overlapping cores have no separating direction to step along.
  if (distance == 0.0f) return wqToi_Finish(out, WQ_TOI_FAILED, t1);

  for (;;) {
    // A simplex of four points encloses the origin, and the separation function handles three at
    // most.
    if (wqSimplexCache_Count(d.cache) == 4) return wqToi_Finish(out, WQ_TOI_FAILED, t1);
    if (distance < target + WQ_TOI_TOLERANCE) return wqToi_Finish(out, WQ_TOI_TOUCHING, t1);

    wqSeparationFunction fn;
    wqSeparationFunction_Initialize(&fn, d, &in.proxyA, &in.proxyB, a, b, t1, edgesAllowed);
    // A ban on edge axes lasts for one pass only.
    edgesAllowed = true;
    wqToiPass pass = wqToi_Push(out, &fn, target, &t1);
    if (pass == WQ_TOI_PASS_DONE) return;
    if (pass == WQ_TOI_PASS_SOUND) {
      // Only sound passes are counted; a failed one is followed by a face axis, so the loop still
      // ends. At the limit the time reached so far is reported as touching.
      if (++passes == WQ_TOI_MAX_PASSES) return wqToi_Finish(out, WQ_TOI_TOUCHING, t1);
    } else {
      // An edge axis that flipped: the next pass takes a face axis, which cannot fail.
      edgesAllowed = false;
    }
    distance = wqToi_Distance(out, &d, in, a, b, t1, shift);
    if (distance == 0.0f) return wqToi_Finish(out, WQ_TOI_FAILED, t1);
  }
}
