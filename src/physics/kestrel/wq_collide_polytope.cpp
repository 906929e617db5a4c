/*
 * Builds contacts for a sphere or a capsule against a polytope. Both entry points measure the
 * distance between the cores first, stop when it exceeds the sum of the radii, and then build the
 * contact either from the closest points or from the polytope's own faces and edges. For the
 * capsule, the chosen feature travels in the context: bestKind and bestIndex must be set before a
 * contact builder reads them. Separations held in the context are between cores; the radii come
 * off only when a point is written.
 */
#include "physics/kestrel/wq_collide_polytope.h"

#include "physics/kestrel/wq_sat.h"

// Below this core distance the closest points give no trustworthy normal.
constexpr float WQ_DEEP_CONTACT = 0.00492125982f;
// cos 5 degrees: a capsule this aligned with a face lies on it.
constexpr float WQ_FACE_ALIGNMENT = 0.99619472f;

// The core distance of the polytope's vertices and a point set, from and into the pair's cache.
static void wqPolytope_CoreDistance(wqDistanceOutput* out, wqSimplexCache* cache,
                                    const wqPolytope* a, const wqVector* points, int32_t count) {
  wqDistanceInput in;
  in.proxyA = {a->vertices, a->vertexCount, a->radius};
  in.proxyB = {points, count, 0.0f};
  in.transformA = in.transformB = {wqQuat_Identity(), wqVec_Zero()};
  in.cache = *cache;
  // The radii stay out, so the result still has a length and a direction when only the skins
  // overlap; callers compare it with the radii themselves.
  in.useRadii = 0;
  wqDistance(out, in);
  *cache = out->cache;
}

void wqCollideConvexSphere(wqManifold* m, wqSimplexCache* cache, const wqPolytope* a,
                           const wqSphere& b) {
  m->pointCount = 0;
  wqDistanceOutput d;
  wqPolytope_CoreDistance(&d, cache, a, &b.center, 1);
  float r = b.radius + a->radius;
  const wqVector& c = b.center;
  // The cache is already written back here, so even a pair without contact keeps the features this
  // query ended on.
  if (r < d.distance) return;
  wqManifoldPoint& p = m->points[0];
  p.key = 0;
  p.normalImpulse = 0.0f;
  p.isNew = 1;
  m->pointCount = 1;
  wqVector between = d.pointB - d.pointA;
  if (wqVec_LengthSq3(between) > WQ_TAU && d.distance >= WQ_DEEP_CONTACT) {
    wqVector n = wqVec_NormalizeOr(between, wqVec_Zero());
    p.separation = d.distance - r;
    p.position = wqVec_Xyz(c - n * r);
    m->normal = n;
    return;
  }
  // The cores touch: the face the centre is least deep behind.
  int32_t best = 0;
  float deepest = -WQ_FLT_MAX;
  for (int32_t i = 0; i < a->faceCount; i++) {
    // The largest signed distance wins: a centre 0.3 behind one face and 0.1 behind another gives
    // -0.3 and -0.1, and the second face is the shorter way out.
    float s = wqVec_Dot3(a->planes[i], c) - a->planes[i].w;
    if (s > deepest) {
      deepest = s;
      best = i;
    }
  }
  wqVector n = a->faceCount > 0 ? wqVec_Xyz(a->planes[best]) : wqVec(0.0f, 0.0f, 1.0f);
  p.separation = deepest - r;
  p.position = wqVec_Xyz(c - n * r);
  m->normal = n;
}

