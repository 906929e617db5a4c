/*
 * Holds a convex solid as vertices, face planes and half-edge loops, and answers support, box,
 * ray, mass, buoyancy and overlap queries on it. wqPolytope_CopyFromData shares a data record's
 * arrays or builds transformed copies, while wqPolytope_InitFromTriangle points at the caller's.
 * sharedData and borrowed record which of these happened, so that wqPolytope_Destruct frees just
 * what the polytope owns. Face walks follow next until the first half-edge comes back, so the
 * loops must be closed before a query runs.
 */
#include "physics/kestrel/wq_polytope.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "physics/kestrel/wq_block_allocator.h"
#include "physics/kestrel/wq_distance.h"
#include "physics/kestrel/wq_hooks.h"
#include "physics/kestrel/wq_simd.h"
#include "physics/kestrel/wq_sphere.h"

wqPolytope::wqPolytope()
    : wqShape(WQ_SHAPE_POLYTOPE, WQ_POLYTOPE_SKIN),
      centroid(wqVec_Zero()),
      vertices(nullptr),
      planes(nullptr),
      faceFirstEdges(nullptr),
      halfEdges(nullptr),
      sidePlanes(nullptr),
      vertexCount(0),
      faceCount(0),
      halfEdgeCount(0),
      volume(0.0f),
      surfaceArea(0.0f),
      blockAllocator(nullptr),
      sharedData(nullptr),
      tag(-1),
      number(0),
      borrowed(0) {}

wqPolytope::~wqPolytope() { wqPolytope_Destruct(this); }

wqPolytope* wqPolytope_Construct(void* memory) { return new (memory) wqPolytope(); }

static void wqPolytope_ReleaseArray(wqBlockAllocator* allocator, void* array, int32_t size) {
  if (!array) return;
  if (allocator) {
    wqBlockAllocator_Free(allocator, array, size, false);
  } else {
    wqFree(array);
  }
}

// Also serves as a reset before wqPolytope_CopyFromData fills the polytope again; a second call
// finds null pointers and frees nothing. The sizes handed back are derived from the counts, so the
// counts and blockAllocator must stay as they were at allocation until the frees are done.
void wqPolytope_Destruct(wqPolytope* p) {
  if (!p->borrowed && !p->sharedData) {
    wqPolytope_ReleaseArray(p->blockAllocator, p->vertices, p->vertexCount * 16);
    wqPolytope_ReleaseArray(p->blockAllocator, p->planes, p->faceCount * 16);
    wqPolytope_ReleaseArray(p->blockAllocator, p->faceFirstEdges, p->faceCount);
    wqPolytope_ReleaseArray(p->blockAllocator, p->halfEdges, p->halfEdgeCount * 4);
  }
  // Outside the ownership test, because side planes are the polytope's own even when the four main
  // arrays are shared.
  wqPolytope_ReleaseArray(p->blockAllocator, p->sidePlanes, p->halfEdgeCount * 16);
  p->sidePlanes = nullptr;
  p->vertices = nullptr;
  p->planes = nullptr;
  p->faceFirstEdges = nullptr;
  p->halfEdges = nullptr;
  p->vertexCount = p->faceCount = p->halfEdgeCount = 0;
  p->blockAllocator = nullptr;
  p->sharedData = nullptr;
  p->borrowed = 0;
}

static void* wqPolytope_AllocArray(wqBlockAllocator* allocator, int32_t size) {
  if (size <= 0) return nullptr;
  // Arrays past the largest block (more than 80 vertices or faces) go to the library heap through
  // the allocator, which frees them the same way given the same size.
  if (allocator) return wqBlockAllocator_Alloc(allocator, size, false);
  return wqAlloc(size, 16);
}

wqVector wqPolytope_SidePlane(const wqPolytope* p, int32_t face, int32_t e) {
  const wqVector& p0 = p->vertices[p->halfEdges[e].origin];
  const wqVector& p1 = p->vertices[p->halfEdges[p->halfEdges[e].next].origin];
  // Edge cross face normal points away from the face when the loop runs counterclockwise about the
  // normal: an edge along +x under a normal of +z gives -y, with the face lying towards +y.
  wqVector side = wqVec_NormalizeOr(wqVec_Cross(p1 - p0, p->planes[face]), wqVec_Zero());
  side.w = wqVec_Dot3(side, p0);
  return side;
}

