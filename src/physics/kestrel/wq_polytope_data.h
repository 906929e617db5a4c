#pragma once
// Convex polyhedron descriptions: vertices, face planes, a half-edge topology and mass
// properties at unit density. A level's collision set keeps many and lets polytopes share their
// arrays; the builders make temporary ones (boxes, cylinders, prisms) that fixtures deep-copy.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_shape.h"

// Indices are bytes, so no record has more vertices, faces or half-edges than this.
constexpr int32_t WQ_POLYTOPE_MAX_FEATURES = 256;
// 6n half-edges must fit the byte indices.
constexpr int32_t WQ_PRISM_MAX_POINTS = 42;
// No box is thinner than four linear slops in any axis.
constexpr float WQ_BOX_MIN_HALF_EXTENT = 0.1968504f;

// Half-edges come in pairs (2k, 2k + 1): the twin is at index + twin.
struct wqHalfEdge {
  int8_t twin;
  uint8_t origin;
  uint8_t face;  // the face on the half-edge's left
  uint8_t next;  // around the same face, counter-clockwise seen from outside
};
static_assert(sizeof(wqHalfEdge) == 4, "half-edges are four bytes");

struct wqPolytopeData {
  wqVector* vertices;  // w = 0
  wqVector* planes;    // unit outward normal, offset in w: inside when n.x <= w
  // One 2-byte entry per face (vertex), the material number in the first byte, or null. Owned by
  // whoever loaded the record: never allocated or released here.
  const uint8_t* faceMaterials;
  const uint8_t* vertexMaterials;
  wqHalfEdge* halfEdges;
  uint8_t* faceFirstEdges;
  float centroid[3];
  int32_t vertexCount;
  int32_t faceCount;
  int32_t halfEdgeCount;
  float volume;
  float surfaceArea;
  float inertia[6];  // unit density, about the origin: Ixx Iyy Izz Ixy Ixz Iyz (signed products)
  int32_t tag;       // -1 unset
  uint16_t number;   // 0 unset
};

void wqPolytopeData_Init(wqPolytopeData* data);
// Releases the four arrays; the material arrays are only forgotten.
void wqPolytopeData_Clear(wqPolytopeData* data);
void wqPolytopeData_Destroy(wqPolytopeData* data);
void wqPolytopeData_ComputeMassProperties(wqPolytopeData* data);
void wqPolytopeData_MakeBox(wqPolytopeData* data, const wqVector& halfExtents);
void wqPolytopeData_MakeTransformedBox(wqPolytopeData* data, const wqTransform& xf,
                                       const wqVector& halfExtents);
// A 16-sided prism inscribed in the cylinder; equal points give an empty record.
void wqPolytopeData_MakeCylinder(wqPolytopeData* data, const wqVector& a, const wqVector& b,
                                 float radius);
// The convex polygon must wind so that (P1 - P0) x (P2 - P1) points along the unit direction.
// Fewer than three points, more than 42, a zero length or a polygon wound against the direction
// leave the record empty.
void wqPolytopeData_MakePrism(wqPolytopeData* data, const wqVector* points, uint8_t count,
                              const wqVector& direction, float length);

// The record's counts fit the byte indices and every index stays inside its array, every face
// loop closing on its own face: what a polytope may be built from.
bool wqPolytopeData_IsValid(const wqPolytopeData* data);

// The polyhedral integrals over the fan triangles of every face: volume, first moments, the
// second moments x^2 y^2 z^2 and the products xy yz zx; surface area on the side.
struct wqPolytopeIntegrals {
  float volume;
  float surfaceArea;
  wqVector first;
  wqVector second;
  wqVector products;
};
void wqPolytope_Integrate(wqPolytopeIntegrals* out, const wqVector* vertices,
                          const wqHalfEdge* halfEdges, const uint8_t* faceFirstEdges,
                          int32_t faceCount);
// First moments over the volume when it is positive, else zero.
wqVector wqPolytopeIntegrals_Centroid(const wqPolytopeIntegrals& in);
