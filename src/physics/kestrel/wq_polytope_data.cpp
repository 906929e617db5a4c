/*
 * Builds the records that polytopes share or copy: boxes, prisms and sixteen-sided cylinders, with
 * their mass properties and a validity check. Each builder clears the record, allocates arrays,
 * and fills vertices, planes and half-edge loops; the measures come last, from surface integrals
 * or, for an untransformed box, from closed formulas. Half-edges are stored in pairs, the even one
 * with twin +1 and the odd one with -1, and the integrals rely on loops that wind counterclockwise
 * about outward normals.
 */
#include "physics/kestrel/wq_polytope_data.h"

#include <cstring>

#include "physics/kestrel/wq_hooks.h"

// The cylinder's ring: sixteen points, pi/8 apart.
constexpr int WQ_CYLINDER_SIDES = 16;
constexpr float WQ_CYLINDER_STEP = 0.3926991f;

// Box corners as signs of the half extents, faces by outward normal, and the fixed topology.
static const float WQ_BOX_CORNERS[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
                                           {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1}};
static const float WQ_BOX_NORMALS[6][3] = {{0, 0, -1}, {0, -1, 0}, {1, 0, 0},
                                           {-1, 0, 0}, {0, 0, 1},  {0, 1, 0}};
// The first half-edge of each face loop. Face 0 starts at half-edge 0, and next leads through 20,
// 6 and 4 back to 0.
static const uint8_t WQ_BOX_FACE_FIRST[6] = {0, 7, 10, 2, 8, 1};
static const wqHalfEdge WQ_BOX_HALF_EDGES[24] = {
    {1, 4, 0, 20}, {-1, 5, 5, 3},  {1, 7, 3, 5},  {-1, 4, 5, 9},  {1, 0, 0, 0},  {-1, 4, 3, 15},
    {1, 1, 0, 4},  {-1, 0, 1, 16}, {1, 6, 4, 13}, {-1, 7, 5, 23}, {1, 6, 2, 17}, {-1, 2, 4, 8},
    {1, 3, 3, 2},  {-1, 7, 4, 19}, {1, 3, 1, 7},  {-1, 0, 3, 12}, {1, 1, 1, 18}, {-1, 2, 2, 21},
    {1, 2, 1, 14}, {-1, 3, 4, 11}, {1, 5, 0, 6},  {-1, 1, 2, 22}, {1, 5, 2, 10}, {-1, 6, 5, 1}};

void wqPolytopeData_Init(wqPolytopeData* data) {
  // Frees nothing, so it suits raw memory. The builders and wqPolytopeData_Clear free whatever
  // pointers they find, so a record must pass through here before its first use with them.
  memset(data, 0, sizeof(*data));
  data->tag = -1;
}

static void wqFreeIfSet(void* pointer) {
  if (pointer) wqFree(pointer);
}

void wqPolytopeData_Clear(wqPolytopeData* data) {
  wqFreeIfSet(data->vertices);
  wqFreeIfSet(data->planes);
  wqFreeIfSet(data->halfEdges);
  wqFreeIfSet(data->faceFirstEdges);
  wqPolytopeData_Init(data);
}

void wqPolytopeData_Destroy(wqPolytopeData* data) { wqPolytopeData_Clear(data); }

// Fresh arrays for the counts, every one 16-byte aligned.
static void wqPolytopeData_Allocate(wqPolytopeData* data, int32_t vertices, int32_t faces,
                                    int32_t halfEdges) {
  data->vertices = static_cast<wqVector*>(wqAlloc(vertices * 16, 16));
  data->planes = static_cast<wqVector*>(wqAlloc(faces * 16, 16));
  data->halfEdges = static_cast<wqHalfEdge*>(wqAlloc(halfEdges * 4, 16));
  data->faceFirstEdges = static_cast<uint8_t*>(wqAlloc(faces, 16));
  data->vertexCount = vertices;
  data->faceCount = faces;
  data->halfEdgeCount = halfEdges;
}

// Eberly's subexpressions of one coordinate over a triangle.
struct wqIntegralTerms {
  double f1, f2, f3, g0, g1, g2;
};

// f1, f2 and f3 are the sums of all products of one, two and three of the coordinates, repeats
// allowed; each g adds the weight of one corner for the mixed products. Three ones give f1 = 3, f2
// = 6, f3 = 10 and each g = 10.
static wqIntegralTerms wqIntegralTerms_Of(double w0, double w1, double w2) {
  wqIntegralTerms t;
  double t0 = w0 + w1;
  t.f1 = t0 + w2;
  double t1 = w0 * w0;
  double t2 = t1 + w1 * t0;
  t.f2 = t2 + w2 * t.f1;
  t.f3 = w0 * t1 + w1 * t2 + w2 * t.f2;
  t.g0 = t.f2 + w0 * (t.f1 + w0);
  t.g1 = t.f2 + w1 * (t.f1 + w1);
  t.g2 = t.f2 + w2 * (t.f1 + w2);
  return t;
}

