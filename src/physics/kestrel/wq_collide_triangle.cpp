#include "physics/kestrel/wq_collide_triangle.h"

#include "physics/kestrel/wq_collide_polytope.h"

// cos 5 degrees: a separating direction this close to the face normal is a face contact.
constexpr float WQ_TRIANGLE_FACE_ALIGNMENT = 0.99619472f;
// cos 2 degrees: an interior edge this close to flat makes no contact of its own.
constexpr float WQ_TRIANGLE_SMOOTH_EDGE = 0.999390841f;
// An edge qualifies for an edge contact only when folded down by more than 2 degrees.
constexpr float WQ_TRIANGLE_DIHEDRAL_LIMIT = -0.0349065885f;
// An edge axis must beat the best by this relative factor plus half a slop.
constexpr float WQ_TRIANGLE_EDGE_RELATIVE = 0.9f;
constexpr float WQ_TRIANGLE_EDGE_ABSOLUTE = 0.0246062987f;

void wqManifold_TagTriangle(wqManifold* m, int32_t triangleIndex) {
  for (int32_t i = 0; i < m->pointCount; i++) {
    m->points[i].key = (m->points[i].key & 0xFFFFFFFFull) | uint64_t(uint32_t(triangleIndex)) << 32;
  }
}

static wqVector wqTriangle_FaceNormal(const wqTriangle* t) {
  const wqVector* v = t->vertices;
  return wqVec_NormalizeOr(wqVec_Cross(v[1] - v[0], v[2] - v[0]), wqVec_Zero());
}

static bool wqTriangle_HasNeighbour(const wqTriangle* t, int32_t edge) {
  return t->ids[3 + edge] != WQ_TRIANGLE_NO_ID;
}

void wqTriangle_GetNeighbourNormals(const wqTriangle* t, wqVector out[3]) {
  for (int32_t k = 0; k < 3; k++) {
    const wqVector& e0 = t->vertices[k];
    const wqVector& e1 = t->vertices[(k + 1) % 3];
    const wqVector& p = t->neighbours[k];
    out[k] = wqVec_NormalizeOr(wqVec_Cross(e1 - p, e0 - p), wqVec_Zero());
  }
}


// The sphere: the closest points of a flat two-faced polytope over the triangle.

void wqCollideTriangleSphere(wqManifold* m, wqSimplexCache* cache, const wqTriangle* t,
                             const wqSphere& sphere) {
  m->pointCount = 0;
  wqVector n = wqTriangle_FaceNormal(t);
  if (wqVec_Dot3(sphere.center - t->vertices[0], n) < 0.0f) return;
  // The front loop A -> B -> C (half-edges 0, 2, 4) and the back loop B -> A -> C (1, 5, 3).
  wqVector vertices[3] = {t->vertices[0], t->vertices[1], t->vertices[2]};
  wqVector planes[2];
  wqHalfEdge halfEdges[6] = {{1, 0, 0, 2}, {-1, 1, 1, 5}, {1, 1, 0, 4},
                             {-1, 2, 1, 1}, {1, 2, 0, 0}, {-1, 0, 1, 3}};
  uint8_t faceFirstEdges[2] = {0, 1};
  wqPolytope flat;
  wqPolytope_InitFromTriangle(&flat, vertices, planes, halfEdges, faceFirstEdges);
  wqCollideConvexSphere(m, cache, &flat, sphere);
  // The flat polytope knows nothing of the neighbours: a sphere near an interior edge would
  // get a point leaning across it, a bump on a flat floor. The triangle on the other side
  // makes that contact with its own face normal.
  if (m->pointCount > 0 && wqVec_Dot3(m->normal, n) <= WQ_TRIANGLE_NORMAL_ALIGNMENT) {
    wqTriangleContactLimits limits;
    wqTriangle_ComputeContactLimits(&limits, t);
    if (!wqTriangle_IsNormalAllowed(&limits, m->normal)) m->pointCount = 0;
  }
  wqManifold_TagTriangle(m, t->triangleIndex);
}

// The capsule.