// Worked out again whenever the vertices or planes change; without memory the clip goes on
// without them.
static void wqPolytope_ComputeSidePlanes(wqPolytope* p, wqBlockAllocator* allocator) {
  // An array already there is refilled in place, which needs halfEdgeCount to be the same as when
  // it was allocated.
  if (!p->sidePlanes) {
    p->sidePlanes = static_cast<wqVector*>(wqPolytope_AllocArray(allocator, p->halfEdgeCount * 16));
    if (!p->sidePlanes) return;
  }
  for (int32_t f = 0; f < p->faceCount; f++) {
    int32_t first = p->faceFirstEdges[f], e = first;
    do {
      p->sidePlanes[e] = wqPolytope_SidePlane(p, f, e);
      e = p->halfEdges[e].next;
    } while (e != first);
  }
}

static bool wqIsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Loaded data need not be aligned (that is what refuses a shallow copy): read it bytewise.
static wqVector wqVec_LoadUnaligned(const wqVector* p) {
  wqVector v;
  memcpy(&v, static_cast<const void*>(p), sizeof(v));
  return v;
}

void wqPolytope_CopyFromData(wqPolytope* p, const wqPolytopeData* data, const wqTransform& xf,
                             float s, wqBlockAllocator* allocator, bool allowShallow) {
  wqPolytope_Destruct(p);
  if (!wqPolytopeData_IsValid(data)) {
    wqPrintf(
        "wqPolytope_CopyFromData: refused data of %d vertices, %d faces, %d half-edges: a "
        "count above %d or an index outside its array\n",
        data->vertexCount, data->faceCount, data->halfEdgeCount, WQ_POLYTOPE_MAX_FEATURES);
    return;
  }
  wqVector c = wqVec(data->centroid[0], data->centroid[1], data->centroid[2]);
  p->centroid = wqTransform_Apply(xf, c * s);
  p->volume = s * s * s * data->volume;
  p->surfaceArea = s * s * data->surfaceArea;
  p->tag = data->tag;
  p->number = data->number;

  // The quaternion's w is not looked at: in a unit rotation, zero x, y and z leave w at 1 or -1,
  // and both mean no rotation. The compare is exact because shared arrays cannot carry even a tiny
  // transform.
  bool identity = xf.position.x == 0.0f && xf.position.y == 0.0f && xf.position.z == 0.0f &&
                  xf.rotation.x == 0.0f && xf.rotation.y == 0.0f && xf.rotation.z == 0.0f &&
                  s == 1.0f;
  bool aligned = wqIsAligned16(data->vertices) && wqIsAligned16(data->planes);
  if (allowShallow) {
    if (identity && aligned) {
      p->vertices = data->vertices;
      p->planes = data->planes;
      p->faceFirstEdges = data->faceFirstEdges;
      p->halfEdges = data->halfEdges;
      p->vertexCount = data->vertexCount;
      p->faceCount = data->faceCount;
      p->halfEdgeCount = data->halfEdgeCount;
      p->sharedData = data;
      // The data's arrays are shared and cost nothing; the side planes are this polytope's own
      // when there is an allocator to take them from.
      if (allocator) {
        p->blockAllocator = allocator;
        wqPolytope_ComputeSidePlanes(p, allocator);
      }
      return;
    }
    // YES marks the cause, which is why both flags print inverted. Control then falls through to
    // the deep copy, so the polytope is still filled.
    wqWarning(
        "Shallow copy failed because either transform was not identity: %s AND/OR "
        "polytope vertex and plane data was not aligned: %s",
        identity ? "NO" : "YES", aligned ? "NO" : "YES");
  }

  int32_t vc = data->vertexCount, fc = data->faceCount, hc = data->halfEdgeCount;
  p->blockAllocator = allocator;
  p->vertexCount = vc;
  p->faceCount = fc;
  p->halfEdgeCount = hc;
  p->vertices = static_cast<wqVector*>(wqPolytope_AllocArray(allocator, vc * 16));
  p->planes = static_cast<wqVector*>(wqPolytope_AllocArray(allocator, fc * 16));
  p->faceFirstEdges = static_cast<uint8_t*>(wqPolytope_AllocArray(allocator, fc));
  p->halfEdges = static_cast<wqHalfEdge*>(wqPolytope_AllocArray(allocator, hc * 4));
  wqVector t = wqVec_Xyz(xf.position);
  for (int32_t i = 0; i < vc; i++) {
    p->vertices[i] = wqTransform_Apply(xf, wqVec_LoadUnaligned(&data->vertices[i]) * s);
  }
  for (int32_t f = 0; f < fc; f++) {
    wqVector plane = wqVec_LoadUnaligned(&data->planes[f]);
    wqVector n = wqQuat_Rotate(xf.rotation, plane);
    // The offset scales with the shape and then moves by the translation along the turned normal.
    // The plane x = 1 with s = 2 and a translation of 3 along x gets w = 2 + 3 = 5, where a vertex
    // at x = 1 also lands.
    n.w = s * plane.w + wqVec_Dot3(t, n);
    p->planes[f] = n;
    p->faceFirstEdges[f] = data->faceFirstEdges[f];
  }
  for (int32_t e = 0; e < hc; e++) p->halfEdges[e] = data->halfEdges[e];
  wqPolytope_ComputeSidePlanes(p, allocator);
}

