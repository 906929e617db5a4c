/*
 * Measures how far apart two convex shapes are with the GJK method, treating each as a set of core
 * vertices rounded by a radius. wqDistance starts from a cached simplex or a single vertex pair,
 * and its points w = wB - wA live in the difference of the two cores, where the distance is that
 * of the origin. Each pass reduces the simplex to the feature nearest the origin, takes from it a
 * search direction d, and adds the support vertices of both shapes along d. The solvers rewrite
 * slots, weights and count in place, so witness points and the metric are read only after the loop
 * ends. The indices left at the end go out as a cache that can start a later query.
 */
#include "physics/kestrel/wq_distance.h"

#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_simd.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_triangle.h"

// The proxy borrows the vertices: it points into the shape, so the shape must outlive it and stay
// where it is. Only the four types handled here fill vertices and count.
void wqDistanceProxy_Set(wqDistanceProxy* proxy, const wqShape* shape) {
  proxy->radius = shape->radius;
  switch (shape->type) {
    case WQ_SHAPE_SPHERE:
      proxy->vertices = &static_cast<const wqSphere*>(shape)->center;
      proxy->count = 1;
      break;
    case WQ_SHAPE_CAPSULE:
      // p1 and p2 are adjacent aligned vectors: a two-vertex array.
      proxy->vertices = &static_cast<const wqCapsule*>(shape)->p1;
      proxy->count = 2;
      break;
    case WQ_SHAPE_TRIANGLE:
      proxy->vertices = static_cast<const wqTriangle*>(shape)->vertices;
      proxy->count = 3;
      break;
    case WQ_SHAPE_POLYTOPE: {
      const auto* p = static_cast<const wqPolytope*>(shape);
      proxy->vertices = p->vertices;
      proxy->count = p->vertexCount;
      break;
    }
    default:
      break;
  }
}

// The index identifies the vertex in simplexes and caches. A caller that needs just the index
// passes null for vertex, as wqDistance does.
int32_t wqDistanceProxy_GetSupport(const wqDistanceProxy& proxy, const wqVector& d,
                                   wqVector* vertex) {
  int32_t best = wqSimd_SupportIndex(proxy.vertices, proxy.count, d);
  if (vertex) *vertex = proxy.vertices[best];
  return best;
}

// Reductions of a simplex to one of its features. The sources are copied first: the new slots
// overlap the old ones.
static void wqSimplex_KeepVertex(wqSimplex* s, int i, wqVector* d) {
  s->v[0] = s->v[i];
  s->v[0].weight = 1.0f;
  s->count = 1;
  *d = -s->v[0].w;
}

// The segment (i, j): i weighted u/(u + v), j v/(u + v).
static void wqSimplex_KeepEdge(wqSimplex* s, int i, int j, float u, float v, wqVector* d) {
  // Example: w of i = (1, 2, 0) and w of j = (-3, 2, 0) give u = 12, v = 4, so the weights are
  // 0.75 and 0.25 and the nearest point is (0, 2, 0). The double cross product then gives d = (0,
  // -64, 0): square to the edge, towards the origin, and not of unit length.
  wqSimplexVertex a = s->v[i], b = s->v[j];
  float r = wqSafeRecip(u + v);
  a.weight = u * r;
  b.weight = v * r;
  s->v[0] = a;
  s->v[1] = b;
  s->count = 2;
  wqVector e = b.w - a.w;
  *d = wqVec_Cross(wqVec_Cross(a.w + b.w, e), e);
}

// The weights follow the order i, j, k, whatever the winding of n. The direction is n or -n,
// whichever side the origin is on: a negative dot of the vertex sum with n means the origin lies
// ahead along n.
static void wqSimplex_KeepFace(wqSimplex* s, int i, int j, int k, float fi, float fj, float fk,
                               const wqVector& n, wqVector* d) {
  wqSimplexVertex a = s->v[i], b = s->v[j], c = s->v[k];
  float r = wqSafeRecip(fi + fj + fk);
  a.weight = fi * r;
  b.weight = fj * r;
  c.weight = fk * r;
  s->v[0] = a;
  s->v[1] = b;
  s->v[2] = c;
  s->count = 3;
  *d = wqVec_Dot3(a.w + b.w + c.w, n) < 0.0f ? n : -n;
}