void wqPolytope_Integrate(wqPolytopeIntegrals* out, const wqVector* v, const wqHalfEdge* edges,
                          const uint8_t* faceFirst, int32_t faceCount) {
  // Accumulated in double: the fan sums cancel heavily for shapes far from their origin.
  double sum[10] = {};
  double area = 0.0;
  for (int32_t f = 0; f < faceCount; f++) {
    int32_t first = faceFirst[f];
    const wqVector& p0 = v[edges[first].origin];
    int32_t e1 = edges[first].next;
    for (int32_t e2 = edges[e1].next; e2 != first; e1 = e2, e2 = edges[e2].next) {
      const wqVector& p1 = v[edges[e1].origin];
      const wqVector& p2 = v[edges[e2].origin];
      double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
      double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
      // The cross product is left unnormalized: its length is twice the triangle's area, so it
      // brings both direction and area into the sums. Each volume integral becomes a surface
      // integral this way, and loops wound inwards would turn the volume negative.
      double dx = ay * bz - az * by, dy = az * bx - ax * bz, dz = ax * by - ay * bx;
      area += std::sqrt(dx * dx + dy * dy + dz * dz);
      wqIntegralTerms x = wqIntegralTerms_Of(p0.x, p1.x, p2.x);
      wqIntegralTerms y = wqIntegralTerms_Of(p0.y, p1.y, p2.y);
      wqIntegralTerms z = wqIntegralTerms_Of(p0.z, p1.z, p2.z);
      sum[0] += dx * x.f1;
      sum[1] += dx * x.f2;
      sum[2] += dy * y.f2;
      sum[3] += dz * z.f2;
      sum[4] += dx * x.f3;
      sum[5] += dy * y.f3;
      sum[6] += dz * z.f3;
      sum[7] += dx * (double(p0.y) * x.g0 + double(p1.y) * x.g1 + double(p2.y) * x.g2);
      sum[8] += dy * (double(p0.z) * y.g0 + double(p1.z) * y.g1 + double(p2.z) * y.g2);
      sum[9] += dz * (double(p0.x) * z.g0 + double(p1.x) * z.g1 + double(p2.x) * z.g2);
    }
  }
  out->volume = float(sum[0] / 6.0);
  out->surfaceArea = float(area * 0.5);
  out->first = wqVec(float(sum[1] / 24.0), float(sum[2] / 24.0), float(sum[3] / 24.0));
  out->second = wqVec(float(sum[4] / 60.0), float(sum[5] / 60.0), float(sum[6] / 60.0));
  // The products are stored as xy, yz, zx, an order that differs from the inertia array of the
  // data record.
  out->products = wqVec(float(sum[7] / 120.0), float(sum[8] / 120.0), float(sum[9] / 120.0));
}

wqVector wqPolytopeIntegrals_Centroid(const wqPolytopeIntegrals& in) {
  // Written as a negated test so that a NaN volume also ends here, along with zero and negative
  // ones.
  if (!(in.volume > 0.0f)) return wqVec_Zero();
  return in.first * (1.0f / in.volume);
}

void wqPolytopeData_ComputeMassProperties(wqPolytopeData* data) {
  wqPolytopeIntegrals in;
  wqPolytope_Integrate(&in, data->vertices, data->halfEdges, data->faceFirstEdges, data->faceCount);
  data->volume = in.volume;
  data->surfaceArea = in.surfaceArea;
  wqVector c = wqPolytopeIntegrals_Centroid(in);
  data->centroid[0] = c.x;
  data->centroid[1] = c.y;
  data->centroid[2] = c.z;
  // Values for unit density about the local origin; wqPolytope::ComputeMass multiplies them by the
  // density.
  data->inertia[0] = in.second.y + in.second.z;
  data->inertia[1] = in.second.x + in.second.z;
  data->inertia[2] = in.second.x + in.second.y;
  data->inertia[3] = -in.products.x;  // xy
  data->inertia[4] = -in.products.z;  // xz
  data->inertia[5] = -in.products.y;  // yz
}

void wqPolytopeData_MakeBox(wqPolytopeData* data, const wqVector& halfExtents) {
  wqTransform identity = {wqQuat_Identity(), wqVec_Zero()};
  wqPolytopeData_MakeTransformedBox(data, identity, halfExtents);
}

static float wqMaxf(float a, float b) { return a > b ? a : b; }

