#include <utility>

#include "physics/kestrel/wq_sat.h"

// A later candidate must beat the kept one by more than 1 %; spreads below this (a squared
// length, or twice an area) count as one point.
constexpr float WQ_REDUCE_RELATIVE = 0.99f;
constexpr float WQ_REDUCE_MIN_SPREAD = 0.0387500748f;

int32_t wqClipPolygon(wqClipVertex* out, const wqClipVertex* in, int32_t count, const wqVector& n,
                      float offset, uint8_t clipKey) {
  int32_t m = 0;
  auto emit = [&](const wqClipVertex& v) {
    if (m < WQ_CLIP_BUFFER) out[m++] = v;
  };
  // The point where the edge from p (distance dp) to q (dq) crosses the plane, keyed by the
  // clipping edge and the incident edge it was cut from.
  auto cut = [&](const wqClipVertex& p, const wqClipVertex& q, float dp, float dq) {
    wqClipVertex v;
    v.position = p.position + (q.position - p.position) * (dp / (dp - dq));
    v.edgeKey = p.edgeKey;
    v.key = wqContactKey_Make(clipKey, p.edgeKey & 0xFF, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE);
    emit(v);
  };
  if (count < 1) return 0;
  if (count == 1) {
    if (wqVec_Dot3(n, in[0].position) - offset <= 0.0f) emit(in[0]);
    return m;
  }
  if (count == 2) {
    float d1 = wqVec_Dot3(n, in[0].position) - offset;
    float d2 = wqVec_Dot3(n, in[1].position) - offset;
    if (d1 <= 0.0f) emit(in[0]);
    if (d2 <= 0.0f) emit(in[1]);
    if (d1 * d2 < 0.0f) cut(in[0], in[1], d1, d2);
    return m;
  }
  const wqClipVertex* prev = &in[count - 1];
  float dPrev = wqVec_Dot3(n, prev->position) - offset;
  for (int32_t i = 0; i < count; i++) {
    const wqClipVertex* cur = &in[i];
    float dCur = wqVec_Dot3(n, cur->position) - offset;
    if (dPrev <= 0.0f) emit(*prev);
    if (dPrev * dCur < 0.0f) cut(*prev, *cur, dPrev, dCur);
    prev = cur;
    dPrev = dCur;
  }
  return m;
}

void wqReduceContacts(wqManifold* manifold, const wqManifoldPoint* c, int32_t count) {
  const wqVector& n = manifold->normal;
  wqManifoldPoint* out = manifold->points;

  float best = WQ_FLT_MAX;
  int32_t i1 = 0;
  for (int32_t i = 0; i < count; i++) {
    if (best > WQ_REDUCE_RELATIVE * c[i].separation) {
      best = c[i].separation;
      i1 = i;
    }
  }
  out[0] = c[i1];
  const wqVector a = c[i1].position;

  best = -WQ_FLT_MAX;
  int32_t i2 = 0;
  for (int32_t i = 0; i < count; i++) {
    float q = wqVec_LengthSq3(c[i].position - a);
    if (WQ_REDUCE_RELATIVE * q > best) {
      best = q;
      i2 = i;
    }
  }
  manifold->pointCount = 1;
  if (best < WQ_REDUCE_MIN_SPREAD) return;
  out[1] = c[i2];
  const wqVector b = c[i2].position;

  best = -WQ_FLT_MAX;
  int32_t i3 = 0;
  wqVector ab = b - a;
  for (int32_t i = 0; i < count; i++) {
    float q = std::fabs(wqVec_Dot3(wqVec_Cross(ab, c[i].position - a), n));
    if (WQ_REDUCE_RELATIVE * q > best) {
      best = q;
      i3 = i;
    }
  }
  manifold->pointCount = 2;
  if (best < WQ_REDUCE_MIN_SPREAD) return;
  out[2] = c[i3];
  const wqVector cc = c[i3].position;
  manifold->pointCount = 3;

  // The candidate farthest outside the triangle: the least of its three edge functions, each
  // over the triangle's own (signed) area.
  float t = wqVec_Dot3(wqVec_Cross(ab, cc - a), n);
  float inv = 1.0f / t;
  best = WQ_FLT_MAX;
  int32_t i4 = 0;
  for (int32_t i = 0; i < count; i++) {
    const wqVector& p = c[i].position;
    float v1 = wqVec_Dot3(wqVec_Cross(cc - b, p - b), n) * inv;
    float v2 = wqVec_Dot3(wqVec_Cross(a - cc, p - cc), n) * inv;
    float v3 = wqVec_Dot3(wqVec_Cross(ab, p - a), n) * inv;
    float v = v1 < v2 ? v1 : v2;
    if (v3 < v) v = v3;
    if (best > WQ_REDUCE_RELATIVE * v) {
      best = v;
      i4 = i;
    }
  }
  if (best > 0.0f || std::fabs(t * best) < WQ_REDUCE_MIN_SPREAD) return;
  out[3] = c[i4];
  manifold->pointCount = 4;
}