// With v <= 0 the origin projects before the first vertex, with u <= 0 past the second, and
// otherwise between them. Two equal points give u = v = 0 and reduce to the first vertex, so no
// division by a zero length takes place.
bool wqSimplex_Solve2(wqSimplex* s, wqVector* d) {
  const wqVector w1 = s->v[0].w, w2 = s->v[1].w;
  wqVector e = w2 - w1;
  float u = wqVec_Dot3(w2, e), v = -wqVec_Dot3(w1, e);
  if (v <= 0.0f) {
    wqSimplex_KeepVertex(s, 0, d);
    return true;
  }
  if (u <= 0.0f) {
    wqSimplex_KeepVertex(s, 1, d);
    return true;
  }
  if (u + v <= 0.0f) return false;
  wqSimplex_KeepEdge(s, 0, 1, u, v, d);
  return true;
}

// u = wj.(wj - wi), v = -wi.(wj - wi): the barycentric numerators of the segment.
struct wqEdgeTerms {
  float u, v;
};
// Both terms are positive only when the origin projects strictly inside the segment. Their sum is
// the squared length of the segment, which is what KeepEdge divides by.
static wqEdgeTerms wqEdgeTerms_Of(const wqVector& wi, const wqVector& wj) {
  wqVector e = wj - wi;
  return {wqVec_Dot3(wj, e), -wqVec_Dot3(wi, e)};
}

// Tests the regions from small to large: vertices, then edges, then the face. The later branches
// rely on the earlier ones having failed, so their order matters.
bool wqSimplex_Solve3(wqSimplex* s, wqVector* d) {
  const wqVector w1 = s->v[0].w, w2 = s->v[1].w, w3 = s->v[2].w;
  wqEdgeTerms e12 = wqEdgeTerms_Of(w1, w2), e13 = wqEdgeTerms_Of(w1, w3),
              e23 = wqEdgeTerms_Of(w2, w3);
  wqVector n = wqVec_Cross(w2 - w1, w3 - w1);
  // Each f is the unnormalised weight of its vertex, at most 0 when the origin projects on or
  // beyond the opposite edge. Example: (-1, -1, 2), (3, -1, 2), (-1, 3, 2) give n = (0, 0, 16) and
  // f = 128, 64, 64, so the weights are 0.5, 0.25, 0.25 and the nearest point is (0, 0, 2).
  float f1 = wqVec_Dot3(wqVec_Cross(w2, w3), n);
  float f2 = wqVec_Dot3(wqVec_Cross(w3, w1), n);
  float f3 = wqVec_Dot3(wqVec_Cross(w1, w2), n);

  if (e12.v <= 0.0f && e13.v <= 0.0f) {
    wqSimplex_KeepVertex(s, 0, d);
  } else if (e12.u <= 0.0f && e23.v <= 0.0f) {
    wqSimplex_KeepVertex(s, 1, d);
  } else if (e13.u <= 0.0f && e23.u <= 0.0f) {
    wqSimplex_KeepVertex(s, 2, d);
  } else if (e12.u > 0.0f && e12.v > 0.0f && f3 <= 0.0f) {
    wqSimplex_KeepEdge(s, 0, 1, e12.u, e12.v, d);
  } else if (e13.u > 0.0f && e13.v > 0.0f && f2 <= 0.0f) {
    wqSimplex_KeepEdge(s, 0, 2, e13.u, e13.v, d);
  } else if (e23.u > 0.0f && e23.v > 0.0f && f1 <= 0.0f) {
    // Vertex 3 into slot 1, vertex 2 stays in slot 2.
    wqSimplex_KeepEdge(s, 2, 1, e23.v, e23.u, d);
  } else {
    // The sum equals the squared length of n, which is zero for three points on one line. On
    // false, wqDistance returns to its backup simplex.
    float sum = f1 + f2 + f3;
    if (sum <= 0.0f) return false;
    wqSimplex_KeepFace(s, 0, 1, 2, f1, f2, f3, n, d);
  }
  return true;
}