int32_t wqPolytope_GetSupport(const wqPolytope* p, wqVector* point, const wqVector& d) {
  if (p->vertexCount <= 0) {
    *point = wqVec_Zero();
    return 0;
  }
  int32_t best = wqSimd_SupportIndex(p->vertices, p->vertexCount, d);
  *point = p->vertices[best];
  return best;
}

int32_t wqPolytope_GetSupportFace(const wqPolytope* p, const wqVector& d, int32_t vertex) {
  int32_t best = -1;
  float bestValue = -WQ_FLT_MAX;
  auto consider = [&](int32_t e) {
    int32_t face = p->halfEdges[e].face;
    float value = wqVec_Dot3(p->planes[face], d);
    // The lower face index wins a tie, so the answer does not depend on the order of the
    // half-edges.
    if (best == -1 || value > bestValue || (value == bestValue && face < best)) {
      best = face;
      bestValue = value;
    }
  };
  int32_t e = 0;
  // Four half-edges (16 bytes) at a time, their origin bytes compared at once; the ones that
  // start at the vertex are taken in order, as the scan of one at a time takes them.
  static_assert(sizeof(wqHalfEdge) == 4 && offsetof(wqHalfEdge, origin) == 1);
  // The cast to a byte would turn an out-of-range vertex into another index: 256 would match
  // origin 0. Such values are left to the plain loop below, which compares whole integers.
  if (vertex >= 0 && vertex < WQ_POLYTOPE_MAX_FEATURES) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(vertex));
    for (; e + 4 <= p->halfEdgeCount; e += 4) {
      __m128i edges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p->halfEdges[e]));
      // Each half-edge yields four mask bits with its origin at the second, so 0x2222 keeps bits
      // 1, 5, 9 and 13 and drops chance matches in the other fields. Bit 9 divided by 4 gives
      // half-edge 2 of the group.
      uint32_t at = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(edges, wanted))) & 0x2222u;
      for (; at != 0; at &= at - 1) consider(e + __builtin_ctz(at) / 4);
    }
  }
  for (; e < p->halfEdgeCount; e++) {
    if (p->halfEdges[e].origin == vertex) consider(e);
  }
  return best;
}

int32_t wqPolytope_FindEdge(const wqPolytope* p, int32_t a, int32_t b) {
  for (int32_t e = 0; e < p->halfEdgeCount; e++) {
    const wqHalfEdge& h = p->halfEdges[e];
    // twin is a relative offset: the halves of an edge lie side by side, +1 on the even one and -1
    // on the odd. Clearing the low bit names the pair, so a match at 5 returns 4, and swapping a
    // and b gives the same result.
    if (h.origin == a && p->halfEdges[e + h.twin].origin == b) return e & ~1;
  }
  return -1;
}

float wqPolytope_GetExtent(const wqPolytope* p) {
  float best = 0.0f;
  for (int32_t i = 0; i < p->vertexCount; i++) {
    // Measured from the local origin, not the centroid, and without the skin radius.
    float d = wqVec_LengthSq3(p->vertices[i]);
    if (d > best) best = d;
  }
  return std::sqrt(best);
}