int32_t wqClip_AgainstFace(wqClipVertex** poly, wqClipVertex** spare, int32_t count,
                           const wqPolytope* ref, int32_t face, float r) {
  int32_t e = ref->faceFirstEdges[face], start = e;
  do {
    int32_t next = ref->halfEdges[e].next;
    wqVector side = ref->sidePlanes ? ref->sidePlanes[e] : wqPolytope_SidePlane(ref, face, e);
    count = wqClipPolygon(*spare, *poly, count, side, side.w + r, uint8_t(e & ~1));
    std::swap(*poly, *spare);
    e = next;
  } while (e != start && count > 0);
  return count;
}

void wqClip_CollectPoints(wqManifold* manifold, const wqClipVertex* poly, int32_t count,
                          const wqVector& plane, float r) {
  wqManifoldPoint candidates[WQ_CLIP_CANDIDATES];
  int32_t found = 0;
  for (int32_t i = 0; i < count && found < WQ_CLIP_CANDIDATES; i++) {
    float d = wqVec_Dot3(plane, poly[i].position) - plane.w;
    if (d > r) continue;
    wqManifoldPoint& p = candidates[found++];
    p.position = wqVec_Xyz(poly[i].position - plane * d);
    p.separation = d - r;
    p.normalImpulse = 0.0f;
    p.key = poly[i].key;
    p.isNew = 1;
  }
  manifold->normal = wqVec_Xyz(plane);
  if (found <= WQ_MANIFOLD_POINTS) {
    for (int32_t i = 0; i < found; i++) manifold->points[i] = candidates[i];
    manifold->pointCount = found;
    return;
  }
  wqReduceContacts(manifold, candidates, found);
}

void wqClipFaceContact(const wqSatContext* context, wqManifold* manifold, int32_t referenceFace,
                       const wqPolytope* ref, int32_t incidentFace, const wqPolytope* inc,
                       const wqTransformMatrix& xf) {
  wqClipVertex buffers[2][WQ_CLIP_BUFFER];
  wqClipVertex* poly = buffers[0];
  wqClipVertex* spare = buffers[1];
  int32_t count = 0;
  int32_t first = inc->faceFirstEdges[incidentFace], h = first;
  do {
    uint8_t origin = inc->halfEdges[h].origin;
    poly[count].position = wqTransformMatrix_Apply(xf, inc->vertices[origin]);
    poly[count].edgeKey = uint32_t(h & ~1);
    poly[count].key =
        wqContactKey_Make(uint32_t(referenceFace), origin, WQ_FEATURE_FACE, WQ_FEATURE_VERTEX);
    count++;
    h = inc->halfEdges[h].next;
  } while (h != first && count < WQ_CLIP_INCIDENT_MAX);

  count = wqClip_AgainstFace(&poly, &spare, count, ref, referenceFace, context->r);
  wqClip_CollectPoints(manifold, poly, count, ref->planes[referenceFace], context->r);
}

