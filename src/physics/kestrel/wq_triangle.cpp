/*
 * Supplies the geometric tests for one triangle and the growing index list that meshes fill. Ray,
 * box and sphere tests work in the triangle's own frame, and the sphere test on a mesh combines
 * them: it collects candidates by box, then measures each one exactly. The contact part works in
 * two steps, first building planes from a triangle and its neighbours, then judging directions
 * against them.
 */
#include "physics/kestrel/wq_triangle.h"

#include <cstring>

#include "physics/kestrel/wq_distance.h"
#include "physics/kestrel/wq_hooks.h"

// Above the face normal by this much, a neighbour point makes the edge concave.
constexpr float WQ_CONCAVE_RISE = 1.1920929e-6f;
// A triangle whose normal is shorter than this (squared, relative to its two edges) is a
// sliver: sin^2 of its angle below 1e-8.
constexpr float WQ_TRIANGLE_SLIVER = 1e-8f;

wqTriangle::wqTriangle()
    : wqShape(WQ_SHAPE_TRIANGLE, WQ_TRIANGLE_SKIN),
      vertices{wqVec_Zero(), wqVec_Zero(), wqVec_Zero()},
      neighbours{wqVec_Zero(), wqVec_Zero(), wqVec_Zero()},
      ids{WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID,
          WQ_TRIANGLE_NO_ID, WQ_TRIANGLE_NO_ID},
      neighbourFlags{0, 0, 0},
      triangleIndex(-1),
      material(0),
      extra(0),
      categoryBits(0) {}

wqAABB* wqTriangle::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  wqVector a = wqTransformMatrix_Apply(xf, vertices[0]);
  wqVector b = wqTransformMatrix_Apply(xf, vertices[1]);
  wqVector c = wqTransformMatrix_Apply(xf, vertices[2]);
  out->min = wqVec_Min(wqVec_Min(a, b), c);
  out->max = wqVec_Max(wqVec_Max(a, b), c);
  return out;
}

wqAABB* wqTriangle::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                     const wqTransformMatrix& xfB) const {
  wqAABB a, b;
  ComputeAABB(&a, xfA);
  ComputeAABB(&b, xfB);
  *out = wqAABB_Union(a, b);
  return out;
}

// The fraction survives the rigid transform unchanged, so only the normal is turned back to world
// space. On a miss out is left untouched.
bool wqTriangle::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                         const wqTransform& xf) const {
  wqVector p = wqTransform_ApplyInverse(xf, input.start);
  wqVector q = wqTransform_ApplyInverse(xf, input.end);
  if (!wqTriangle_RayIntersect(this, out, p, q, input.maxFraction.x)) return false;
  out->normal = wqQuat_Rotate(xf.rotation, out->normal);
  return true;
}

wqVector* wqTriangle::GetCentroid(wqVector* out) const {
  *out = wqVec_Xyz(vertices[0] + vertices[1] + vertices[2]) * (1.0f / 3.0f);
  return out;
}

// Both transforms are the identity, so the probe must already be in the triangle's frame. The
// triangle enters with radius 0, which leaves its skin out of the test; useRadii makes the probe's
// radius count.
bool wqTriangle::TestOverlap(const wqSphere& probe) const {
  wqDistanceInput in = {};
  in.proxyA = {vertices, 3, 0.0f};
  in.proxyB = {&probe.center, 1, probe.radius};
  in.transformA = in.transformB = {wqQuat_Identity(), wqVec_Zero()};
  wqSimplexCache_Reset(&in.cache);
  in.useRadii = 1;
  wqDistanceOutput out;
  wqDistance(&out, in);
  return out.distance == 0.0f;
}

wqTriangleIndexList::~wqTriangleIndexList() {
  // While the list is small, data points into the list itself and there is nothing to free. That
  // self-pointer is also why a plain copy of the list would be wrong.
  if (data != inlineEntries) wqFree(data);
}

bool wqTriangleIndexList_Append(wqTriangleIndexList* list, uint32_t index) {
  if (list->count == list->capacity) {
    uint32_t* grown = nullptr;
    // The last growth goes from 2^27 to 2^28 entries, which is 2^30 bytes; one more doubling would
    // need 2^31 and overflow the signed size. The first growth, from 128 entries, asks for 1024
    // bytes.
    if (list->capacity < WQ_TRIANGLE_LIST_MAX) {
      grown = static_cast<uint32_t*>(wqAlloc(static_cast<int32_t>(list->capacity * 2u * 4u), 16));
    }
    // The old storage is still in place here, so a failed allocation loses only the new index. A
    // later append tries to grow again, but dropped stays set.
    if (!grown) {
      if (!list->dropped) wqPrintf("triangle list full at %u entries\n", list->capacity);
      list->dropped = 1;
      return false;
    }
    memcpy(grown, list->data, size_t(list->count) * 4u);
    if (list->data != list->inlineEntries) wqFree(list->data);
    list->data = grown;
    list->capacity *= 2u;
  }
  list->data[list->count++] = index;
  return true;
}