void wqPolytopeData_MakeTransformedBox(wqPolytopeData* data, const wqTransform& xf,
                                       const wqVector& halfExtents) {
  // A record built before would leak its arrays under the new ones.
  wqPolytopeData_Clear(data);
  wqVector h = wqVec(wqMaxf(halfExtents.x, WQ_BOX_MIN_HALF_EXTENT),
                     wqMaxf(halfExtents.y, WQ_BOX_MIN_HALF_EXTENT),
                     wqMaxf(halfExtents.z, WQ_BOX_MIN_HALF_EXTENT));
  wqPolytopeData_Allocate(data, 8, 6, 24);
  for (int k = 0; k < 8; k++) {
    const float* s = WQ_BOX_CORNERS[k];
    data->vertices[k] = wqTransform_Apply(xf, wqVec(s[0] * h.x, s[1] * h.y, s[2] * h.z));
  }
  wqVector p = wqVec_Xyz(xf.position);
  for (int f = 0; f < 6; f++) {
    const float* m = WQ_BOX_NORMALS[f];
    wqVector n = wqVec(m[0], m[1], m[2]);
    bool negative = m[0] < 0.0f || m[1] < 0.0f || m[2] < 0.0f;
    // Taking -h for the negative normals makes the offset positive on both sides: with h.x = 2,
    // the normals (1, 0, 0) and (-1, 0, 0) both give 2.
    float offset = negative ? wqVec_Dot3(n, -h) : wqVec_Dot3(n, h);
    wqVector rn = wqQuat_Rotate(xf.rotation, n);
    rn.w = offset + wqVec_Dot3(p, rn);
    data->planes[f] = rn;
    data->faceFirstEdges[f] = WQ_BOX_FACE_FIRST[f];
  }
  memcpy(data->halfEdges, WQ_BOX_HALF_EDGES, sizeof(WQ_BOX_HALF_EDGES));

  bool identity = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && xf.rotation.x == 0.0f &&
                  xf.rotation.y == 0.0f && xf.rotation.z == 0.0f;
  // The closed formulas below hold for a box centered on the origin along the axes. There the
  // centroid and the products of inertia are zero, as wqPolytopeData_Clear left them.
  if (!identity) {
    wqPolytopeData_ComputeMassProperties(data);
    return;
  }
  float v = 8.0f * h.x * h.y * h.z;
  data->volume = v;
  data->surfaceArea = 8.0f * (h.x * h.y + h.y * h.z + h.z * h.x);
  // The usual m / 12 times the squared full sides, written in half extents: h = (1, 1, 1) gives a
  // volume of 8 and a moment of 16 / 3.
  data->inertia[0] = v * (h.y * h.y + h.z * h.z) / 3.0f;
  data->inertia[1] = v * (h.x * h.x + h.z * h.z) / 3.0f;
  data->inertia[2] = v * (h.x * h.x + h.y * h.y) / 3.0f;
}

void wqPolytopeData_MakeCylinder(wqPolytopeData* data, const wqVector& a, const wqVector& b,
                                 float radius) {
  wqVector axis = wqVec_Xyz(b - a);
  float len2 = wqVec_LengthSq3(axis);
  if (len2 <= WQ_TAU) {
    // A count of 0 makes wqPolytopeData_MakePrism clear the record and return before it reads a
    // point, so a degenerate axis leaves an empty record.
    wqPolytopeData_MakePrism(data, &a, 0, axis, 0.0f);
    return;
  }
  float len = std::sqrt(len2);
  wqVector u = axis * (1.0f / len);
  wqQuat q = wqQuat_FromTo(wqVec(0.0f, 1.0f, 0.0f), u);
  wqVector mid = wqVec_Xyz(a + b) * 0.5f;
  wqVector ring[WQ_CYLINDER_SIDES];
  for (int k = 0; k < WQ_CYLINDER_SIDES; k++) {
    float t = float(k) * WQ_CYLINDER_STEP;
    // The ring lies in the end plane at a. Going from +z towards +x it winds about +y, which q
    // turns onto the axis; wqPolytopeData_MakePrism refuses a ring wound the other way.
    ring[k] =
        wqQuat_Rotate(q, wqVec(radius * std::sin(t), -0.5f * len, radius * std::cos(t))) + mid;
  }
  wqPolytopeData_MakePrism(data, ring, WQ_CYLINDER_SIDES, u, len);
}