void wqSat_CreateFaceAContact(const wqSatContext* c, wqManifold* m, const wqSatQuery& q) {
  m->pointCount = 0;
  const wqVector& n = c->shapeA->planes[q.indexA];
  int32_t incident = wqPolytope_GetSupportFace(c->shapeB, -wqTransformMatrix_Rotate(c->xfInv, n),
                                               int32_t(q.indexB));
  if (incident < 0) return;
  wqClipFaceContact(c, m, int32_t(q.indexA), c->shapeA, incident, c->shapeB, c->xf);
}

uint64_t wqContactKey_Swap(uint64_t key) {
  uint32_t k = uint32_t(key);
  return ((k & 0x00FF00FFu) << 8) | ((k >> 8) & 0x00FF00FFu);
}

void wqSat_CreateFaceBContact(const wqSatContext* c, wqManifold* m, const wqSatQuery& q) {
  m->pointCount = 0;
  const wqVector& n = c->shapeB->planes[q.indexB];
  int32_t incident =
      wqPolytope_GetSupportFace(c->shapeA, -wqTransformMatrix_Rotate(c->xf, n), int32_t(q.indexA));
  if (incident < 0) return;
  wqClipFaceContact(c, m, int32_t(q.indexB), c->shapeB, incident, c->shapeA, c->xfInv);
  m->normal = -wqTransformMatrix_Rotate(c->xf, m->normal);
  for (int32_t i = 0; i < m->pointCount; i++) {
    m->points[i].position = wqTransformMatrix_Apply(c->xf, m->points[i].position);
    m->points[i].key = wqContactKey_Swap(m->points[i].key);
  }
}

void wqSat_CreateEdgeContact(const wqSatContext* c, wqManifold* m, const wqSatQuery& q,
                             bool cached) {
  m->pointCount = 0;
  const wqPolytope* A = c->shapeA;
  const wqPolytope* B = c->shapeB;
  const wqHalfEdge& h = A->halfEdges[q.indexA];
  const wqHalfEdge& g = B->halfEdges[q.indexB];
  wqCapsule edgeA, edgeB;
  wqCapsule_Set(&edgeA, A->vertices[h.origin], A->vertices[A->halfEdges[q.indexA + h.twin].origin],
                0.0f);
  wqCapsule_Set(&edgeB, wqTransformMatrix_Apply(c->xf, B->vertices[g.origin]),
                wqTransformMatrix_Apply(c->xf, B->vertices[B->halfEdges[q.indexB + g.twin].origin]),
                0.0f);
  wqVector p, pq;
  float delta = wqDistanceSegments(&p, &pq, edgeA, edgeB);
  // A cached pair whose closest points have wandered off the edges' lines no longer touches there.
  if (cached && std::fabs(c->r + q.separation) < 0.5f * delta) return;
  wqVector axis = wqVec_Cross(edgeA.p2 - edgeA.p1, edgeB.p2 - edgeB.p1);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 <= WQ_TAU) return;
  wqVector n = axis * (1.0f / std::sqrt(len2));
  if (wqVec_Dot3(n, edgeA.p1 - A->centroid) < 0.0f) n = -n;
  wqManifoldPoint& point = m->points[0];
  point.position = wqVec_Xyz(p + pq) * 0.5f;
  point.separation = wqVec_Dot3(n, pq - p) - c->r;
  point.normalImpulse = 0.0f;
  point.key = wqContactKey_Make(q.indexA, q.indexB, WQ_FEATURE_EDGE, WQ_FEATURE_EDGE);
  point.isNew = 1;
  m->normal = n;
  m->pointCount = 1;
}

// A point that moved along the normal by more than this since the last step is clipped again:
// the pair is not at rest.
constexpr float WQ_CLIP_REFRESH_DRIFT = 0.25f * WQ_LINEAR_SLOP;
// How far a cut point may stand outside the side planes it was not cut by (rounding).
constexpr float WQ_CLIP_REFRESH_SLACK = 1e-4f;

