/*
 * Builds the contact manifold between one mesh triangle and a convex polytope by a separating-axis
 * test in the triangle's frame. The entry point fills a context with both transforms, the
 * triangle's limit planes and the combined skin, and the queries and contact routines read from
 * it. The run first retries the axis held in the cache, then searches the triangle's planes, the
 * polytope's faces and the edge pairs, in that order. A positive separation ends the search;
 * otherwise the winning axis picks the clipping or edge routine that writes the points.
 */
#include <cmath>
#include <utility>

#include "physics/kestrel/wq_collide_triangle.h"

// The limits planes are the triangle's faces: 0 the front, 1 to 3 the planes of AB, BC, CA.
constexpr int32_t WQ_TRIANGLE_SAT_PLANES = 4;

static const wqVector& wqTriangleSat_Plane(const wqTriangleSatContext* c, int32_t k) {
  return k == 0 ? c->limits.face : c->limits.edgePlanes[k - 1];
}

static wqSatQuery wqSatQuery_Make(float separation, uint32_t a, uint32_t b, uint32_t kind) {
  return {separation, a, b, kind};
}

// The indices are narrowed to bytes, so a feature must be numbered below 256 for the cache to name
// it again; an index of -1 is stored as 255.
static void wqSatCache_Set(wqSatCache* cache, const wqSatQuery& q) {
  *cache = {q.separation, uint8_t(q.indexA), uint8_t(q.indexB), uint8_t(q.kind), 0};
}

// Triangle edge i (V_i to V_(i+1)) with the front normal on its left and the edge's limit plane
// on its right.
static wqSatEdge wqTriangleSat_Edge(const wqTriangleSatContext* c, int32_t i) {
  const wqVector* v = c->limits.vertices;
  return {c->limits.face, c->limits.edgePlanes[i], v[(i + 1) % 3] - v[i], v[i]};
}

void wqTrianglePolytope_QueryFaceA(const wqTriangleSatContext* c, wqSatQuery* out, int32_t k) {
  const wqVector& n = wqTriangleSat_Plane(c, k);
  wqVector v;
  int32_t index = wqPolytope_GetSupport(c->shapeB, &v, -wqTransformMatrix_Rotate(c->xfInv, n));
  float s = wqVec_Dot3(n, wqTransformMatrix_Apply(c->xf, v)) - n.w - c->r;
  *out = wqSatQuery_Make(s, uint32_t(k), uint32_t(index), WQ_SAT_FACE_A);
}

void wqTrianglePolytope_QueryFaceB(const wqTriangleSatContext* c, wqSatQuery* out, int32_t j) {
  const wqVector& n = c->shapeB->planes[j];
  wqVector u;
  int32_t index =
      wqTriangle_GetSupport(c->limits.vertices, &u, -wqTransformMatrix_Rotate(c->xf, n));
  float s = wqVec_Dot3(n, wqTransformMatrix_Apply(c->xfInv, u)) - n.w - c->r;
  *out = wqSatQuery_Make(s, uint32_t(index), uint32_t(j), WQ_SAT_FACE_B);
}

bool wqTrianglePolytope_IsMinkowskiFace(const wqTriangleSatContext* c, int32_t i, int32_t g) {
  return wqSat_ArcsCross(wqTriangleSat_Edge(c, i),
                         wqSatEdge_Moved(wqSatEdge_Of(c->shapeB, g), c->xf));
}

void wqTrianglePolytope_QueryEdges(const wqTriangleSatContext* c, wqSatQuery* out, int32_t i,
                                   int32_t g) {
  wqSatEdge h = wqTriangleSat_Edge(c, i);
  wqSatEdge e = wqSatEdge_Moved(wqSatEdge_Of(c->shapeB, g), c->xf);
  wqVector axis = wqVec_Cross(h.e, e.e);
  float len2 = wqVec_LengthSq3(axis);
  // Nearly parallel edges have no usable cross product. The lowest float cannot read as a gap, and
  // in the run it lies too far from the cached separation to be reused, so the full search
  // follows.
  if (len2 <= WQ_TAU) {
    *out = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(i), uint32_t(g), WQ_SAT_EDGES);
    return;
  }
  wqVector n = axis * (1.0f / std::sqrt(len2));
  if (wqVec_Dot3(n, h.p - c->limits.centroid) < 0.0f) n = -n;
  *out = wqSatQuery_Make(wqVec_Dot3(n, e.p - h.p) - c->r, uint32_t(i), uint32_t(g), WQ_SAT_EDGES);
}