// Measures how far the capsule's core lies outside the edge along their common perpendicular. That
// axis is at right angles to the core, so p1 gives the same value as any other point of it.
void wqPolytopeCapsule_EdgeQuery(const wqPolytopeCapsuleContext* c, float* separation, int32_t k) {
  const wqPolytope* A = c->polytope;
  const wqHalfEdge& h = A->halfEdges[k];
  const wqVector& origin = A->vertices[h.origin];
  wqVector f = A->vertices[A->halfEdges[k + h.twin].origin] - origin;
  wqVector axis = wqVec_Cross(f, c->capsule.p2 - c->capsule.p1);
  float len2 = wqVec_LengthSq3(axis);
  // Parallel directions have no cross product to normalise; the lowest value keeps this edge from
  // being picked.
  if (len2 < WQ_FLT_EPSILON) {
    *separation = -WQ_FLT_MAX;
    return;
  }
  wqVector n = axis * (1.0f / std::sqrt(len2));
  // The sign of the cross product depends on which way the half-edge runs. Turning it away from
  // the centroid makes a positive separation mean outside.
  if (wqVec_Dot3(n, origin - A->centroid) < 0.0f) n = -n;
  *separation = wqVec_Dot3(n, c->capsule.p1 - origin);
}


// Cuts the core segment by the side planes of face bestIndex, then keeps the ends within the radii
// of the face. When nothing is left pointCount is 0, which wqPolytopeCapsule_Run takes as the
// signal to use the closest points instead.
void wqPolytopeCapsule_FaceContact(const wqPolytopeCapsuleContext* c, wqManifold* m) {
  m->pointCount = 0;
  const wqPolytope* A = c->polytope;
  uint32_t f = c->bestIndex;
  const wqVector& plane = A->planes[f];
  wqVector q[2] = {c->capsule.p1, c->capsule.p2};
  uint64_t key[2] = {wqContactKey_Make(f, 0, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX),
                     wqContactKey_Make(f, 1, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX)};
  int32_t first = A->faceFirstEdges[f], e = first;
  bool firstPlane = true;
  do {
    int32_t next = A->halfEdges[e].next;
    const wqVector& p0 = A->vertices[A->halfEdges[e].origin];
    const wqVector& p1 = A->vertices[A->halfEdges[next].origin];
    // For a loop running counter-clockwise seen from outside, edge cross normal points out of the
    // face, so positive distances below are outside.
    wqVector s = wqVec_Cross(p1 - p0, plane);
    float len2 = wqVec_LengthSq3(s);
    if (len2 > WQ_TAU) {
      s = s * (1.0f / std::sqrt(len2));
      float offset = wqVec_Dot3(s, p0);
      float d1 = wqVec_Dot3(s, q[0]) - offset, d2 = wqVec_Dot3(s, q[1]) - offset;
      wqVector kept[3];
      uint64_t keptKey[3];
      int32_t n = 0;
      auto keep = [&](const wqVector& v, uint64_t k) {
        kept[n] = v;
        keptKey[n++] = k;
      };
      // At most two points are kept, since a crossing needs one end strictly on each side. When
      // q[0] is cut off, q[1] moves into slot 0, so each key has to move with its point.
      if (d1 <= 0.0f) keep(q[0], key[0]);
      if (d2 <= 0.0f) keep(q[1], key[1]);
      // Distances of -1 and 3 cut at -1 / -4 = 0.25 of the way from q[0]. The key clears the low
      // bit of the half-edge index, so 6 and 7 name the same edge.
      if (d1 * d2 < 0.0f) {
        keep(q[0] + (q[1] - q[0]) * (d1 / (d1 - d2)),
             wqContactKey_Make(uint32_t(e & ~1), 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE));
      }
      if (n != 2) return;
      q[0] = kept[0];
      q[1] = kept[1];
      key[0] = keptKey[0];
      key[1] = keptKey[1];
    } else if (firstPlane) {
      return;
    }
    firstPlane = false;
    e = next;
  } while (e != first);

  float r = c->rA + c->rB;
  for (int32_t i = 0; i < 2; i++) {
    // A core end 0.3 above the plane with radii adding up to 0.5 gives -0.2 and is kept; the point
    // then moves down to the capsule's surface.
    float s = wqVec_Dot3(plane, q[i]) - plane.w - r;
    if (s > 0.0f) continue;
    wqManifoldPoint_Set(&m->points[m->pointCount++], q[i] - plane * c->rB, s, key[i]);
  }
  m->normal = wqVec_Xyz(plane);
}

