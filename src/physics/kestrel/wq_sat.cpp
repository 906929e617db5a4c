/*
 * Finds the contact between two convex polytopes by searching for the axis of greatest separation,
 * working in A's frame with B moved into it. A search first retries the axis in the cache, then
 * tests the faces of A, the faces of B and the edge pairs, and stops at the first positive
 * separation. Otherwise it builds a manifold from the best face or, when clearly better, the best
 * edge pair. The winning axis goes back into the cache, so the caller must keep one cache per pair
 * between calls. The context carries the transforms, the summed radii and the best queries through
 * these steps.
 */
#include "physics/kestrel/wq_sat.h"

#include <cstring>

#include "physics/kestrel/wq_simd.h"

// A face of B must beat the best face of A by this much relative, plus half a slop; an edge pair
// must beat the face contact the same way.
constexpr float WQ_SAT_FACE_B_RELATIVE = 0.98f;
// Overlap makes separations negative, so a factor below 1 raises the bar. Against a best face at
// -1.0, a face of B needs more than -0.98 plus half a slop, and an edge pair more than -0.9 plus
// half a slop.
constexpr float WQ_SAT_EDGE_RELATIVE = 0.9f;
// Two half-edges make an edge, so 256 half-edges give at most 128 edges, or 32 blocks of four.
constexpr int32_t WQ_SAT_MAX_EDGES = WQ_POLYTOPE_MAX_FEATURES / 2;

// Index a always refers to A and b to B. For a face query one is the face and the other the
// support vertex; for an edge query both are half-edges.
static wqSatQuery wqSatQuery_Make(float separation, uint32_t a, uint32_t b, uint32_t kind) {
  return {separation, a, b, kind};
}

// Takes B's vertex farthest against the normal and measures it from A's plane. The direction is
// rotated into B's frame for the support search and the vertex is brought back. With n.w = 1, a
// vertex at 0.9 along n and radii summing to 0.05, the separation is 0.9 - 1 - 0.05 = -0.15.
void wqSat_QueryFaceA(const wqSatContext* c, wqSatQuery* out, int32_t face) {
  const wqVector& n = c->shapeA->planes[face];
  wqVector v;
  int32_t index = wqPolytope_GetSupport(c->shapeB, &v, -wqTransformMatrix_Rotate(c->xfInv, n));
  float s = wqVec_Dot3(n, wqTransformMatrix_Apply(c->xf, v)) - n.w - c->r;
  *out = wqSatQuery_Make(s, uint32_t(face), uint32_t(index), WQ_SAT_FACE_A);
}

// The mirror of wqSat_QueryFaceA, measured in B's frame, so the two transforms swap roles.
void wqSat_QueryFaceB(const wqSatContext* c, wqSatQuery* out, int32_t face) {
  const wqVector& n = c->shapeB->planes[face];
  wqVector u;
  int32_t index = wqPolytope_GetSupport(c->shapeA, &u, -wqTransformMatrix_Rotate(c->xf, n));
  float s = wqVec_Dot3(n, wqTransformMatrix_Apply(c->xfInv, u)) - n.w - c->r;
  *out = wqSatQuery_Make(s, uint32_t(index), uint32_t(face), WQ_SAT_FACE_B);
}

// Gathers an edge's two face normals, its direction and its starting point. The twin offset is
// relative, +1 from an even half-edge and -1 from an odd one, so either half works, with the
// direction and the normals swapped together.
wqSatEdge wqSatEdge_Of(const wqPolytope* p, int32_t h) {
  const wqHalfEdge& edge = p->halfEdges[h];
  const wqHalfEdge& twin = p->halfEdges[h + edge.twin];
  const wqVector& origin = p->vertices[edge.origin];
  return {p->planes[edge.face], p->planes[twin.face], p->vertices[twin.origin] - origin, origin};
}

// Normals and direction only rotate; the point also takes the translation.
wqSatEdge wqSatEdge_Moved(const wqSatEdge& g, const wqTransformMatrix& xf) {
  return {wqTransformMatrix_Rotate(xf, g.a), wqTransformMatrix_Rotate(xf, g.b),
          wqTransformMatrix_Rotate(xf, g.e), wqTransformMatrix_Apply(xf, g.p)};
}

// An edge is an arc between its two face normals on the unit sphere, and its direction is normal
// to that arc's plane. The first two tests require each arc's ends to lie on opposite sides of the
// other's plane. The third picks the right hemisphere; it asks for a negative product because B's
// normals are passed without being negated, as the Minkowski difference would have them.
bool wqSat_ArcsCross(const wqSatEdge& h, const wqSatEdge& g) {
  float cba = wqVec_Dot3(g.a, h.e), dba = wqVec_Dot3(g.b, h.e);
  float adc = wqVec_Dot3(h.a, g.e), bdc = wqVec_Dot3(h.b, g.e);
  return cba * dba < 0.0f && adc * bdc < 0.0f && bdc * cba < 0.0f;
}