void wqCollideTriangleCapsule(wqManifold* m, wqSimplexCache* cache, const wqTriangle* t,
                              const wqCapsule& capsule) {
  wqTriangleCapsuleContext c;
  wqTriangle_Assign(&c.triangle, *t);
  wqCapsule_Set(&c.capsule, capsule.p1, capsule.p2, capsule.radius);
  c.rT = t->radius;
  c.rB = capsule.radius;
  c.normal = wqTriangle_FaceNormal(t);
  c.bestSeparation = -WQ_FLT_MAX;
  c.bestIndex = uint32_t(-1);
  c.bestKind = WQ_TRIANGLE_QUERY_NONE;
  wqTriangleCapsule_Run(&c, m, cache);
  wqManifold_TagTriangle(m, t->triangleIndex);
}

// V_i x e oriented away from the triangle (against its third vertex); false when the edge and
// the capsule are parallel.
static bool wqTriangleCapsule_EdgeAxis(const wqTriangleCapsuleContext* c, int32_t i, wqVector* out) {
  const wqVector* v = c->triangle.vertices;
  wqVector axis = wqVec_Cross(v[(i + 1) % 3] - v[i], c->capsule.p2 - c->capsule.p1);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 <= WQ_TAU) return false;
  wqVector ne = axis * (1.0f / std::sqrt(len2));
  if (wqVec_Dot3(ne, v[i] - v[(i + 2) % 3]) < 0.0f) ne = -ne;
  *out = ne;
  return true;
}

void wqTriangleCapsule_EdgeQuery(const wqTriangleCapsuleContext* c, float* separation, int32_t i) {
  wqVector ne;
  if (!wqTriangleCapsule_EdgeAxis(c, i, &ne)) {
    *separation = -WQ_FLT_MAX;
    return;
  }
  *separation = wqVec_Dot3(ne, c->capsule.p1 - c->triangle.vertices[i]);
}

void wqTriangleCapsule_EdgeContact(const wqTriangleCapsuleContext* c, wqManifold* m) {
  m->pointCount = 0;
  int32_t i = int32_t(c->bestIndex);
  const wqVector* v = c->triangle.vertices;
  wqCapsule edge, segment;
  wqCapsule_Set(&edge, v[i], v[(i + 1) % 3], 0.0f);
  wqCapsule_Set(&segment, c->capsule.p1, c->capsule.p2, 0.0f);
  wqVector p, q;
  wqDistanceSegments(&p, &q, edge, segment);
  wqVector ne;
  if (!wqTriangleCapsule_EdgeAxis(c, i, &ne)) return;
  float s = wqVec_Dot3(ne, q - p) - (c->rT + c->rB);
  if (s > 0.0f) return;
  wqManifoldPoint_Set(&m->points[0], q - ne * c->rB, s,
                       wqContactKey_Make(uint32_t(i), 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE));
  m->normal = ne;
  m->pointCount = 1;
}

bool wqTriangleCapsule_FaceContact(const wqTriangleCapsuleContext* c, wqManifold* m) {
  m->pointCount = 0;
  const wqVector* v = c->triangle.vertices;
  const wqVector& n = c->normal;
  wqVector q[2] = {c->capsule.p1, c->capsule.p2};
  uint64_t key[2] = {wqContactKey_Make(0, 0, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX),
                     wqContactKey_Make(0, 1, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX)};
  for (int32_t k = 0; k < 3; k++) {
    const wqVector& v0 = v[k];
    wqVector s = wqVec_NormalizeOr(wqVec_Cross(v[(k + 1) % 3] - v0, n), wqVec_Zero());
    float offset = wqVec_Dot3(s, v0) + c->rT;
    float d1 = wqVec_Dot3(s, q[0]) - offset, d2 = wqVec_Dot3(s, q[1]) - offset;
    wqVector kept[3];
    uint64_t keptKey[3];
    int32_t count = 0;
    if (d1 <= 0.0f) {
      kept[count] = q[0];
      keptKey[count++] = key[0];
    }
    if (d2 <= 0.0f) {
      kept[count] = q[1];
      keptKey[count++] = key[1];
    }
    if (d1 * d2 < 0.0f) {
      kept[count] = q[0] + (q[1] - q[0]) * (d1 / (d1 - d2));
      keptKey[count++] = wqContactKey_Make(uint32_t(k), 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE);
    }
    if (count < 2) return false;
    q[0] = kept[0];
    q[1] = kept[1];
    key[0] = keptKey[0];
    key[1] = keptKey[1];
  }
  float r = c->rT + c->rB;
  for (int32_t k = 0; k < 2; k++) {
    // A point cut at a smooth interior edge belongs to the neighbour as much as to this face.
    if (wqContactKey_TypeA(key[k]) == WQ_FEATURE_EDGE &&
        wqVec_Dot3(c->neighbourNormals[key[k] & 0xFF], n) > WQ_TRIANGLE_SMOOTH_EDGE) {
      continue;
    }
    float s = wqVec_Dot3(n, q[k] - v[0]);
    if (s > r) continue;
    wqManifoldPoint_Set(&m->points[m->pointCount++], q[k] - n * c->rB, s - r, key[k]);
  }
  m->normal = n;
  return true;
}