float wqPolytope_GetInnerRadius(const wqPolytope* p) {
  float best = WQ_FLT_MAX;
  for (int32_t f = 0; f < p->faceCount; f++) {
    // With unit normals this is the distance from the centroid to the face, positive inside. No
    // faces leave WQ_FLT_MAX, and a flat triangle gives about 0 because its centroid lies in both
    // planes.
    float d = p->planes[f].w - wqVec_Dot3(p->planes[f], p->centroid);
    if (d < best) best = d;
  }
  return best;
}

void wqPolytope_InitFromTriangle(wqPolytope* p, wqVector* vertices, wqVector* planes,
                                 wqHalfEdge* halfEdges, uint8_t* faceFirstEdges) {
  // Earlier pointers are overwritten without being freed, so the polytope must own no arrays at
  // this point. The caller provides room for 3 vertices, 2 planes, 6 half-edges and 2 first edges.
  p->vertices = vertices;
  p->planes = planes;
  p->halfEdges = halfEdges;
  p->faceFirstEdges = faceFirstEdges;
  p->sidePlanes = nullptr;  // a triangle's change with every use: the clip works them out
  p->vertexCount = 3;
  p->faceCount = 2;
  p->halfEdgeCount = 6;
  p->borrowed = 1;
  p->blockAllocator = nullptr;
  p->sharedData = nullptr;
  const wqVector& a = vertices[0];
  wqVector cross = wqVec_Cross(vertices[1] - a, vertices[2] - a);
  p->volume = 0.0f;
  p->surfaceArea = 0.5f * wqVec_Length3(cross);
  p->centroid = wqVec_Xyz(a + vertices[1] + vertices[2]) * (1.0f / 3.0f);
  wqVector n = wqVec_NormalizeOr(cross, wqVec_Zero());
  float w = wqVec_Dot3(n, p->centroid);
  planes[0] = wqVec(n.x, n.y, n.z, w);
  // The back face is the same plane seen from behind, so normal and offset both flip: a triangle
  // at z = 2 wound about +z gives (0, 0, 1, 2) and (0, 0, -1, -2).
  planes[1] = wqVec(-n.x, -n.y, -n.z, -w);
}

// Calls visit(v0, v1, v2) for every fan triangle of every face, from the origin of the face's
// first half-edge.
template <typename Visit>
static void wqPolytope_ForEachFanTriangle(const wqPolytope* p, Visit visit) {
  for (int32_t f = 0; f < p->faceCount; f++) {
    int32_t first = p->faceFirstEdges[f];
    int32_t i0 = p->halfEdges[first].origin;
    int32_t e1 = p->halfEdges[first].next;
    // A loop of n edges gives n - 2 triangles wound like the face: a quad with origins 0, 1, 2, 3
    // is visited as (0, 1, 2) and (0, 2, 3).
    for (int32_t e2 = p->halfEdges[e1].next; e2 != first; e1 = e2, e2 = p->halfEdges[e2].next) {
      visit(i0, p->halfEdges[e1].origin, p->halfEdges[e2].origin);
    }
  }
}

static void wqAABB_Grow(wqAABB* out, float r) {
  wqVector g = wqVec(r, r, r);
  out->min = out->min - g;
  out->max = out->max + g;
}

wqAABB* wqPolytope::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  // An inverted start lets the first vertex set both corners; without vertices the box stays
  // inverted.
  wqVector lo = wqVec(WQ_FLT_MAX, WQ_FLT_MAX, WQ_FLT_MAX);
  wqVector hi = wqVec(-WQ_FLT_MAX, -WQ_FLT_MAX, -WQ_FLT_MAX);
  for (int32_t i = 0; i < vertexCount; i++) {
    wqVector v = wqTransformMatrix_Apply(xf, vertices[i]);
    lo = wqVec_Min(lo, v);
    hi = wqVec_Max(hi, v);
  }
  out->min = lo;
  out->max = hi;
  wqAABB_Grow(out, radius);
  return out;
}

