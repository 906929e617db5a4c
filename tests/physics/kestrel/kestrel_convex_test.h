/*
 * Turns a vertex and face list into the engine's half-edge polytope, checks the result and
 * supplies slow reference answers to compare the engine with. The ready-made shapes go through one
 * builder, which allocates the arrays, links the half-edges and computes planes and then mass
 * properties. The checker takes raw arrays as well as a whole polytope, so it can examine hulls
 * stored elsewhere. The reference distance works on bare points in its own double-precision type
 * and needs neither faces nor the engine's distance code.
 */
#pragma once
// Convex fixtures for the collision tests: polytope data built from a face list the way a loader
// would fill it, a closed-mesh check, and a brute-force distance between convex hulls in double
// precision over every vertex, edge and triangle of the two point sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "physics/kestrel/wq_hooks.h"
#include "physics/kestrel/wq_polytope.h"

// Faces list their vertices counter-clockwise seen from outside.
inline void Convex_DataFromFaces(wqPolytopeData* data, const std::vector<wqVector>& verts,
                                 const std::vector<std::vector<int>>& faces) {
  wqPolytopeData_Init(data);
  // Maps an edge, keyed by its lower then higher vertex, to the first of its two half-edges. Both
  // are pushed at first sight, so twins sit at an even index and the next odd one. For the
  // tetrahedron, face {0,2,1} takes 0, 2 and 4; face {0,1,3} then finds edge 0-1 at 4 and takes 5.
  // An edge must belong to exactly two faces that run it in opposite directions.
  std::map<std::pair<int, int>, int> pairOf;
  std::vector<wqHalfEdge> edges;
  std::vector<std::vector<int>> loops(faces.size());
  for (size_t f = 0; f < faces.size(); f++) {
    const std::vector<int>& loop = faces[f];
    for (size_t i = 0; i < loop.size(); i++) {
      int a = loop[i], b = loop[(i + 1) % loop.size()];
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      int index;
      auto it = pairOf.find(key);
      if (it == pairOf.end()) {
        index = int(edges.size());
        pairOf[key] = index;
        edges.push_back({1, 0, 0, 0});
        edges.push_back({-1, 0, 0, 0});
      } else {
        index = it->second + 1;
      }
      // Vertex, face and half-edge indices are stored in one byte, so a shape may have at most 256
      // of each; larger indices would wrap silently.
      edges[index].origin = uint8_t(a);
      edges[index].face = uint8_t(f);
      loops[f].push_back(index);
    }
  }
  data->vertexCount = int32_t(verts.size());
  data->faceCount = int32_t(faces.size());
  data->halfEdgeCount = int32_t(edges.size());
  data->vertices = static_cast<wqVector*>(wqAlloc(data->vertexCount * 16, 16));
  data->planes = static_cast<wqVector*>(wqAlloc(data->faceCount * 16, 16));
  data->halfEdges = static_cast<wqHalfEdge*>(wqAlloc(data->halfEdgeCount * 4, 16));
  data->faceFirstEdges = static_cast<uint8_t*>(wqAlloc(data->faceCount, 16));
  for (size_t i = 0; i < verts.size(); i++)
    data->vertices[i] = wqVec(verts[i].x, verts[i].y, verts[i].z);
  for (size_t f = 0; f < faces.size(); f++) {
    const std::vector<int>& loop = loops[f];
    for (size_t i = 0; i < loop.size(); i++)
      edges[loop[i]].next = uint8_t(loop[(i + 1) % loop.size()]);
    data->faceFirstEdges[f] = uint8_t(loop[0]);
    // Newell's normal of the loop, offset through its first vertex.
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < faces[f].size(); i++) {
      const wqVector& a = verts[faces[f][i]];
      const wqVector& b = verts[faces[f][(i + 1) % faces[f].size()]];
      // Summing over the loop's edges gives a vector along the outward normal with twice the
      // face's area as length. The octahedron face {0,2,4} with a = 1 sums to (1,1,1), so its
      // plane is (0.577, 0.577, 0.577) with w = 0.577. A face without area would divide by zero
      // below.
      n[0] += double(a.y - b.y) * (a.z + b.z);
      n[1] += double(a.z - b.z) * (a.x + b.x);
      n[2] += double(a.x - b.x) * (a.y + b.y);
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const wqVector& p = verts[faces[f][0]];
    wqVector plane = wqVec(float(n[0] / len), float(n[1] / len), float(n[2] / len));
    // A point x lies on the plane when dot(normal, x) equals w, and inside when it is smaller. The
    // checker below relies on this sign.
    plane.w = wqVec_Dot3(plane, p);
    data->planes[f] = plane;
  }
  // Copied only now, because the loop above was still filling in the `next` links.
  std::copy(edges.begin(), edges.end(), data->halfEdges);
  wqPolytopeData_ComputeMassProperties(data);
}