namespace {
struct wqClipSide {
  wqVector n;
  float offset;  // pushed out by the skins
  int32_t edge;  // the even half-edge of the pair
};
}  // namespace

// Below this the planes meet too flat for a corner to be trusted (a sine, or the cosine between
// the reference normal and the incident face's).
constexpr float WQ_FACE_CORNER_FACING = 0.1f;

// Inside every side plane (up to rounding for the planes the point was cut on).
static bool wqClip_InsideSides(const wqVector& p, const wqClipSide* sides, int32_t sideCount, int32_t on,
                               int32_t alsoOn) {
  float slack = on >= 0 ? WQ_CLIP_REFRESH_SLACK : 0.0f;
  for (int32_t s = 0; s < sideCount; s++) {
    if (s == on || s == alsoOn) continue;
    if (wqVec_Dot3(sides[s].n, p) - sides[s].offset > slack) return false;
  }
  return true;
}

// The incident point a key names, in the reference frame, and the side planes it lies on (-1
// for none): an incident vertex; the cut of an incident edge by side plane *cutBy; or, where the
// clip cut the edge by side plane *corner first and then the new edge along that plane by
// *cutBy, the incident face's point under the corner of the two planes. False when the key
// names no such feature or the point has left the reference face's side planes.
static bool wqClip_KeyPoint(uint32_t key, int32_t face, const wqVector& plane, const wqPolytope* inc,
                            const wqTransformMatrix& xf, const wqClipSide* sides, int32_t sideCount, wqVector* p,
                            int32_t* cutBy, int32_t* corner) {
  uint32_t a = key & 0xFF, b = (key >> 8) & 0xFF, kindA = (key >> 16) & 0xFF, kindB = key >> 24;
  *cutBy = *corner = -1;
  if (kindA == WQ_FEATURE_FACE && kindB == WQ_FEATURE_VERTEX) {
    if (a != uint32_t(face) || b >= uint32_t(inc->vertexCount)) return false;
    *p = wqTransformMatrix_Apply(xf, inc->vertices[b]);
    return wqClip_InsideSides(*p, sides, sideCount, -1, -1);
  }
  if (kindA != WQ_FEATURE_EDGE || kindB != WQ_FEATURE_EDGE || b >= uint32_t(inc->halfEdgeCount)) return false;
  for (int32_t s = 0; s < sideCount; s++) {
    if (sides[s].edge == int32_t(a)) *cutBy = s;
  }
  const wqHalfEdge& g = inc->halfEdges[b];
  int32_t twin = int32_t(b) + g.twin;
  if (*cutBy < 0 || twin < 0 || twin >= inc->halfEdgeCount) return false;
  wqVector u = wqTransformMatrix_Apply(xf, inc->vertices[g.origin]);
  wqVector v = wqTransformMatrix_Apply(xf, inc->vertices[inc->halfEdges[twin].origin]);
  auto crossing = [&](const wqClipSide& s, float* t) {
    float du = wqVec_Dot3(s.n, u) - s.offset, dv = wqVec_Dot3(s.n, v) - s.offset;
    *t = du / (du - dv);
    return du * dv < 0.0f;
  };
  float t;
  const wqClipSide& c = sides[*cutBy];
  if (crossing(c, &t)) {
    *p = u + (v - u) * t;
    if (wqClip_InsideSides(*p, sides, sideCount, *cutBy, -1)) return true;
  }
  // The incident face: of the edge's two, the one facing the reference face most.
  wqVector m1 = wqTransformMatrix_Rotate(xf, inc->planes[g.face]);
  wqVector m2 = wqTransformMatrix_Rotate(xf, inc->planes[inc->halfEdges[twin].face]);
  wqVector m = wqVec_Dot3(m1, plane) < wqVec_Dot3(m2, plane) ? m1 : m2;
  float mn = wqVec_Dot3(m, plane);
  if (!(mn < -WQ_FACE_CORNER_FACING)) return false;
  for (int32_t j = 0; j < sideCount; j++) {
    if (j == *cutBy || !crossing(sides[j], &t)) continue;
    // The corner on the reference plane, then down its normal onto the incident face.
    const wqClipSide& k = sides[j];
    wqVector sk = wqVec_Cross(k.n, plane), nc = wqVec_Cross(plane, c.n), ck = wqVec_Cross(c.n, k.n);
    float det = wqVec_Dot3(c.n, sk);
    if (std::fabs(det) < WQ_FACE_CORNER_FACING) continue;
    wqVector x = (sk * c.offset + nc * k.offset + ck * plane.w) * (1.0f / det);
    *p = x + plane * (wqVec_Dot3(m, u - x) / mn);
    *corner = j;
    return wqClip_InsideSides(*p, sides, sideCount, *cutBy, j);
  }
  return false;
}