bool wqTrianglePolytope_FindEdgeSeparation(wqTriangleSatContext* c, wqSatCache* cache) {
  const wqPolytope* B = c->shapeB;
  c->bestEdge = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
  wqSatEdge edges[3] = {wqTriangleSat_Edge(c, 0), wqTriangleSat_Edge(c, 1), wqTriangleSat_Edge(c, 2)};
  wqVector centroidB = wqTransformMatrix_Apply(c->xf, B->centroid);
  // Half-edges lie in twin pairs, so a step of two visits each polytope edge once.
  for (int32_t gi = 0; gi < B->halfEdgeCount; gi += 2) {
    wqSatEdge g = wqSatEdge_Moved(wqSatEdge_Of(B, gi), c->xf);
    for (int32_t i = 0; i < 3; i++) {
      const wqSatEdge& h = edges[i];
      if (!wqSat_ArcsCross(h, g)) continue;
      wqVector axis = wqVec_Cross(h.e, g.e);
      float len2 = wqVec_LengthSq3(axis);
      if (len2 <= WQ_TAU) continue;
      wqVector n = axis * wqFastRsqrt(len2);
      // From the triangle to B by whichever centroid lies farther off its edge along the axis.
      float sA = wqVec_Dot3(n, h.p - c->limits.centroid), sB = wqVec_Dot3(n, g.p - centroidB);
      // With sA = 0.1 and sB = -0.5 the second is larger in size and decides: B's centroid lies
      // 0.5 further along n than its edge, so n already points to B and is kept.
      bool flip = std::fabs(sB) < std::fabs(sA) ? sA < 0.0f : sB > 0.0f;
      if (flip) n = -n;
      float s = wqVec_Dot3(n, g.p - h.p) - c->r;
      if (s > 0.0f) {
        *cache = {s, uint8_t(i), uint8_t(gi), uint8_t(WQ_SAT_EDGES), 0};
        return false;
      }
      if (s > c->bestEdge.separation) {
        c->bestEdge = wqSatQuery_Make(s, uint32_t(i), uint32_t(gi), WQ_SAT_EDGES);
      }
    }
  }
  return true;
}

bool wqTrianglePolytope_FaceAContact(const wqTriangleSatContext* c, wqManifold* m,
                                     const wqSatQuery& q) {
  m->pointCount = 0;
  // A neighbour's plane is the axis of least penetration: the neighbour makes the contact.
  if (q.indexA != 0) return false;
  const wqPolytope* B = c->shapeB;
  const wqVector& face = c->limits.face;
  int32_t incident =
      wqPolytope_GetSupportFace(B, -wqTransformMatrix_Rotate(c->xfInv, face), int32_t(q.indexB));
  if (incident < 0) return true;
  wqClipVertex buffers[2][WQ_CLIP_BUFFER];
  wqClipVertex* poly = buffers[0];
  wqClipVertex* spare = buffers[1];
  int32_t count = 0;
  int32_t first = B->faceFirstEdges[incident], h = first;
  do {
    uint8_t origin = B->halfEdges[h].origin;
    poly[count].position = wqTransformMatrix_Apply(c->xf, B->vertices[origin]);
    poly[count].edgeKey = uint32_t(h & ~1);
    poly[count].key = wqContactKey_Make(0, origin, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX);
    count++;
    h = B->halfEdges[h].next;
  } while (h != first && count < WQ_CLIP_INCIDENT_MAX);

  // Side planes of the edges C->A, A->B, B->C, keyed 0, 1, 2.
  const wqVector* v = c->limits.vertices;
  // Cuts B's face down to the prism over the triangle, with each side pushed outwards by r. For A
  // = (0,0,0), B = (1,0,0) and a front normal along +z, the edge A->B gives the side normal
  // (0,-1,0), which points out of the triangle.
  for (int32_t k = 0; k < 3 && count > 0; k++) {
    const wqVector& from = v[(k + 2) % 3];
    wqVector side = wqVec_NormalizeOr(wqVec_Cross(v[k] - from, face), wqVec_Zero());
    count = wqClipPolygon(spare, poly, count, side, wqVec_Dot3(side, from) + c->r, uint8_t(k));
    std::swap(poly, spare);
  }
  wqClip_CollectPoints(m, poly, count, face, c->r);
  return true;
}