// A face (A, B, C) of the tetrahedron: n = (B - A) x (C - A) and the weights of its vertices.
struct wqFaceTerms {
  wqVector n;
  float fa, fb, fc;
};
static wqFaceTerms wqFaceTerms_Of(const wqVector& a, const wqVector& b, const wqVector& c) {
  wqFaceTerms t;
  t.n = wqVec_Cross(b - a, c - a);
  t.fa = wqVec_Dot3(wqVec_Cross(b, c), t.n);
  t.fb = wqVec_Dot3(wqVec_Cross(c, a), t.n);
  t.fc = wqVec_Dot3(wqVec_Cross(a, b), t.n);
  return t;
}

// Same scheme as Solve3 with one more dimension: four vertices, six edges, four faces, then the
// inside. It can swap slots 1 and 2 even when it goes on to fail, so a caller must not count on
// the slot order it passed in.
bool wqSimplex_Solve4(wqSimplex* s, wqVector* d) {
  {
    const wqVector& w1 = s->v[0].w;
    // Puts the fourth vertex behind face 123, so that the four face normals below all point out of
    // the tetrahedron. The signs of V1 to V4 mean nothing without this order.
    if (wqVec_Dot3(wqVec_Cross(s->v[1].w - w1, s->v[2].w - w1), w1 - s->v[3].w) < 0.0f) {
      wqSimplexVertex t = s->v[1];
      s->v[1] = s->v[2];
      s->v[2] = t;
    }
  }
  const wqVector w1 = s->v[0].w, w2 = s->v[1].w, w3 = s->v[2].w, w4 = s->v[3].w;
  wqEdgeTerms e12 = wqEdgeTerms_Of(w1, w2), e13 = wqEdgeTerms_Of(w1, w3),
              e14 = wqEdgeTerms_Of(w1, w4), e23 = wqEdgeTerms_Of(w2, w3),
              e24 = wqEdgeTerms_Of(w2, w4), e34 = wqEdgeTerms_Of(w3, w4);
  // Faces as listed: 234 (w2, w4, w3), 134 (w1, w3, w4), 124 (w1, w4, w2), 123 (w1, w2, w3).
  wqFaceTerms f234 = wqFaceTerms_Of(w2, w4, w3);
  wqFaceTerms f134 = wqFaceTerms_Of(w1, w3, w4);
  wqFaceTerms f124 = wqFaceTerms_Of(w1, w4, w2);
  wqFaceTerms f123 = wqFaceTerms_Of(w1, w2, w3);
  // All vertices of a face have the same dot with its normal, so each V is three times that value:
  // positive when the origin is on the inner side of the face, at most 0 when it is on or outside
  // it. V1 belongs to the face opposite vertex 1, and so on.
  float V1 = wqVec_Dot3(w2 + w3 + w4, f234.n), V2 = wqVec_Dot3(w1 + w3 + w4, f134.n);
  float V3 = wqVec_Dot3(w1 + w2 + w4, f124.n), V4 = wqVec_Dot3(w1 + w2 + w3, f123.n);

  if (e12.v <= 0.0f && e13.v <= 0.0f && e14.v <= 0.0f) {
    wqSimplex_KeepVertex(s, 0, d);
  } else if (e12.u <= 0.0f && e23.v <= 0.0f && e24.v <= 0.0f) {
    wqSimplex_KeepVertex(s, 1, d);
  } else if (e13.u <= 0.0f && e23.u <= 0.0f && e34.v <= 0.0f) {
    wqSimplex_KeepVertex(s, 2, d);
  } else if (e14.u <= 0.0f && e24.u <= 0.0f && e34.u <= 0.0f) {
    wqSimplex_KeepVertex(s, 3, d);
    // Each edge needs, in both faces holding it, the third vertex's weight at most 0.
  } else if (e12.u > 0.0f && e12.v > 0.0f && f124.fb <= 0.0f && f123.fc <= 0.0f) {
    wqSimplex_KeepEdge(s, 0, 1, e12.u, e12.v, d);
  } else if (e13.u > 0.0f && e13.v > 0.0f && f134.fc <= 0.0f && f123.fb <= 0.0f) {
    wqSimplex_KeepEdge(s, 0, 2, e13.u, e13.v, d);
  } else if (e14.u > 0.0f && e14.v > 0.0f && f134.fb <= 0.0f && f124.fc <= 0.0f) {
    wqSimplex_KeepEdge(s, 0, 3, e14.u, e14.v, d);
  } else if (e23.u > 0.0f && e23.v > 0.0f && f234.fb <= 0.0f && f123.fa <= 0.0f) {
    wqSimplex_KeepEdge(s, 2, 1, e23.v, e23.u, d);
  } else if (e24.u > 0.0f && e24.v > 0.0f && f234.fc <= 0.0f && f124.fa <= 0.0f) {
    wqSimplex_KeepEdge(s, 3, 1, e24.v, e24.u, d);
  } else if (e34.u > 0.0f && e34.v > 0.0f && f234.fa <= 0.0f && f134.fa <= 0.0f) {
    wqSimplex_KeepEdge(s, 2, 3, e34.u, e34.v, d);
  } else if (V1 <= 0.0f && f234.fa > 0.0f && f234.fb > 0.0f && f234.fc > 0.0f) {
    // Face 234 as (w4, w2, w3).
    wqSimplex_KeepFace(s, 3, 1, 2, f234.fb, f234.fa, f234.fc, f234.n, d);
  } else if (V2 <= 0.0f && f134.fa > 0.0f && f134.fb > 0.0f && f134.fc > 0.0f) {
    // Face 134 as (w1, w4, w3).
    wqSimplex_KeepFace(s, 0, 3, 2, f134.fa, f134.fc, f134.fb, f134.n, d);
  } else if (V3 <= 0.0f && f124.fa > 0.0f && f124.fb > 0.0f && f124.fc > 0.0f) {
    // Face 124 as (w1, w2, w4).
    wqSimplex_KeepFace(s, 0, 1, 3, f124.fa, f124.fc, f124.fb, f124.n, d);
  } else if (V4 <= 0.0f && f123.fa > 0.0f && f123.fb > 0.0f && f123.fc > 0.0f) {
    wqSimplex_KeepFace(s, 0, 1, 2, f123.fa, f123.fb, f123.fc, f123.n, d);
  } else {
    // Inside, the V of a face in proportion to the sum is the weight of the vertex opposite it;
    // the common factor 3 cancels out. A flat tetrahedron has no volume to divide by and fails
    // here.
    float sum = V1 + V2 + V3 + V4;
    if (sum <= 0.0f) return false;
    float r = 1.0f / sum;
    s->v[0].weight = V1 * r;
    s->v[1].weight = V2 * r;
    s->v[2].weight = V3 * r;
    s->v[3].weight = V4 * r;
    s->count = 4;
    *d = wqVec_Zero();
  }
  return true;
}