bool wqTriangle_RayIntersect(const wqTriangle* t, wqRayCastResult* out, const wqVector& p,
                             const wqVector& q, float f) {
  const wqVector& a = t->vertices[0];
  const wqVector& b = t->vertices[1];
  const wqVector& c = t->vertices[2];
  wqVector d = wqVec_Xyz(q - p);
  // The segment's line must pass inside all three edges.
  if (wqVec_Dot3(wqVec_Cross(c - p, b - p), d) < 0.0f) return false;
  // A value of exactly 0 passes in all three tests, so a line through a shared edge is not lost
  // between two triangles.
  if (wqVec_Dot3(wqVec_Cross(a - p, c - p), d) < 0.0f) return false;
  if (wqVec_Dot3(wqVec_Cross(b - p, a - p), d) < 0.0f) return false;
  wqVector n = wqVec_Cross(b - a, c - a);
  // With A = (0, 0, 0), B = (1, 0, 0), C = (0, 1, 0), p = (0.25, 0.25, 1) and d = (0, 0, -2), den
  // is 2 and num is 1, a hit at fraction 0.5.
  float den = -wqVec_Dot3(n, d);
  float num = wqVec_Dot3(n, p - a);
  // A small or negative den means the segment runs along the plane or comes from behind. Comparing
  // num with f * den postpones the division until den is known to be positive, which also rules
  // out a zero n below.
  if (den < WQ_FLT_EPSILON || num < 0.0f || num > f * den) return false;
  out->fraction = wqVec_Splat(num / den);
  out->normal = wqVec_Xyz(n) * (1.0f / wqVec_Length3(n));
  return true;
}

// Only comparisons of d.v matter, so d need not have unit length.
int32_t wqTriangle_GetSupport(const wqVector v[3], wqVector* out, const wqVector& d) {
  int32_t best = 0;
  float value = wqVec_Dot3(v[0], d);
  for (int32_t i = 1; i < 3; i++) {
    float s = wqVec_Dot3(v[i], d);
    if (s > value) {
      value = s;
      best = i;
    }
  }
  *out = v[best];
  return best;
}

static wqVector wqPlane_Through(const wqVector& n, const wqVector& p) {
  wqVector plane = n;
  // The offset is n.p, so a point x lies in front of the plane when n.x is greater than w.
  plane.w = wqVec_Dot3(n, p);
  return plane;
}

void wqTriangle_ComputeContactLimits(wqTriangleContactLimits* out, const wqTriangle* t) {
  const wqVector* v = t->vertices;
  // A triangle without area gets a zero normal here instead of a division by zero.
  wqVector n = wqVec_NormalizeOr(wqVec_Cross(v[1] - v[0], v[2] - v[1]), wqVec_Zero());
  for (int32_t k = 0; k < 3; k++) out->vertices[k] = v[k];
  out->face = wqPlane_Through(n, v[0]);
  for (int32_t k = 0; k < 3; k++) {
    const wqVector& e0 = v[k];
    const wqVector& e1 = v[(k + 1) % 3];
    const wqVector& p = t->neighbours[k];
    wqVector m;
    if (t->neighbourFlags[k] == 1) {
      // The neighbour shares the edge but runs along it the other way, so this order of factors
      // gives its front normal. For the edge (0, 0, 0) to (1, 0, 0) and p = (0, -1, 0) the result
      // is (0, 0, 1), equal to the face normal of a coplanar triangle.
      m = wqVec_NormalizeOr(wqVec_Cross(p - e0, e1 - e0), wqVec_Zero());
      // On a concave edge the range of allowed normals closes to the face normal alone. As n has
      // unit length, the rise is a plain distance.
      if (wqVec_Dot3(p - e0, n) > WQ_CONCAVE_RISE) m = n;
    } else {
      m = -n;
    }
    out->edgePlanes[k] = wqPlane_Through(m, e0);
  }
  out->centroid = wqVec_Xyz(v[0] + v[1] + v[2]) * (1.0f / 3.0f);
  out->planeCount = 4;
}

bool wqTriangle_IsNormalAllowed(const wqTriangleContactLimits* l, const wqVector& d) {
  const wqVector& n = l->face;
  if (wqVec_Dot3(d, n) > WQ_TRIANGLE_NORMAL_ALIGNMENT) return true;
  const wqVector* v = l->vertices;
  float s[3];
  // The sign tells on which side of the line from the centroid to vertex k the direction d leans,
  // as seen from the front.
  for (int32_t k = 0; k < 3; k++) s[k] = wqVec_Dot3(wqVec_Cross(v[k] - l->centroid, d), n);
  // The edge d leans towards: the one whose end points see d on opposite sides.
  int32_t edge = 2;
  if (s[0] >= 0.0f && s[1] < 0.0f) {
    edge = 0;
  } else if (s[1] >= 0.0f && s[2] < 0.0f) {
    edge = 1;
  }
  wqVector g = v[(edge + 1) % 3] - v[edge];
  // Accepts d while it lies between the face normal and the edge's plane normal. For an edge along
  // +x, n = (0, 0, 1) and d = (0, -0.5, 0.87), a coplanar neighbour gives -0.5 and refuses; an
  // open edge, with its normal at (0, 0, -1), gives 0.5 and accepts.
  return wqVec_Dot3(wqVec_Cross(d, l->edgePlanes[edge]), g) >= 0.0f;
}