// The fixed faces wind outwards only if v[3] lies on the side that (v1-v0) x (v2-v0) points to, as
// with the origin followed by the x, y and z unit points. Swapping two vertices turns the shape
// inside out.
inline void Convex_Tetrahedron(wqPolytopeData* data, const wqVector v[4]) {
  Convex_DataFromFaces(data, {v[0], v[1], v[2], v[3]},
                       {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
}

// Needs a > 0: zero leaves faces without area, and a negative value mirrors the points and
// reverses the winding.
inline void Convex_Octahedron(wqPolytopeData* data, float a) {
  std::vector<wqVector> v = {wqVec(a, 0, 0),  wqVec(-a, 0, 0), wqVec(0, a, 0),
                             wqVec(0, -a, 0), wqVec(0, 0, a),  wqVec(0, 0, -a)};
  Convex_DataFromFaces(
      data, v,
      {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
}

// Every loop closes on its own face with at least three edges, lies in its face's plane and
// winds counter-clockwise about the outward normal; twins run the same edge backwards; every
// vertex lies inside every plane.
inline void Convex_ExpectClosedConvex(const wqVector* v, int vc, const wqVector* planes, int fc,
                                      const wqHalfEdge* e, int hc, const uint8_t* first,
                                      float tol) {
  for (int h = 0; h < hc; h++) {
    // `twin` is a signed step, not an index: half-edge 6 holds +1 and 7 holds -1. Flipping the
    // lowest bit of the index gives the same answer.
    const wqHalfEdge& t = e[h + e[h].twin];
    EXPECT_EQ(h + e[h].twin, h ^ 1) << "half-edge " << h;
    EXPECT_EQ(t.origin, e[e[h].next].origin) << "the twin of " << h << " starts where it ends";
  }
  for (int f = 0; f < fc; f++) {
    int h = first[f], steps = 0;
    double n[3] = {0, 0, 0};
    do {
      // A broken `next` chain might never come back to the first edge. ASSERT leaves the function
      // at that point, where EXPECT would loop forever.
      ASSERT_LT(steps++, hc) << "face " << f << " does not close";
      EXPECT_EQ(e[h].face, f);
      const wqVector& a = v[e[h].origin];
      const wqVector& b = v[e[e[h].next].origin];
      EXPECT_NEAR(wqVec_Dot3(planes[f], a), planes[f].w, tol) << "face " << f;
      // The cross products of successive corners add up to twice the area vector. The origin's
      // share cancels around a closed loop, so the shape need not be centred.
      n[0] += double(a.y) * b.z - double(a.z) * b.y;
      n[1] += double(a.z) * b.x - double(a.x) * b.z;
      n[2] += double(a.x) * b.y - double(a.y) * b.x;
      h = e[h].next;
    } while (h != first[f]);
    EXPECT_GE(steps, 3);
    double dot = n[0] * planes[f].x + n[1] * planes[f].y + n[2] * planes[f].z;
    EXPECT_GT(dot, 0.0) << "face " << f << " winds clockwise about its normal";
    EXPECT_NEAR(wqVec_LengthSq3(planes[f]), 1.0f, 1e-5f);
    for (int i = 0; i < vc; i++) EXPECT_LE(wqVec_Dot3(planes[f], v[i]) - planes[f].w, tol);
  }
}

inline void Convex_ExpectClosedConvex(const wqPolytopeData& d, float tol = 1e-4f) {
  Convex_ExpectClosedConvex(d.vertices, d.vertexCount, d.planes, d.faceCount, d.halfEdges,
                            d.halfEdgeCount, d.faceFirstEdges, tol);
}

// Double-precision geometry for the reference distance.
struct D3 {
  double x, y, z;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 ToD3(const wqVector& v) { return {v.x, v.y, v.z}; }
inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Closest point of triangle abc to p (Voronoi regions).
inline D3 Ref_ClosestOnTriangle(D3 p, D3 a, D3 b, D3 c) {
  D3 ab = b - a, ac = c - a, ap = p - a;
  double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  D3 bp = p - b;
  double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  D3 cp = p - c;
  double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Reached when p projects inside the triangle; va, vb and vc are then unscaled weights of a, b
  // and c. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25, 0.25, 1) they are 0.5, 0.25
  // and 0.25, giving (0.25, 0.25, 0).
  double denom = 1.0 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Squared distance of segments p1q1 and p2q2.
inline double Ref_SegmentSegment2(D3 p1, D3 q1, D3 p2, D3 q2) {
  D3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  double s, t;
  if (a <= 1e-18 && e <= 1e-18) {
    s = t = 0;
  } else if (a <= 1e-18) {
    s = 0;
    t = Clamp01(f / e);
  } else {
    double c = Dot(d1, r);
    if (e <= 1e-18) {
      t = 0;
      s = Clamp01(-c / a);
    } else {
      double b = Dot(d1, d2), den = a * e - b * b;
      // Parallel segments have no single solution, so s starts at 0 and the clamping of t corrects
      // it. For (0,0)-(1,0) against (2,1)-(3,1), t comes out as -2 and is clamped to 0, s is
      // solved again as 1, and the squared distance is 2.
      s = den > 1e-18 ? Clamp01((b * f - c * e) / den) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = Clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = Clamp01((b - c) / a);
      }
    }
  }
  D3 k = (p1 + d1 * s) - (p2 + d2 * t);
  return Dot(k, k);
}

// The distance between the convex hulls of two separated point sets: the closest features are
// a vertex against a triangle or an edge against an edge of the two sets, and no feature of the
// sets lies closer than the hulls do.
inline double Ref_HullDistance(const std::vector<D3>& a, const std::vector<D3>& b) {
  // Holds the squared distance throughout, so one square root at the end is enough.
  double best = 1e300;
  auto pointTriangles = [&](const std::vector<D3>& points, const std::vector<D3>& tris) {
    size_t n = tris.size();
    for (const D3& p : points) {
      for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
          for (size_t k = j + 1; k < n; k++) {
            D3 q = Ref_ClosestOnTriangle(p, tris[i], tris[j], tris[k]) - p;
            best = std::min(best, Dot(q, q));
          }
    }
  };
  pointTriangles(a, b);
  pointTriangles(b, a);
  // Starting j at i and l at k includes segments of zero length, so vertex-vertex and vertex-edge
  // pairs are covered even for sets too small to form a triangle. Eight points a side make 36
  // segments each, 1296 pairs.
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = i; j < a.size(); j++)
      for (size_t k = 0; k < b.size(); k++)
        for (size_t l = k; l < b.size(); l++) {
          best = std::min(best, Ref_SegmentSegment2(a[i], a[j], b[k], b[l]));
        }
  return std::sqrt(best);
}

inline wqQuat Convex_RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> g(0.0f, 1.0f);
  // Four normal samples scaled to unit length give evenly spread rotations. Braces evaluate them
  // left to right, so a given generator state fills x, y, z and w in a fixed order.
  wqQuat q = {g(rng), g(rng), g(rng), g(rng)};
  float inv = 1.0f / std::sqrt(wqQuat_LengthSq(q));
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// The axis may have any length but zero, since it is normalised first, and the angle is in
// radians. A quarter turn about z gives (0, 0, 0.707, 0.707).
inline wqQuat Convex_AxisAngle(const wqVector& axis, float angle) {
  wqVector u = axis * (1.0f / wqVec_Length3(axis));
  float s = std::sin(0.5f * angle);
  return {u.x * s, u.y * s, u.z * s, std::cos(0.5f * angle)};
}