bool wqTrianglePolytope_FaceBContact(const wqTriangleSatContext* c, wqManifold* m,
                                     const wqSatQuery& q) {
  m->pointCount = 0;
  const wqPolytope* B = c->shapeB;
  int32_t j = int32_t(q.indexB);
  // B's face normal points out of B towards the triangle, so it is negated to judge it as a normal
  // from the triangle to B. A refused normal ends the routine before any clipping.
  if (!wqTriangle_IsNormalAllowed(&c->limits, -wqTransformMatrix_Rotate(c->xf, B->planes[j]))) {
    return false;
  }
  wqClipVertex buffers[2][WQ_CLIP_BUFFER];
  wqClipVertex* poly = buffers[0];
  wqClipVertex* spare = buffers[1];
  for (int32_t k = 0; k < 3; k++) {
    poly[k].position = wqTransformMatrix_Apply(c->xfInv, c->limits.vertices[k]);
    poly[k].edgeKey = uint32_t(k);
    poly[k].key = wqContactKey_Make(uint32_t(j), uint32_t(k), WQ_FEATURE_FACE, WQ_FEATURE_VERTEX);
  }
  int32_t count = wqClip_AgainstFace(&poly, &spare, 3, B, j, c->r);
  wqClip_CollectPoints(m, poly, count, B->planes[j], c->r);
  m->normal = -wqTransformMatrix_Rotate(c->xf, m->normal);
  for (int32_t i = 0; i < m->pointCount; i++) {
    m->points[i].position = wqTransformMatrix_Apply(c->xf, m->points[i].position);
    // The keys were made with B's feature first; the swap puts the triangle's first, as in the
    // other two routines.
    m->points[i].key = wqContactKey_Swap(m->points[i].key);
  }
  return true;
}

bool wqTrianglePolytope_EdgeContact(const wqTriangleSatContext* c, wqManifold* m,
                                    const wqSatQuery& q, bool cached) {
  m->pointCount = 0;
  const wqPolytope* B = c->shapeB;
  int32_t i = int32_t(q.indexA), g = int32_t(q.indexB);
  const wqVector* v = c->limits.vertices;
  const wqHalfEdge& h = B->halfEdges[g];
  wqCapsule edgeA, edgeB;
  wqCapsule_Set(&edgeA, v[i], v[(i + 1) % 3], 0.0f);
  // The twin field is an offset from the half-edge itself, not an index, hence g + h.twin.
  wqCapsule_Set(&edgeB, wqTransformMatrix_Apply(c->xf, B->vertices[h.origin]),
                wqTransformMatrix_Apply(c->xf, B->vertices[B->halfEdges[g + h.twin].origin]), 0.0f);
  wqVector axis = wqVec_Cross(edgeA.p2 - edgeA.p1, edgeB.p2 - edgeB.p1);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 <= WQ_TAU) return false;
  wqVector n = axis * (1.0f / std::sqrt(len2));
  if (wqVec_Dot3(n, v[i] - c->limits.centroid) < 0.0f) n = -n;
  if (!wqTriangle_IsNormalAllowed(&c->limits, n)) return false;
  wqVector p, pq;
  // The size of r + separation is the distance between the edges' lines, and delta is the distance
  // between the segments; they agree while the closest points lie inside both edges. For a line
  // distance of 0.01, a delta above 0.02 returns true without points, which sends the run on to
  // the full search.
  float delta = wqDistanceSegments(&p, &pq, edgeA, edgeB);
  // A cached pair whose closest points have wandered off the edges' lines no longer touches.
  if (cached && std::fabs(c->r + q.separation) < 0.5f * delta) return true;
  wqManifoldPoint& point = m->points[0];
  point.position = wqVec_Xyz(p + pq) * 0.5f;
  point.separation = wqVec_Dot3(n, pq - p) - c->r;
  point.normalImpulse = 0.0f;
  point.key = wqContactKey_Make(uint32_t(i), uint32_t(g), WQ_FEATURE_EDGE, WQ_FEATURE_EDGE);
  point.isNew = 1;
  m->normal = n;
  m->pointCount = 1;
  return true;
}

// The contact routine of a query's kind.
static bool wqTrianglePolytope_Contact(const wqTriangleSatContext* c, wqManifold* m,
                                       const wqSatQuery& q, bool cached) {
  switch (q.kind) {
    case WQ_SAT_FACE_A: return wqTrianglePolytope_FaceAContact(c, m, q);
    case WQ_SAT_FACE_B: return wqTrianglePolytope_FaceBContact(c, m, q);
    case WQ_SAT_EDGES: return wqTrianglePolytope_EdgeContact(c, m, q, cached);
    default: return true;
  }
}