wqAABB* wqPolytope::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                     const wqTransformMatrix& xfB) const {
  // Both poses in one pass over the vertices; each box is min/maxed and grown as ComputeAABB
  // does it, so the union is the same to the bit.
  wqVector loA = wqVec(WQ_FLT_MAX, WQ_FLT_MAX, WQ_FLT_MAX), loB = loA;
  wqVector hiA = wqVec(-WQ_FLT_MAX, -WQ_FLT_MAX, -WQ_FLT_MAX), hiB = hiA;
  for (int32_t i = 0; i < vertexCount; i++) {
    wqVector u = wqTransformMatrix_Apply(xfA, vertices[i]);
    wqVector v = wqTransformMatrix_Apply(xfB, vertices[i]);
    loA = wqVec_Min(loA, u);
    hiA = wqVec_Max(hiA, u);
    loB = wqVec_Min(loB, v);
    hiB = wqVec_Max(hiB, v);
  }
  wqAABB a = {loA, hiA}, b = {loB, hiB};
  wqAABB_Grow(&a, radius);
  wqAABB_Grow(&b, radius);
  *out = wqAABB_Union(a, b);
  return out;
}

// Clips the segment against the face planes in local space and keeps the span from enter to exit
// that is inside all of them; the last entry is the hit. The planes are pushed out by the input
// radius, and the shape's own skin is not added.
bool wqPolytope::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                         const wqTransform& xf) const {
  wqVector start = wqTransform_ApplyInverse(xf, input.start);
  wqVector d = wqTransform_ApplyInverse(xf, input.end) - start;
  float enter = 0.0f, exit = input.maxFraction.x;
  int32_t face = -1;
  for (int32_t f = 0; f < faceCount; f++) {
    const wqVector& n = planes[f];
    // num is the distance from the start to the pushed-out plane, positive inside, and the
    // crossing lies at num / den. From x = 3 to x = -1 against the plane x = 1 with no radius, num
    // = -2 and den = -4, so enter = 0.5.
    float num = (n.w + input.radius.x) - wqVec_Dot3(n, start);
    float den = wqVec_Dot3(n, d);
    if (den * den > WQ_TAU) {
      // The bounds are compared multiplied out, which saves a division unless a bound moves. A
      // negative den turns the inequality round, so num < den * enter means num / den > enter.
      if (den < 0.0f && num < den * enter) {
        enter = num / den;
        face = f;
      } else if (den > 0.0f && num < den * exit) {
        exit = num / den;
      }
    } else if (num < 0.0f) {
      return false;  // parallel to the face and outside it along the whole ray
    }
    if (exit < enter) return false;
  }
  if (face < 0) return false;  // the start is inside every pushed-out plane
  out->fraction = wqVec_Splat(enter);
  out->triangleIndex = face;
  out->normal = wqQuat_Rotate(xf.rotation, planes[face]);
  return true;
}

static void wqMassData_FromIntegrals(wqMassData* out, float density, float volume,
                                     const wqVector& center, const wqVector& second,
                                     const wqVector& products) {
  // Each diagonal moment adds the squared integrals of the other two axes, and the products enter
  // negated. The tensor is taken about the local origin, not about the center of mass.
  float xx = density * (second.y + second.z), yy = density * (second.x + second.z);
  float zz = density * (second.x + second.y);
  float xy = -density * products.x, yz = -density * products.y, zx = -density * products.z;
  out->inertia.ex = {xx, xy, zx, 0.0f};
  out->inertia.ey = {xy, yy, yz, 0.0f};
  out->inertia.ez = {zx, yz, zz, 0.0f};
  out->center = center;
  out->mass = density * volume;
}

void wqPolytope::ComputeMass(wqMassData* out, float density) const {
  // Arrays are shared only at identity pose and scale 1, so the record's values for unit density
  // hold as they are. Their order is xx, yy, zz, xy, xz, yz, with the products already negated.
  if (const wqPolytopeData* d = sharedData) {
    const float* I = d->inertia;
    out->inertia.ex = {density * I[0], density * I[3], density * I[4], 0.0f};
    out->inertia.ey = {density * I[3], density * I[1], density * I[5], 0.0f};
    out->inertia.ez = {density * I[4], density * I[5], density * I[2], 0.0f};
    out->center = wqVec(d->centroid[0], d->centroid[1], d->centroid[2]);
    out->mass = density * d->volume;
    return;
  }
  wqPolytopeIntegrals in;
  wqPolytope_Integrate(&in, vertices, halfEdges, faceFirstEdges, faceCount);
  wqMassData_FromIntegrals(out, density, in.volume, wqPolytopeIntegrals_Centroid(in), in.second,
                           in.products);
}