void wqPolytopeData_MakePrism(wqPolytopeData* data, const wqVector* points, uint8_t count,
                              const wqVector& direction, float length) {
  wqPolytopeData_Clear(data);
  int32_t n = count;
  if (n < 3 || length * length <= WQ_TAU) return;
  // Half-edge indices are stored as bytes and run up to 6n - 1: 42 points still fit with 251,
  // while 43 would need 257.
  if (n > WQ_PRISM_MAX_POINTS) {
    wqPrintf("wqPolytopeData_MakePrism: %d points exceed the limit of %d\n", n,
             WQ_PRISM_MAX_POINTS);
    return;
  }
  wqVector d = wqVec_Xyz(direction);
  wqVector N =
      wqVec_NormalizeOr(wqVec_Cross(points[1] - points[0], points[2] - points[1]), wqVec_Zero());
  // Wound the other way every face would point inwards and the volume come out negative.
  if (!(wqVec_Dot3(N, d) > 0.0f)) {
    wqPrintf("wqPolytopeData_MakePrism: the polygon does not wind about the direction\n");
    return;
  }
  wqPolytopeData_Allocate(data, 2 * n, n + 2, 6 * n);
  wqVector lift = d * length;
  for (int32_t i = 0; i < n; i++) {
    data->vertices[i] = wqVec_Xyz(points[i]);
    data->vertices[n + i] = wqVec_Xyz(points[i] + lift);
  }
  for (int32_t i = 0; i < n; i++) {
    wqVector pi = data->vertices[i];
    // The side normal is the edge crossed with the extrusion direction, so a slanted direction
    // also gets planes that contain its side faces.
    wqVector m = wqVec_NormalizeOr(wqVec_Cross(data->vertices[(i + 1) % n] - pi, d), wqVec_Zero());
    m.w = wqVec_Dot3(m, pi);
    data->planes[i] = m;
  }
  wqVector bottom = -N;
  bottom.w = -wqVec_Dot3(N, data->vertices[0]);
  wqVector top = N;
  top.w = wqVec_Dot3(N, data->vertices[n]);
  data->planes[n] = bottom;
  data->planes[n + 1] = top;

  int32_t h = 6 * n;
  // Adding m before the second remainder wraps negative values: for i = 0 and n = 4, the index 6 *
  // i - 2 becomes 22.
  auto mod = [](int32_t v, int32_t m) { return uint8_t(((v % m) + m) % m); };
  for (int32_t i = 0; i < n; i++) {
    int32_t j = (i + 1) % n;
    uint8_t side = uint8_t(i), prev = mod(i - 1, n);
    uint8_t bottomCap = uint8_t(n), topCap = uint8_t(n + 1);
    wqHalfEdge* e = &data->halfEdges[6 * i];
    // Three edge pairs per side i: the upright edge at point i, the bottom edge from i to j and
    // the top edge above it. The side loop runs through e[0], e[2], then e[1] and e[4], where e[1]
    // belongs to the block of side j, giving the corners n + i, i, j, n + j. The bottom cap walks
    // the blocks backwards and the top cap forwards, so both wind about their outward normals.
    e[0] = {1, uint8_t(n + i), side, mod(6 * i + 2, h)};
    e[1] = {-1, uint8_t(i), prev, mod(6 * i - 2, h)};
    e[2] = {1, uint8_t(i), side, mod(6 * i + 7, h)};
    e[3] = {-1, uint8_t(j), bottomCap, mod(6 * i - 3, h)};
    e[4] = {1, uint8_t(n + j), side, mod(6 * i, h)};
    e[5] = {-1, uint8_t(n + i), topCap, mod(6 * i + 11, h)};
    data->faceFirstEdges[i] = uint8_t(6 * i);
  }
  data->faceFirstEdges[n] = 3;
  data->faceFirstEdges[n + 1] = 5;
  wqPolytopeData_ComputeMassProperties(data);
}

bool wqPolytopeData_IsValid(const wqPolytopeData* data) {
  int32_t vc = data->vertexCount, fc = data->faceCount, hc = data->halfEdgeCount;
  // The checks build on each other: counts bound the pointers and indices, and the indices must
  // hold before the loops are walked. An odd half-edge count is refused because the last one would
  // have no twin.
  if (vc < 0 || fc < 0 || hc < 0 || vc > WQ_POLYTOPE_MAX_FEATURES ||
      fc > WQ_POLYTOPE_MAX_FEATURES || hc > WQ_POLYTOPE_MAX_FEATURES || (hc & 1)) {
    return false;
  }
  if ((vc && !data->vertices) || (fc && (!data->planes || !data->faceFirstEdges)) ||
      (hc && !data->halfEdges)) {
    return false;
  }
  for (int32_t e = 0; e < hc; e++) {
    const wqHalfEdge& h = data->halfEdges[e];
    if (h.twin != ((e & 1) ? -1 : 1) || h.origin >= vc || h.face >= fc || h.next >= hc)
      return false;
  }
  // Every loop walks back to its first edge along edges of its own face, and no face has fewer
  // than three edges: the walks of the collision code need both to end.
  for (int32_t f = 0; f < fc; f++) {
    int32_t first = data->faceFirstEdges[f];
    if (first >= hc) return false;
    int32_t e = first, steps = 0;
    do {
      // The step limit catches a walk that never returns to its start, such as 0 leading to 1 and
      // 1 leading to itself.
      if (data->halfEdges[e].face != f || ++steps > hc) return false;
      e = data->halfEdges[e].next;
    } while (e != first);
    if (steps < 3) return false;
  }
  return true;
}