// The cached axis, when it still names features of these shapes.
static bool wqTrianglePolytope_CachedQuery(const wqTriangleSatContext* c, const wqSatCache* cache,
                                           wqSatQuery* q) {
  const wqPolytope* B = c->shapeB;
  // Cached indices are checked against the present feature counts before use. An edge pair must
  // also still pass the arc test, since a turn of B can end that; a false answer leads to the full
  // search.
  switch (cache->kind) {
    case WQ_SAT_FACE_A:
      if (cache->indexA >= WQ_TRIANGLE_SAT_PLANES) return false;
      wqTrianglePolytope_QueryFaceA(c, q, cache->indexA);
      return true;
    case WQ_SAT_FACE_B:
      if (cache->indexB >= B->faceCount) return false;
      wqTrianglePolytope_QueryFaceB(c, q, cache->indexB);
      return true;
    case WQ_SAT_EDGES:
      if (cache->indexA >= 3 || cache->indexB >= B->halfEdgeCount) return false;
      if (!wqTrianglePolytope_IsMinkowskiFace(c, cache->indexA, cache->indexB)) return false;
      wqTrianglePolytope_QueryEdges(c, q, cache->indexA, cache->indexB);
      return true;
    default:
      return false;
  }
}

void wqTrianglePolytope_Run(wqManifold* m, wqSatCache* cache, wqTriangleSatContext* c) {
  m->pointCount = 0;
  const wqVector* v = c->limits.vertices;
  wqVector centroid;
  c->shapeB->GetCentroid(&centroid);
  centroid = wqTransformMatrix_Apply(c->xf, centroid);
  if (wqVec_Dot3(centroid - v[0], wqVec_Cross(v[1] - v[0], v[2] - v[1])) < 0.0f) return;

  wqSatQuery q;
  if (wqTrianglePolytope_CachedQuery(c, cache, &q)) {
    if (q.separation > 0.0f) return;
    // The cached separation is not refreshed on this path, so drift is measured from the last full
    // search and slow creep adds up until it reaches the slop. A routine that returns false also
    // ends the run, because this triangle is then to make no contact.
    if (std::fabs(q.separation - cache->separation) < WQ_LINEAR_SLOP) {
      if (!wqTrianglePolytope_Contact(c, m, q, true) || m->pointCount > 0) return;
    }
  }
  m->pointCount = 0;

  float half = 0.5f * WQ_LINEAR_SLOP;
  wqSatQuery best = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
  for (int32_t k = 0; k < WQ_TRIANGLE_SAT_PLANES; k++) {
    wqTrianglePolytope_QueryFaceA(c, &q, k);
    if (q.separation > 0.0f) return wqSatCache_Set(cache, q);
    // A later axis must win by half a slop, which favours the front face and keeps near-equal axes
    // from taking turns. With a slop of 0.005, -0.009 does not replace -0.010, but -0.007 does.
    if (q.separation > best.separation + half) best = q;
  }
  for (int32_t j = 0; j < c->shapeB->faceCount; j++) {
    wqTrianglePolytope_QueryFaceB(c, &q, j);
    if (q.separation > 0.0f) return wqSatCache_Set(cache, q);
    if (q.separation > best.separation + half) best = q;
  }
  c->bestFace = best;
  if (!wqTrianglePolytope_FindEdgeSeparation(c, cache)) return;
  const wqSatQuery& edge = c->bestEdge;
  // An edge pair gives a single point where a clipped face can give several, so it must beat the
  // best face by a full slop. Once chosen its answer stands, even if it makes no point.
  if (edge.kind == WQ_SAT_EDGES && best.separation + WQ_LINEAR_SLOP < edge.separation) {
    wqTrianglePolytope_EdgeContact(c, m, edge, false);
    return wqSatCache_Set(cache, edge);
  }
  // The axis is cached even when its contact is refused, so the next call can refuse it again
  // after one query.
  wqTrianglePolytope_Contact(c, m, best, false);
  wqSatCache_Set(cache, best);
}

void wqCollideTrianglePolytope(wqManifold* m, wqSatCache* cache, const wqTriangle* t,
                               const wqPolytope* polytope, const wqTransform& xf) {
  wqTriangleSatContext c;
  c.xf = wqTransformMatrix_From(xf);
  wqTransform_Inverse(&c.xfInv, c.xf);
  wqTriangle_ComputeContactLimits(&c.limits, t);
  c.shapeB = polytope;
  c.r = polytope->radius + WQ_TRIANGLE_SKIN;
  c.triangleIndex = t->triangleIndex;
  c.bestFace = c.bestEdge = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
  wqTrianglePolytope_Run(m, cache, &c);
  wqManifold_TagTriangle(m, t->triangleIndex);
}