wqVector* wqPolytope::GetCentroid(wqVector* out) const {
  *out = centroid;
  return out;
}

wqVector* wqPolytope::GetSurfaceArea(wqVector* out) const {
  *out = wqVec_Splat(surfaceArea);
  return out;
}

wqVector* wqPolytope::GetVolume(wqVector* out) const {
  *out = wqVec_Splat(volume);
  return out;
}

wqVector* wqPolytope::GetProjectedArea(wqVector* out, const wqVector& direction) const {
  float sum = 0.0f;
  wqPolytope_ForEachFanTriangle(this, [&](int32_t i0, int32_t i1, int32_t i2) {
    const wqVector& v0 = vertices[i0];
    // Twice the triangle's area as seen along direction, a unit vector in local space. Triangles
    // facing away are dropped, since over a closed solid they would cancel the sum to zero. A cube
    // of side 2 seen along +z sums 4 + 4, and half of that is 4.
    float a = wqVec_Dot3(wqVec_Cross(vertices[i1] - v0, vertices[i2] - v0), direction);
    if (a > 0.0f) sum += a;
  });
  *out = wqVec_Splat(0.5f * sum);
  return out;
}

// The tetrahedron (p0, p1, p2, R) of a fan piece wound like its face.
static void wqSubmerged_AddTetrahedron(const wqVector& p0, const wqVector& p1, const wqVector& p2,
                                       const wqVector& r, float* volume, wqVector* weighted) {
  // Positive when r lies behind the outward side of the triangle. For (0,0,0), (1,0,0), (0,1,0)
  // and r = (0,0,-1) it is 1/6. The mean of the four corners, weighted by v, feeds the centroid
  // sum.
  float v = wqVec_Dot3(wqVec_Cross(p2 - p0, p1 - p0), r - p0) * (1.0f / 6.0f);
  *volume += v;
  *weighted = *weighted + wqVec_Xyz(p0 + p1 + p2 + r) * (0.25f * v);
}

void wqPolytope_ClipSubmerged(const wqVector v[3], const float d[3], const wqVector& reference,
                              float* volume, wqVector* weighted) {
  // The part of the triangle below the plane, in the triangle's winding: three or four points.
  wqVector piece[4];
  int n = 0;
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3;
    if (d[i] < 0.0f) piece[n++] = v[i];
    // The distances have opposite signs here, so the divisor cannot be zero: d[i] = -1 and d[j] =
    // 3 put the cut a quarter of the way from i to j.
    if (d[i] * d[j] < 0.0f) piece[n++] = v[i] + (v[j] - v[i]) * (d[i] / (d[i] - d[j]));
  }
  for (int k = 1; k + 1 < n; k++) {
    wqSubmerged_AddTetrahedron(piece[0], piece[k], piece[k + 1], reference, volume, weighted);
  }
}

wqVector* wqPolytope::ComputeSubmerged(wqVector* volumeOut, wqVector* centroidOut,
                                       const wqTransform& xf, const wqVector& normal,
                                       const wqVector& offset) const {
  *volumeOut = wqVec_Zero();
  *centroidOut = wqVec_Zero();
  wqVector n = wqQuat_InvRotate(xf.rotation, normal);
  // Moves the world plane into local space, where a vertex is below it when n.v < o. With the
  // surface at 5 and the body at 4 along the normal, o is 1.
  float o = offset.x - wqVec_Dot3(xf.position, normal);
  float dist[WQ_POLYTOPE_MAX_FEATURES];
  int32_t last = -1;
  for (int32_t i = 0; i < vertexCount; i++) {
    dist[i] = wqVec_Dot3(n, vertices[i]) - o;
    if (dist[i] < -WQ_FLT_EPSILON) last = i;
  }
  if (last < 0) return volumeOut;
  // Projects a submerged vertex onto the plane. With the reference point in that plane, the cap at
  // the surface would add only tetrahedra of zero volume, so no triangles have to be built for it.
  wqVector r = wqVec_Xyz(vertices[last] - n * dist[last]);
  float sum = 0.0f;
  wqVector weighted = wqVec_Zero();
  wqPolytope_ForEachFanTriangle(this, [&](int32_t i0, int32_t i1, int32_t i2) {
    float d0 = dist[i0], d1 = dist[i1], d2 = dist[i2];
    // A negative product means that the triangle crosses the plane and must be clipped. Without
    // one, a single negative distance proves that no corner is above, and the whole triangle
    // counts.
    if (d0 * d1 < 0.0f || d0 * d2 < 0.0f || d1 * d2 < 0.0f) {
      wqVector tri[3] = {vertices[i0], vertices[i1], vertices[i2]};
      float d[3] = {d0, d1, d2};
      wqPolytope_ClipSubmerged(tri, d, r, &sum, &weighted);
    } else if (d0 < 0.0f || d1 < 0.0f || d2 < 0.0f) {
      wqSubmerged_AddTetrahedron(vertices[i0], vertices[i1], vertices[i2], r, &sum, &weighted);
    }
  });
  if (sum < WQ_FLT_EPSILON) return volumeOut;
  *volumeOut = wqVec_Splat(sum);
  *centroidOut = wqTransform_Apply(xf, weighted * (1.0f / sum));
  return volumeOut;
}