// Rebuilds the axis of wqPolytopeCapsule_EdgeQuery for half-edge bestIndex and places one point
// midway between the closest points of the edge and the core.
void wqPolytopeCapsule_EdgeContact(const wqPolytopeCapsuleContext* c, wqManifold* m) {
  m->pointCount = 0;
  const wqPolytope* A = c->polytope;
  uint32_t k = c->bestIndex;
  const wqHalfEdge& h = A->halfEdges[k];
  wqCapsule edge;
  wqCapsule_Set(&edge, A->vertices[h.origin], A->vertices[A->halfEdges[k + h.twin].origin], 0.0f);
  wqVector p, q;
  wqDistanceSegments(&p, &q, edge, c->capsule);
  wqVector axis = wqVec_Cross(edge.p2 - edge.p1, c->capsule.p2 - c->capsule.p1);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 < WQ_FLT_EPSILON) return;
  wqVector n = axis * (1.0f / std::sqrt(len2));
  if (wqVec_Dot3(n, edge.p1 - A->centroid) < 0.0f) n = -n;
  // Projecting on n keeps the sign that a plain distance would lose: q 0.1 behind p with radii of
  // 0.2 in all gives -0.3.
  wqManifoldPoint_Set(&m->points[0], (p + q) * 0.5f, wqVec_Dot3(n, q - p) - (c->rA + c->rB),
                      wqContactKey_Make(k, 0, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE));
  m->normal = n;
  m->pointCount = 1;
}

// One point from the closest features the distance query ended on.
static void wqPolytopeCapsule_SimplexPoint(const wqPolytopeCapsuleContext* c, wqManifold* m,
                                           const wqDistanceOutput& d, const wqVector& n) {
  const wqSimplexCache& cache = d.cache;
  int32_t count = wqSimplexCache_Count(cache);
  uint32_t a0 = cache.indexA[0];
  uint32_t indexA = a0, kindA = WQ_FEATURE_VERTEX;
  // The first simplex vertex that differs from a0 forms an edge with it. Two corners that share no
  // edge, such as opposite corners of a quad face, get the unmatched kind with index 0.
  if (count >= 2 && count < 4) {
    int32_t other = -1;
    for (int32_t k = 1; k < count && k <= 2 && other < 0; k++) {
      if (cache.indexA[k] != a0) other = cache.indexA[k];
    }
    if (other >= 0) {
      int32_t edge = wqPolytope_FindEdge(c->polytope, int32_t(a0), other);
      indexA = edge >= 0 ? uint32_t(edge) : 0;
      kindA = edge >= 0 ? WQ_FEATURE_EDGE : WQ_FEATURE_EDGE_UNMATCHED;
    }
  }
  uint32_t indexB = cache.indexB[0], kindB = WQ_FEATURE_VERTEX;
  // Both capsule ends in the simplex mean the point lies along the core, keyed as edge 0;
  // otherwise the key holds the one end's index.
  for (int32_t k = 1; k < count; k++) {
    if (cache.indexB[k] != cache.indexB[0]) {
      indexB = 0;
      kindB = WQ_FEATURE_EDGE;
    }
  }
  float r = c->rA + c->rB;
  wqManifoldPoint_Set(&m->points[0], d.pointB - n * c->rB, d.distance - r,
                      wqContactKey_Make(indexA, indexB, kindA, kindB));
  m->normal = n;
  m->pointCount = 1;
}