// Applies the weights of the difference simplex to the points of each shape. With four vertices
// the origin is inside, both sums describe the same point, and one is written to both outputs so
// that rounding cannot part them.
void wqSimplex_GetWitnessPoints(const wqSimplex& s, wqVector* pointA, wqVector* pointB) {
  if (s.count == 1) {
    *pointA = s.v[0].wA;
    *pointB = s.v[0].wB;
    return;
  }
  wqVector a = wqVec_Zero(), b = wqVec_Zero();
  for (int32_t k = 0; k < s.count; k++) {
    a = a + s.v[k].wA * s.v[k].weight;
    b = b + s.v[k].wB * s.v[k].weight;
  }
  *pointA = a;
  *pointB = s.count == 4 ? a : b;
}

// The size of the simplex: squared length, squared length of the face's cross product, or signed
// volume times six. The volume is not negative in the vertex order Solve4 leaves, so a negative
// one means the tetrahedron has turned inside out.
static float wqSimplex_Metric(const wqSimplex& s) {
  const wqVector& w1 = s.v[0].w;
  switch (s.count) {
    case 2:
      return wqVec_LengthSq3(s.v[1].w - w1);
    case 3:
      return wqVec_LengthSq3(wqVec_Cross(s.v[2].w - w1, s.v[1].w - w1));
    case 4:
      return wqVec_Dot3(wqVec_Cross(s.v[2].w - w1, s.v[1].w - w1), s.v[3].w - w1);
    default:
      return 0.0f;
  }
}