bool wqPolytope::TestOverlap(const wqSphere& probe) const {
  if (vertexCount <= 0) return false;
  wqDistanceInput in = {};
  // The polytope's skin is left out; only the probe's radius counts. Both transforms are identity,
  // so the probe's center must be given in the polytope's local space.
  in.proxyA = {vertices, vertexCount, 0.0f};
  in.proxyB = {&probe.center, 1, probe.radius};
  in.transformA = in.transformB = {wqQuat_Identity(), wqVec_Zero()};
  wqSimplexCache_Reset(&in.cache);
  in.useRadii = 1;
  wqDistanceOutput out;
  wqDistance(&out, in);
  return out.distance == 0.0f;
}

void wqPolytope::ApplyScale(const wqVector& k) {
  // The record's address is kept in a local because wqPolytope_CopyFromData clears sharedData
  // first. Scaling shared arrays in place would change them for the record's other users. With no
  // allocator passed, the copy comes from the heap.
  if (const wqPolytopeData* data = sharedData) {
    wqWarning(
        "Trying to apply scale on a shallow copy of the wqPolytopeData, so now creating a "
        "deep copy of polytopeData to apply scale.");
    wqTransform identity = {wqQuat_Identity(), wqVec_Zero()};
    wqPolytope_CopyFromData(this, data, identity, 1.0f, nullptr, false);
  }
  for (int32_t i = 0; i < vertexCount; i++) vertices[i] = wqVec_Xyz(wqVec_Mul(vertices[i], k));
  for (int32_t f = 0; f < faceCount; f++) {
    // Newell's normal and the mean of the loop: exact for the planar faces a scale leaves.
    wqVector n = wqVec_Zero(), m = wqVec_Zero();
    int32_t first = faceFirstEdges[f], e = first, count = 0;
    do {
      const wqVector& a = vertices[halfEdges[e].origin];
      const wqVector& b = vertices[halfEdges[halfEdges[e].next].origin];
      // Around a closed loop these crosses add up to twice the area times the normal, wherever the
      // origin lies. The planes are rebuilt from the vertices because normals do not follow an
      // uneven scale.
      n = n + wqVec_Cross(a, b);
      m = m + a;
      count++;
      e = halfEdges[e].next;
    } while (e != first);
    float len2 = wqVec_LengthSq3(n);
    if (len2 > WQ_TAU && count > 0) {
      wqVector u = n * (1.0f / std::sqrt(len2));
      u.w = wqVec_Dot3(u, m * (1.0f / float(count)));
      planes[f] = u;
    }
  }
  if (sidePlanes) wqPolytope_ComputeSidePlanes(this, blockAllocator);
  // The cached measures follow the scale, so that a fixture's mass (density times volume) and
  // the mass the body integrates agree.
  wqPolytopeIntegrals in;
  wqPolytope_Integrate(&in, vertices, halfEdges, faceFirstEdges, faceCount);
  volume = in.volume;
  surfaceArea = in.surfaceArea;
  // Without volume there is nothing to divide the first moments by, so a flat polytope's old
  // centroid is scaled like a vertex.
  centroid =
      in.volume > 0.0f ? wqPolytopeIntegrals_Centroid(in) : wqVec_Xyz(wqVec_Mul(centroid, k));
}