bool wqClip_RefreshFaceContact(const wqSatContext* c, wqManifold* m, const wqManifold* old,
                               const wqSatCache* cache) {
  m->pointCount = 0;
  // Fewer points may gain one the clip would find: only full face manifolds are kept.
  if (cache->refreshes >= WQ_CLIP_MAX_REFRESHES || old->pointCount != WQ_MANIFOLD_POINTS) return false;
  bool faceB = cache->kind == WQ_SAT_FACE_B;
  if (!faceB && cache->kind != WQ_SAT_FACE_A) return false;
  const wqPolytope* ref = faceB ? c->shapeB : c->shapeA;
  const wqPolytope* inc = faceB ? c->shapeA : c->shapeB;
  const wqTransformMatrix& xf = faceB ? c->xfInv : c->xf;
  int32_t face = faceB ? cache->indexB : cache->indexA;
  if (face >= ref->faceCount) return false;
  const wqVector& plane = ref->planes[face];
  float r = c->r;

  wqClipSide sides[WQ_CLIP_INCIDENT_MAX];
  int32_t sideCount = 0;
  int32_t first = ref->faceFirstEdges[face], e = first;
  do {
    if (sideCount == WQ_CLIP_INCIDENT_MAX) return false;
    wqVector side = ref->sidePlanes ? ref->sidePlanes[e] : wqPolytope_SidePlane(ref, face, e);
    sides[sideCount++] = {wqVec_Xyz(side), side.w + r, e & ~1};
    e = ref->halfEdges[e].next;
  } while (e != first);

  float deepest = WQ_FLT_MAX;
  for (int32_t i = 0; i < old->pointCount; i++) {
    uint64_t key = old->points[i].key;
    wqVector p;
    int32_t cutBy, corner;
    // The clip's keys use the low word only.
    if ((key >> 32) != 0 || !wqClip_KeyPoint(uint32_t(faceB ? wqContactKey_Swap(key) : key), face, plane, inc, xf, sides, sideCount,
                         &p, &cutBy, &corner)) {
      return false;
    }
    float d = wqVec_Dot3(plane, p) - plane.w;
    float separation = d - r;
    if (d > r || std::fabs(separation - old->points[i].separation) > WQ_CLIP_REFRESH_DRIFT) return false;
    if (separation < deepest) deepest = separation;
    wqManifoldPoint& out = m->points[i];
    out.position = wqVec_Xyz(p - plane * d);
    out.separation = separation;
    out.normalImpulse = 0.0f;
    out.key = key;
    out.isNew = 1;
  }
  // The axis still holds as the cached query found it (as wqPolytopeSat_Run's reuse asks).
  if (!(std::fabs(deepest - cache->separation) < WQ_LINEAR_SLOP)) return false;
  m->pointCount = old->pointCount;
  m->normal = wqVec_Xyz(plane);
  if (faceB) {
    m->normal = -wqTransformMatrix_Rotate(c->xf, m->normal);
    for (int32_t i = 0; i < m->pointCount; i++) {
      m->points[i].position = wqTransformMatrix_Apply(c->xf, m->points[i].position);
    }
  }
  return true;
}