// Both transforms as matrices, converted once per query because every simplex vertex and search
// direction goes through them.
struct wqDistanceFrame {
  wqMat33 rA, rB;
  wqVector pA, pB;
};

static void wqSimplexVertex_Set(wqSimplexVertex* v, const wqDistanceInput& in,
                                const wqDistanceFrame& f, uint32_t ia, uint32_t ib) {
  v->indexA = ia;
  v->indexB = ib;
  v->wA = wqMat33_Mul(f.rA, in.proxyA.vertices[ia]) + f.pA;
  v->wB = wqMat33_Mul(f.rB, in.proxyB.vertices[ib]) + f.pB;
  v->w = v->wB - v->wA;
  v->weight = 1.0f;
}

// The cached simplex when it still fits these arrays and its size has not jumped; otherwise the
// first vertices of both shapes.
static void wqDistance_ReadCache(wqSimplex* s, const wqDistanceInput& in,
                                 const wqDistanceFrame& f) {
  const wqSimplexCache& cache = in.cache;
  int32_t count = wqSimplexCache_Count(cache);
  for (int32_t k = 0; k < count; k++) {
    // An index past either array is a cache kept for other shapes: it is not read.
    if (cache.indexA[k] >= in.proxyA.count || cache.indexB[k] >= in.proxyB.count) count = 0;
  }
  for (int32_t k = 0; k < count; k++) {
    wqSimplexVertex_Set(&s->v[k], in, f, cache.indexA[k], cache.indexB[k]);
    s->v[k].weight = 1.0f / float(count);
  }
  s->count = count;
  if (count >= 2) {
    float metric = wqSimplex_Metric(*s);
    // Example: a cached metric of 1 is kept while the new one lies from 0.25 to 4; at 5 the
    // simplex is dropped. The last test also drops collapsed simplexes and tetrahedra with a
    // negative volume.
    if (0.25f * cache.metric > metric || metric > 4.0f * cache.metric || metric < WQ_FLT_EPSILON) {
      s->count = 0;
    }
  }
  if (s->count == 0) {
    wqSimplexVertex_Set(&s->v[0], in, f, 0, 0);
    s->count = 1;
  }
}

static wqVector wqSimplex_ClosestPoint(const wqSimplex& s) {
  if (s.count == 1) return s.v[0].w;
  wqVector p = wqVec_Zero();
  for (int32_t k = 0; k < s.count; k++) p = p + s.v[k].w * s.v[k].weight;
  return p;
}