// Which of the triangle's vertices and the capsule's ends the closest points came from.
struct wqFeatureSets {
  uint32_t triangleMask;  // bit per vertex
  uint32_t capsuleMask;   // bit per end
};

static wqFeatureSets wqTriangleCapsule_Features(const wqSimplexCache& cache) {
  wqFeatureSets f = {0, 0};
  int32_t n = wqSimplexCache_Count(cache);
  for (int32_t k = 0; k < n; k++) {
    if (cache.indexA[k] < 3) f.triangleMask |= 1u << cache.indexA[k];
    if (cache.indexB[k] < 2) f.capsuleMask |= 1u << cache.indexB[k];
  }
  return f;
}

// An edge with a neighbour lets the direction u through only when it leans to this side of the
// neighbour's plane.
static bool wqTriangleCapsule_EdgeAllows(const wqTriangleCapsuleContext* c, int32_t edge,
                                         const wqVector& u) {
  if (!wqTriangle_HasNeighbour(&c->triangle, edge)) return true;
  const wqVector* v = c->triangle.vertices;
  wqVector g = v[(edge + 1) % 3] - v[edge];
  return wqVec_Dot3(wqVec_Cross(u, c->neighbourNormals[edge]), g) >= 0.0f;
}

// The closest points are clearly apart: one point along their direction, from a vertex or an
// edge of the triangle that lets the direction through.
static void wqTriangleCapsule_DistanceContact(const wqTriangleCapsuleContext* c, wqManifold* m,
                                              const wqDistanceOutput& d, const wqVector& u) {
  wqFeatureSets f = wqTriangleCapsule_Features(d.cache);
  uint32_t capsuleIndex, capsuleKind;
  if (f.capsuleMask == 3u) {
    capsuleIndex = 0;
    capsuleKind = WQ_FEATURE_EDGE;
  } else {
    capsuleIndex = f.capsuleMask == 2u ? 1u : 0u;
    capsuleKind = WQ_FEATURE_VERTEX;
  }
  uint64_t key;
  switch (f.triangleMask) {
    case 1u:
    case 2u:
    case 4u: {
      uint32_t k = f.triangleMask == 1u ? 0u : (f.triangleMask == 2u ? 1u : 2u);
      if (!wqTriangleCapsule_EdgeAllows(c, int32_t((k + 2) % 3), u) ||
          !wqTriangleCapsule_EdgeAllows(c, int32_t(k), u)) {
        return;
      }
      key = wqContactKey_Make(k, capsuleIndex, WQ_FEATURE_VERTEX, capsuleKind);
      break;
    }
    case 3u:
    case 6u:
    case 5u: {
      uint32_t edge = f.triangleMask == 3u ? 0u : (f.triangleMask == 6u ? 1u : 2u);
      if (!wqTriangleCapsule_EdgeAllows(c, int32_t(edge), u)) return;
      key = wqContactKey_Make(edge, capsuleIndex, WQ_FEATURE_EDGE, capsuleKind);
      break;
    }
    default:
      return;
  }
  wqManifoldPoint_Set(&m->points[0], d.pointB - u * c->rB, d.distance - (c->rT + c->rB), key);
  m->normal = u;
  m->pointCount = 1;
}