bool wqSat_IsMinkowskiFace(const wqSatContext* c, int32_t edgeA, int32_t edgeB) {
  return wqSat_ArcsCross(wqSatEdge_Of(c->shapeA, edgeA),
                         wqSatEdge_Moved(wqSatEdge_Of(c->shapeB, edgeB), c->xf));
}

// Since the axis is perpendicular to both edges, any point on each gives the same distance, and
// the origins serve.
void wqSat_QueryEdges(const wqSatContext* c, wqSatQuery* out, int32_t edgeA, int32_t edgeB) {
  wqSatEdge h = wqSatEdge_Of(c->shapeA, edgeA);
  wqSatEdge g = wqSatEdge_Moved(wqSatEdge_Of(c->shapeB, edgeB), c->xf);
  wqVector axis = wqVec_Cross(h.e, g.e);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 <= WQ_TAU) {
    // Parallel edges never win.
    *out = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(edgeA), uint32_t(edgeB), WQ_SAT_EDGES);
    return;
  }
  wqVector n = axis * (1.0f / std::sqrt(len2));
  // The normal must point out of A, or an overlap would read as a gap.
  if (wqVec_Dot3(n, h.p - c->shapeA->centroid) < 0.0f) n = -n;
  float s = wqVec_Dot3(n, g.p - h.p) - c->r;
  *out = wqSatQuery_Make(s, uint32_t(edgeA), uint32_t(edgeB), WQ_SAT_EDGES);
}

// A's edges four to a block, by component, for the Gauss-map test of one edge of B against four
// of A at once. Lanes past the last edge are zero and never pass the test.
struct alignas(16) wqSatEdgeBlock {
  // Each array is 16 bytes in a 16-byte aligned struct, so each one starts on the boundary that
  // _mm_load_ps requires.
  float ax[4], ay[4], az[4], bx[4], by[4], bz[4], ex[4], ey[4], ez[4];
};

// The lanes whose arcs cross g's, as wqSat_ArcsCross decides each (the same dot products, in the
// same order).
static int wqSat_ArcsCross4(const wqSatEdgeBlock& h, const wqSatEdge& g) {
  auto dot = [](__m128 x, __m128 y, __m128 z, const wqVector& v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), x), _mm_mul_ps(_mm_set1_ps(v.y), y)),
                      _mm_mul_ps(_mm_set1_ps(v.z), z));
  };
  __m128 ex = _mm_load_ps(h.ex), ey = _mm_load_ps(h.ey), ez = _mm_load_ps(h.ez);
  __m128 cba = dot(ex, ey, ez, g.a), dba = dot(ex, ey, ez, g.b);
  // h.a . g.e with h's components first, as the scalar dot multiplies them.
  auto dotA = [](__m128 x, __m128 y, __m128 z, const wqVector& v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(v.x)), _mm_mul_ps(y, _mm_set1_ps(v.y))),
                      _mm_mul_ps(z, _mm_set1_ps(v.z)));
  };
  __m128 adc = dotA(_mm_load_ps(h.ax), _mm_load_ps(h.ay), _mm_load_ps(h.az), g.e);
  __m128 bdc = dotA(_mm_load_ps(h.bx), _mm_load_ps(h.by), _mm_load_ps(h.bz), g.e);
  __m128 zero = _mm_setzero_ps();
  __m128 cross = _mm_and_ps(_mm_cmplt_ps(_mm_mul_ps(cba, dba), zero),
                            _mm_cmplt_ps(_mm_mul_ps(adc, bdc), zero));
  cross = _mm_and_ps(cross, _mm_cmplt_ps(_mm_mul_ps(bdc, cba), zero));
  // Bit i is set when lane i passed all three tests.
  return _mm_movemask_ps(cross);
}