void wqDistance(wqDistanceOutput* out, const wqDistanceInput& in) {
  wqDistanceFrame f;
  f.rA = wqQuat_ToMat33(in.transformA.rotation);
  f.rB = wqQuat_ToMat33(in.transformB.rotation);
  f.pA = wqVec_Xyz(in.transformA.position);
  f.pB = wqVec_Xyz(in.transformB.position);

  wqSimplex s;
  wqDistance_ReadCache(&s, in, f);
  float previous = WQ_FLT_MAX;
  float dd = 0.0f;  // of the last pass that computed one
  int32_t passes = 0;
  // The last simplex known to be usable, restored when a pass fails or brings no gain.
  wqSimplex backup = s;
  wqVector normal = wqVec_Zero();

  for (;;) {
    // Recorded before the solver runs, since it drops and moves vertices. Checking only the
    // reduced simplex would let a vertex just dropped come straight back and the loop could cycle.
    uint32_t seenA[4], seenB[4];
    int32_t seen = s.count;
    for (int32_t k = 0; k < seen; k++) {
      seenA[k] = s.v[k].indexA;
      seenB[k] = s.v[k].indexB;
    }

    wqVector d;
    bool solved = true;
    switch (s.count) {
      case 1:
        s.v[0].weight = 1.0f;
        d = -s.v[0].w;
        break;
      case 2:
        solved = wqSimplex_Solve2(&s, &d);
        break;
      case 3:
        solved = wqSimplex_Solve3(&s, &d);
        break;
      default:
        solved = wqSimplex_Solve4(&s, &d);
        break;
    }
    if (!solved) {
      s = backup;
      break;
    }

    dd = wqVec_LengthSq3(wqSimplex_ClosestPoint(s));
    // Each pass must bring the simplex strictly closer to the origin. When rounding stops that,
    // the simplex of the previous pass is the answer; the first pass always gets through for
    // finite input because previous starts at the largest float.
    if (previous <= dd) {
      s = backup;
      break;
    }
    if (s.count == 4) {
      // The origin is inside the tetrahedron: the cores overlap.
      dd = 0.0f;
      normal = wqVec_Zero();
      break;
    }
    // Too short a direction to search along, as when the origin lies on the feature. The normal
    // stays that of the previous pass, or zero if there was none.
    if (wqVec_LengthSq3(d) <= WQ_TAU) {
      s = backup;
      break;
    }

    normal = -d;
    // The difference is B - A, so its support along d takes B along d and A along -d. The
    // transposed rotations bring these directions into each shape's own space, where its vertices
    // are. The normal, -d, points from A to B.
    wqVector dirA = wqMat33_MulT(f.rA, -d), dirB = wqMat33_MulT(f.rB, d);
    uint32_t iA = uint32_t(wqDistanceProxy_GetSupport(in.proxyA, dirA, nullptr));
    uint32_t iB = uint32_t(wqDistanceProxy_GetSupport(in.proxyB, dirB, nullptr));
    // Written just past the counted vertices, and counted only further down. Stopping on a repeat
    // or at the pass limit therefore leaves the reduced simplex and its weights as they are. A
    // full simplex has already left the loop, so slot 3 is the last one used.
    wqSimplexVertex_Set(&s.v[s.count], in, f, iA, iB);
    passes++;

    bool repeated = false;
    for (int32_t k = 0; k < seen; k++) repeated |= seenA[k] == iA && seenB[k] == iB;
    if (repeated || passes == WQ_DISTANCE_MAX_PASSES) break;

    backup = s;
    s.count++;
    previous = dd;
  }

  wqSimplex_GetWitnessPoints(s, &out->pointA, &out->pointB);
  float distance = std::sqrt(dd);

  wqSimplexCache_Reset(&out->cache);
  for (int32_t k = 0; k < s.count; k++) {
    // Indices are stored in one byte, so a vertex index has to stay below 256 to come back
    // unchanged.
    out->cache.indexA[k] = uint8_t(s.v[k].indexA);
    out->cache.indexB[k] = uint8_t(s.v[k].indexB);
  }
  out->cache.metric = wqSimplex_Metric(s);

  // Made unit length before the radii are applied, as the surface points are shifted along it. It
  // is zero when the cores overlap.
  out->normal = wqVec_NormalizeOr(normal, wqVec_Zero());

  if (in.useRadii) {
    float rA = in.proxyA.radius, rB = in.proxyB.radius;
    // Example: cores 5 apart with radii 1 and 2 give a distance of 2, pointA moving 1 towards B
    // and pointB 2 towards A. At 3 apart the surfaces just touch, the test fails, and the distance
    // is 0 with both points at A's core point; the normal is kept.
    if (rA + rB < distance && distance > WQ_FLT_EPSILON) {
      distance -= rA + rB;
      out->pointA = out->pointA + out->normal * rA;
      out->pointB = out->pointB - out->normal * rB;
    } else {
      distance = 0.0f;
      out->pointB = out->pointA;
    }
  }
  out->distance = distance;
  out->passes = passes;
}