// An edge may give an edge contact when it is open, or folded down (convex) by more than the
// dihedral limit with the capsule's axis reaching across the fold.
static bool wqTriangleCapsule_EdgeQualifies(const wqTriangleCapsuleContext* c, int32_t i) {
  if (!wqTriangle_HasNeighbour(&c->triangle, i)) return true;
  const wqVector* v = c->triangle.vertices;
  const wqVector& n = c->normal;
  const wqVector& m = c->neighbourNormals[i];
  wqVector d = wqVec_NormalizeOr(v[(i + 1) % 3] - v[i], wqVec_Zero());
  float theta = wqAtan2(wqVec_Dot3(wqVec_Cross(m, n), d), wqVec_Dot3(m, n));
  wqVector e = c->capsule.p2 - c->capsule.p1;
  return theta < WQ_TRIANGLE_DIHEDRAL_LIMIT && wqVec_Dot3(m, e) * wqVec_Dot3(n, e) < 0.0f;
}

void wqTriangleCapsule_Run(wqTriangleCapsuleContext* c, wqManifold* m, wqSimplexCache* cache) {
  m->pointCount = 0;
  const wqVector& p1 = c->capsule.p1;
  const wqVector& p2 = c->capsule.p2;
  const wqVector* v = c->triangle.vertices;
  const wqVector& n = c->normal;
  if (wqVec_LengthSq3(p2 - p1) <= WQ_TAU) return;
  if (wqVec_Dot3((p1 + p2) * 0.5f - v[0], n) < 0.0f) return;

  wqDistanceInput in;
  in.proxyA = {v, 3, 0.0f};
  in.proxyB = {&c->capsule.p1, 2, 0.0f};
  in.transformA = in.transformB = {wqQuat_Identity(), wqVec_Zero()};
  in.cache = *cache;
  in.useRadii = 0;
  wqDistanceOutput d;
  wqDistance(&d, in);
  *cache = d.cache;
  float r = c->rT + c->rB;
  if (r < d.distance) return;
  wqTriangle_GetNeighbourNormals(&c->triangle, c->neighbourNormals);

  wqVector between = d.pointB - d.pointA;
  if (wqVec_LengthSq3(between) > WQ_TAU && d.distance >= 0.5f * c->rT &&
      wqSimplexCache_Count(d.cache) < 4) {
    wqVector u = wqVec_NormalizeOr(between, wqVec_Zero());
    if (wqVec_Dot3(n, u) > WQ_TRIANGLE_FACE_ALIGNMENT) {
      c->bestSeparation = 0.0f;
      c->bestIndex = 0;
      c->bestKind = WQ_TRIANGLE_QUERY_FACE;
      if (wqTriangleCapsule_FaceContact(c, m)) return;
    }
    wqTriangleCapsule_DistanceContact(c, m, d, u);
    return;
  }

  float s1 = wqVec_Dot3(n, p1 - v[0]), s2 = wqVec_Dot3(n, p2 - v[0]);
  c->bestSeparation = s1 < s2 ? s1 : s2;
  c->bestIndex = 0;
  c->bestKind = WQ_TRIANGLE_QUERY_FACE;
  for (int32_t i = 0; i < 3; i++) {
    float s;
    wqTriangleCapsule_EdgeQuery(c, &s, i);
    if (s > WQ_TRIANGLE_EDGE_RELATIVE * c->bestSeparation + WQ_TRIANGLE_EDGE_ABSOLUTE &&
        wqTriangleCapsule_EdgeQualifies(c, i)) {
      c->bestSeparation = s;
      c->bestIndex = uint32_t(i);
      c->bestKind = WQ_TRIANGLE_QUERY_EDGE;
    }
  }
  if (c->bestKind == WQ_TRIANGLE_QUERY_FACE) {
    wqTriangleCapsule_FaceContact(c, m);
  } else {
    wqTriangleCapsule_EdgeContact(c, m);
  }
}