// Returns false as soon as an edge pair separates the shapes, having written the cache itself;
// otherwise leaves the best pair in c->bestEdge and returns true.
bool wqSat_FindEdgeSeparation(wqSatContext* c, wqSatCache* cache) {
  const wqPolytope* A = c->shapeA;
  const wqPolytope* B = c->shapeB;
  c->bestEdge = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
  wqSatEdge edges[WQ_SAT_MAX_EDGES];
  wqSatEdgeBlock blocks[WQ_SAT_MAX_EDGES / 4];
  int32_t edgeCount = A->halfEdgeCount / 2;
  // Rounds up: 5 edges take 2 blocks, the fifth in lane 0 of the second.
  int32_t blockCount = (edgeCount + 3) / 4;
  // The arrays are uninitialised, so clearing the used blocks is what keeps the spare lanes of the
  // last one from naming edges past edgeCount.
  memset(blocks, 0, sizeof(wqSatEdgeBlock) * size_t(blockCount));
  for (int32_t k = 0; k < edgeCount; k++) {
    const wqSatEdge& h = edges[k] = wqSatEdge_Of(A, 2 * k);
    wqSatEdgeBlock& b = blocks[k / 4];
    int lane = k % 4;
    b.ax[lane] = h.a.x;
    b.ay[lane] = h.a.y;
    b.az[lane] = h.a.z;
    b.bx[lane] = h.b.x;
    b.by[lane] = h.b.y;
    b.bz[lane] = h.b.z;
    b.ex[lane] = h.e.x;
    b.ey[lane] = h.e.y;
    b.ez[lane] = h.e.z;
  }
  wqVector centroidB = wqTransformMatrix_Apply(c->xf, B->centroid);

  // Steps by two because a pair of half-edges is one edge.
  for (int32_t gi = 0; gi < B->halfEdgeCount; gi += 2) {
    wqSatEdge g = wqSatEdge_Moved(wqSatEdge_Of(B, gi), c->xf);
    for (int32_t blk = 0; blk < blockCount; blk++) {
      int lanes = wqSat_ArcsCross4(blocks[blk], g);
      while (lanes) {
        // Takes the lowest set lane and then clears it: a mask of 1010 in binary yields lane 1,
        // then lane 3. Lane 3 of block 2 is edge 11, half-edge 22.
        int lane = __builtin_ctz(unsigned(lanes));
        lanes &= lanes - 1;
        int32_t k = 4 * blk + lane;
        const wqSatEdge& h = edges[k];
        wqVector axis = wqVec_Cross(h.e, g.e);
        float len2 = wqVec_LengthSq3(axis);
        // Nearly parallel edges give a cross product too short to normalise.
        if (len2 <= WQ_TAU) continue;
        wqVector n = axis * wqFastRsqrt(len2);
        // Oriented from A to B by whichever centroid lies farther off its edge along the axis.
        float sA = wqVec_Dot3(n, h.p - A->centroid), sB = wqVec_Dot3(n, g.p - centroidB);
        // The normal should leave A, so sA is positive and sB negative when it is right. With sA =
        // -0.3 and sB = 0.5, B's is the larger and positive, so the normal flips.
        bool flip = std::fabs(sB) < std::fabs(sA) ? sA < 0.0f : sB > 0.0f;
        if (flip) n = -n;
        float s = wqVec_Dot3(n, g.p - h.p) - c->r;
        if (s > 0.0f) {
          *cache = {s, uint8_t(2 * k), uint8_t(gi), uint8_t(WQ_SAT_EDGES), 0};
          return false;
        }
        // Strict, so a tie keeps the earlier pair.
        if (s > c->bestEdge.separation) {
          c->bestEdge = wqSatQuery_Make(s, uint32_t(2 * k), uint32_t(gi), WQ_SAT_EDGES);
        }
      }
    }
  }
  return true;
}

static void wqSatCache_Set(wqSatCache* cache, const wqSatQuery& q) {
  *cache = {q.separation, uint8_t(q.indexA), uint8_t(q.indexB), uint8_t(q.kind), 0};
}

// The cached axis, while it still fits these polytopes: separating (true, no contact) or within
// a slop of its separation (the contact is rebuilt from it).
static bool wqPolytopeSat_Reuse(wqManifold* m, const wqSatCache* cache, const wqSatContext* c) {
  // The cache is read only here, so drift is measured from the stored separation and slow motion
  // cannot creep past the slop through repeated reuse.
  const wqPolytope* A = c->shapeA;
  const wqPolytope* B = c->shapeB;
  wqSatQuery q;
  switch (cache->kind) {
    case WQ_SAT_FACE_A:
      if (cache->indexA >= A->faceCount) return false;
      wqSat_QueryFaceA(c, &q, cache->indexA);
      if (q.separation > 0.0f) return true;
      if (std::fabs(q.separation - cache->separation) < WQ_LINEAR_SLOP)
        wqSat_CreateFaceAContact(c, m, q);
      break;
    case WQ_SAT_FACE_B:
      if (cache->indexB >= B->faceCount) return false;
      wqSat_QueryFaceB(c, &q, cache->indexB);
      if (q.separation > 0.0f) return true;
      if (std::fabs(q.separation - cache->separation) < WQ_LINEAR_SLOP)
        wqSat_CreateFaceBContact(c, m, q);
      break;
    case WQ_SAT_EDGES:
      // A cache kept across other shapes could name half-edges these polytopes do not have.
      if (cache->indexA >= A->halfEdgeCount || cache->indexB >= B->halfEdgeCount) return false;
      // Edges whose arcs no longer cross do not support each other along this axis, so even a
      // positive value would not prove a gap.
      if (!wqSat_IsMinkowskiFace(c, cache->indexA, cache->indexB)) return false;
      wqSat_QueryEdges(c, &q, cache->indexA, cache->indexB);
      if (q.separation > 0.0f) return true;
      if (std::fabs(q.separation - cache->separation) < WQ_LINEAR_SLOP) {
        wqSat_CreateEdgeContact(c, m, q, true);
      }
      break;
    default:
      return false;
  }
  // A drift beyond the slop, or an axis that yielded no points, leaves the count at zero and sends
  // the caller to the full search.
  return m->pointCount > 0;
}