static float wqMax3(float a, float b, float c) {
  float m = a > b ? a : b;
  return m > c ? m : c;
}
static float wqMin3(float a, float b, float c) {
  float m = a < b ? a : b;
  return m < c ? m : c;
}

// The edge axis (unit axis x f) against the box, with the triangle's two distinct projections.
static bool wqTriangleBox_AxisSeparates(const wqVector& axis, const wqVector& e, const wqVector& p,
                                        const wqVector& q) {
  // The triangle edge is nearly parallel to the box axis, so the cross product is no usable
  // direction and can't show separation.
  if (wqVec_LengthSq3(axis) <= WQ_TAU) return false;
  // The axis is perpendicular to the edge, so both its ends project to one value; one end and the
  // opposite vertex are enough.
  float p1 = wqVec_Dot3(axis, p), p2 = wqVec_Dot3(axis, q);
  float r = std::fabs(e.x * axis.x) + std::fabs(e.y * axis.y) + std::fabs(e.z * axis.z);
  float hi = p1 > p2 ? p1 : p2, lo = p1 < p2 ? p1 : p2;
  // The distance from the box centre to the projected interval: 3 for projections 3 and 5. It is
  // negative when they straddle the centre, and then never exceeds r.
  float gap = -hi > lo ? -hi : lo;
  return gap > r;
}

// The three axes x, y, z crossed with f: (0, -f.z, f.y), (f.z, 0, -f.x), (-f.y, f.x, 0).
static bool wqTriangleBox_EdgeSeparates(const wqVector& f, const wqVector& e, const wqVector& p,
                                        const wqVector& q) {
  return wqTriangleBox_AxisSeparates(wqVec(0.0f, -f.z, f.y), e, p, q) ||
         wqTriangleBox_AxisSeparates(wqVec(f.z, 0.0f, -f.x), e, p, q) ||
         wqTriangleBox_AxisSeparates(wqVec(-f.y, f.x, 0.0f), e, p, q);
}

bool wqTriangle_OverlapsBox(const wqVector& centre, const wqVector& e, const wqVector& A,
                            const wqVector& B, const wqVector& C) {
  wqVector a = wqVec_Xyz(A - centre), b = wqVec_Xyz(B - centre), k = wqVec_Xyz(C - centre);
  const float* pa = &a.x;
  const float* pb = &b.x;
  const float* pk = &k.x;
  const float* pe = &e.x;
  // The box's own three axes come first, being the cheapest way to reject.
  for (int32_t i = 0; i < 3; i++) {
    if (wqMax3(pa[i], pb[i], pk[i]) < -pe[i] || wqMin3(pa[i], pb[i], pk[i]) > pe[i]) return false;
  }
  // A sliver's normal is rounding noise, its plane no axis: the edge axes decide as for a
  // segment.
  wqVector n = wqVec_Cross(b - a, a - k);
  float n2 = wqVec_LengthSq3(n);
  // Squared lengths make this a comparison of sin^2 with the threshold. It is strict, so a
  // triangle shrunk to a point, with 0 on both sides, is not flat either.
  bool flat = n2 > WQ_TRIANGLE_SLIVER * wqVec_LengthSq3(b - a) * wqVec_LengthSq3(a - k);
  float reach = std::fabs(e.x * n.x) + std::fabs(e.y * n.y) + std::fabs(e.z * n.z);
  // Both sides carry the length of n, so it need not be normalised, and its sign doesn't matter.
  if (flat && reach < std::fabs(wqVec_Dot3(n, a))) return false;
  if (wqTriangleBox_EdgeSeparates(b - a, e, a, k)) return false;
  if (wqTriangleBox_EdgeSeparates(a - k, e, b, k)) return false;
  if (wqTriangleBox_EdgeSeparates(k - b, e, a, k)) return false;
  return true;
}

bool wqMesh::TestOverlap(const wqSphere& probe) const { return wqMesh_TestOverlap(this, probe); }

// The probe is in the mesh's frame, as CollectTriangles and GetTriangle both work there.
bool wqMesh_TestOverlap(const wqMesh* mesh, const wqSphere& probe) {
  wqVector r = wqVec(probe.radius, probe.radius, probe.radius);
  wqAABB box = {wqVec_Xyz(probe.center) - r, wqVec_Xyz(probe.center) + r};
  wqTriangleIndexList list;
  mesh->CollectTriangles(&list, box);
  for (uint32_t i = 0; i < list.count; i++) {
    wqTriangle triangle;
    mesh->GetTriangle(&triangle, list.data[i]);
    // The box is only a filter: for radius 1 its corners lie about 1.73 from the centre, so a
    // collected triangle may still miss the sphere.
    if (triangle.TestOverlap(probe)) return true;
  }
  return false;
}