// The cores touch: faces, then the edges whose Gauss arc the capsule's direction crosses.
static void wqPolytopeCapsule_Axes(wqPolytopeCapsuleContext* c, wqManifold* m) {
  const wqPolytope* A = c->polytope;
  float r = c->rA + c->rB;
  const wqVector& p1 = c->capsule.p1;
  const wqVector& p2 = c->capsule.p2;
  for (int32_t i = 0; i < A->faceCount; i++) {
    const wqVector& n = A->planes[i];
    float s1 = wqVec_Dot3(n, p1), s2 = wqVec_Dot3(n, p2);
    float s = (s1 < s2 ? s1 : s2) - n.w;
    // One axis with a gap beyond the radii proves the shapes apart, and pointCount is still 0 from
    // wqPolytopeCapsule_Run.
    if (s > r) return;
    if (s > c->bestSeparation) {
      c->bestSeparation = s;
      c->bestIndex = uint32_t(i);
      c->bestKind = WQ_CAPSULE_QUERY_FACE;
    }
  }
  wqVector e = p2 - p1;
  for (int32_t k = 0; k < A->halfEdgeCount; k += 2) {
    const wqHalfEdge& h = A->halfEdges[k];
    float a = wqVec_Dot3(A->planes[h.face], e);
    float b = wqVec_Dot3(A->planes[A->halfEdges[k + h.twin].face], e);
    // The arc between the two face normals must cross the plane perpendicular to e: dot products
    // of 0.5 and -0.2 pass, 0.5 and 0.1 do not.
    if (!(a * b < 0.0f)) continue;
    float s;
    wqPolytopeCapsule_EdgeQuery(c, &s, k);
    if (s > r) return;
    // An edge has to win by a margin, so near ties stay with the face, which can give two points.
    // Against a face at -1 the bar is -0.9 plus half a slop, and an edge at -0.95 loses.
    if (s > 0.9f * c->bestSeparation + 0.5f * WQ_LINEAR_SLOP) {
      c->bestSeparation = s;
      c->bestIndex = uint32_t(k);
      c->bestKind = WQ_CAPSULE_QUERY_EDGE;
    }
  }
  if (c->bestKind == WQ_CAPSULE_QUERY_FACE) {
    wqPolytopeCapsule_FaceContact(c, m);
  } else if (c->bestKind == WQ_CAPSULE_QUERY_EDGE) {
    wqPolytopeCapsule_EdgeContact(c, m);
  }
}

// Expects bestSeparation at its lowest and bestKind at none, because wqPolytopeCapsule_Axes only
// replaces them with something better.
void wqPolytopeCapsule_Run(wqPolytopeCapsuleContext* c, wqManifold* m, wqSimplexCache* cache) {
  m->pointCount = 0;
  const wqPolytope* A = c->polytope;
  wqDistanceOutput d;
  // The core is passed as an array of two points starting at p1, so p2 must directly follow p1 in
  // wqCapsule.
  wqPolytope_CoreDistance(&d, cache, A, &c->capsule.p1, 2);
  float r = c->rA + c->rB;
  if (r < d.distance) return;

  wqVector between = d.pointB - d.pointA;
  // A simplex of four vertices encloses the overlap, so its closest points give no direction; such
  // pairs go to the axis test.
  if (wqVec_LengthSq3(between) > WQ_TAU && d.distance >= 0.5f * c->rA &&
      wqSimplexCache_Count(d.cache) != 4) {
    wqVector n = wqVec_NormalizeOr(between, wqVec_Zero());
    int32_t face = -1;
    float aligned = -WQ_FLT_MAX;
    for (int32_t i = 0; i < A->faceCount; i++) {
      float v = wqVec_Dot3(A->planes[i], n);
      if (v > aligned) {
        aligned = v;
        face = i;
      }
    }
    if (face >= 0 && aligned > WQ_FACE_ALIGNMENT) {
      c->bestIndex = uint32_t(face);
      c->bestKind = WQ_CAPSULE_QUERY_FACE;
      wqPolytopeCapsule_FaceContact(c, m);
      // The capsule can be aligned with the face and still lie beside it, where clipping leaves
      // nothing; the closest points then give the contact.
      if (m->pointCount > 0) return;
    }
    wqPolytopeCapsule_SimplexPoint(c, m, d, n);
    return;
  }
  wqPolytopeCapsule_Axes(c, m);
}

void wqCollidePolytopeCapsule(wqManifold* m, wqSimplexCache* cache, const wqPolytope* a,
                              const wqCapsule& b) {
  wqPolytopeCapsuleContext c;
  c.polytope = a;
  wqCapsule_Set(&c.capsule, b.p1, b.p2, 0.0f);
  c.rA = a->radius;
  c.rB = b.radius;
  c.bestSeparation = -WQ_FLT_MAX;
  c.bestIndex = uint32_t(-1);
  c.bestKind = WQ_CAPSULE_QUERY_NONE;
  wqPolytopeCapsule_Run(&c, m, cache);
}