// Returns with no points when a separating axis is found, leaving that axis in the cache to be
// tried first next time.
void wqPolytopeSat_Run(wqManifold* m, wqSatCache* cache, wqSatContext* c) {
  m->pointCount = 0;
  if (wqPolytopeSat_Reuse(m, cache, c)) return;
  m->pointCount = 0;

  wqSatQuery best = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
  for (int32_t i = 0; i < c->shapeA->faceCount; i++) {
    wqSatQuery q;
    wqSat_QueryFaceA(c, &q, i);
    if (q.separation > 0.0f) return wqSatCache_Set(cache, q);
    if (q.separation > best.separation) best = q;
  }
  for (int32_t j = 0; j < c->shapeB->faceCount; j++) {
    wqSatQuery q;
    wqSat_QueryFaceB(c, &q, j);
    if (q.separation > 0.0f) return wqSatCache_Set(cache, q);
    // The margin favours A's faces, so the reference face does not flicker between shapes when two
    // are almost equal. Once a face of B leads, later faces of B must beat it by the same margin.
    if (q.separation > WQ_SAT_FACE_B_RELATIVE * best.separation + 0.5f * WQ_LINEAR_SLOP) best = q;
  }
  c->bestFace = best;
  // The cache already holds the separating edge pair here.
  if (!wqSat_FindEdgeSeparation(c, cache)) return;

  if (best.kind == WQ_SAT_FACE_A) {
    wqSat_CreateFaceAContact(c, m, best);
  } else if (best.kind == WQ_SAT_FACE_B) {
    wqSat_CreateFaceBContact(c, m, best);
  }
  // Stays 0 when clipping left no points. Edge separations are at most 0 by now, so the second
  // test below then fails and only the first, against the face's own separation, can choose the
  // edge.
  float deepest = 0.0f;
  for (int32_t i = 0; i < m->pointCount; i++) {
    if (m->points[i].separation < deepest) deepest = m->points[i].separation;
  }
  const wqSatQuery& edge = c->bestEdge;
  float bar = 0.5f * WQ_LINEAR_SLOP;
  if (edge.kind == WQ_SAT_EDGES &&
      ((m->pointCount < 2 && WQ_SAT_EDGE_RELATIVE * best.separation + bar < edge.separation) ||
       WQ_SAT_EDGE_RELATIVE * deepest + bar < edge.separation)) {
    // Drops the face points so that the edge contact replaces them.
    m->pointCount = 0;
    wqSat_CreateEdgeContact(c, m, edge, false);
    wqSatCache_Set(cache, edge);
    return;
  }
  wqSatCache_Set(cache, best);
}

// The transform takes B's space into A's. The queries start with kind WQ_SAT_NONE, so they are not
// mistaken for a result.
static void wqSatContext_Set(wqSatContext* c, const wqPolytope* a, const wqPolytope* b, const wqTransform& xf) {
  c->xf = wqTransformMatrix_From(xf);
  wqTransform_Inverse(&c->xfInv, c->xf);
  c->shapeA = a;
  c->shapeB = b;
  c->r = a->radius + b->radius;
  c->bestFace = c->bestEdge = wqSatQuery_Make(-WQ_FLT_MAX, uint32_t(-1), uint32_t(-1), WQ_SAT_NONE);
}

void wqCollidePolytopes(wqManifold* manifold, wqSatCache* cache, const wqPolytope* a,
                        const wqPolytope* b, const wqTransform& xf) {
  wqSatContext c;
  wqSatContext_Set(&c, a, b, xf);
  wqPolytopeSat_Run(manifold, cache, &c);
}

// Tries to refresh the old manifold before paying for a search. The counter grows with each
// refresh and returns to zero whenever wqPolytopeSat_Run is used, even if that only reused the
// cached axis.
void wqCollidePolytopesAfter(wqManifold* manifold, wqSatCache* cache, const wqManifold* old,
                             const wqPolytope* a, const wqPolytope* b, const wqTransform& xf) {
  wqSatContext c;
  wqSatContext_Set(&c, a, b, xf);
  if (wqClip_RefreshFaceContact(&c, manifold, old, cache)) {
    cache->refreshes++;
    return;
  }
  wqPolytopeSat_Run(manifold, cache, &c);
  cache->refreshes = 0;
}
