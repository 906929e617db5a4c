#pragma once
// Mesh triangles against spheres, capsules and polytopes, one triangle at a time with the other
// shape in the triangle's (the mesh's) frame. Triangles are one-sided: nothing whose centre lies
// behind the face touches it. Contacts whose normal would point across an interior edge
// towards a coplanar or gently folded neighbour are dropped or left to that neighbour, so
// objects slide over shared edges without catching. Every point carries the triangle's index in
// the high word of its key.

#include <cstdint>

#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_sat.h"
#include "physics/kestrel/wq_triangle.h"

// The triangle's index into the high word of every point's key.
void wqManifold_TagTriangle(wqManifold* manifold, int32_t triangleIndex);
// The unit normals of the triangles across AB, BC and CA: -n for an edge whose neighbour point
// is the triangle's own opposite vertex.
void wqTriangle_GetNeighbourNormals(const wqTriangle* triangle, wqVector out[3]);

void wqCollideTriangleSphere(wqManifold* manifold, wqSimplexCache* cache,
                             const wqTriangle* triangle, const wqSphere& sphere);
void wqCollideTriangleCapsule(wqManifold* manifold, wqSimplexCache* cache,
                              const wqTriangle* triangle, const wqCapsule& capsule);
// xf places the polytope in the triangle's frame.
void wqCollideTrianglePolytope(wqManifold* manifold, wqSatCache* cache, const wqTriangle* triangle,
                               const wqPolytope* polytope, const wqTransform& xf);

enum wqTriangleCapsuleKind : uint32_t {
  WQ_TRIANGLE_QUERY_FACE = 0,
  WQ_TRIANGLE_QUERY_EDGE = 1,
  WQ_TRIANGLE_QUERY_NONE = 2,
};

struct wqTriangleCapsuleContext {
  wqTriangle triangle;
  wqCapsule capsule;
  float rT;  // the triangle's margin
  float rB;  // the capsule's radius
  wqVector normal;
  wqVector neighbourNormals[3];
  float bestSeparation;
  uint32_t bestIndex;
  uint32_t bestKind;
};

void wqTriangleCapsule_Run(wqTriangleCapsuleContext* context, wqManifold* manifold,
                           wqSimplexCache* cache);
void wqTriangleCapsule_EdgeQuery(const wqTriangleCapsuleContext* context, float* separation,
                                 int32_t edge);
// False (no point) when the capsule's segment does not keep two points over the face.
bool wqTriangleCapsule_FaceContact(const wqTriangleCapsuleContext* context, wqManifold* manifold);
void wqTriangleCapsule_EdgeContact(const wqTriangleCapsuleContext* context, wqManifold* manifold);

// The separating-axis test with the triangle's contact limits standing in for polytope A: the
// front face and one limit plane per edge. xf takes B's frame to the triangle's.
struct wqTriangleSatContext {
  wqTransformMatrix xf;
  wqTransformMatrix xfInv;
  wqTriangleContactLimits limits;
  const wqPolytope* shapeB;
  float r;  // B's skin and the triangle's
  int32_t triangleIndex;
  wqSatQuery bestFace;
  wqSatQuery bestEdge;
};

void wqTrianglePolytope_Run(wqManifold* manifold, wqSatCache* cache, wqTriangleSatContext* context);
void wqTrianglePolytope_QueryFaceA(const wqTriangleSatContext* context, wqSatQuery* out,
                                   int32_t plane);
void wqTrianglePolytope_QueryFaceB(const wqTriangleSatContext* context, wqSatQuery* out,
                                   int32_t face);
bool wqTrianglePolytope_IsMinkowskiFace(const wqTriangleSatContext* context, int32_t edge,
                                        int32_t halfEdgeB);
void wqTrianglePolytope_QueryEdges(const wqTriangleSatContext* context, wqSatQuery* out,
                                   int32_t edge, int32_t halfEdgeB);
// False when an edge axis separates (the cache then holds it).
bool wqTrianglePolytope_FindEdgeSeparation(wqTriangleSatContext* context, wqSatCache* cache);
// False: this triangle makes no contact (a neighbour's plane won, or the normal is not
// allowed); true: handled, with or without points.
bool wqTrianglePolytope_FaceAContact(const wqTriangleSatContext* context, wqManifold* manifold,
                                     const wqSatQuery& query);
bool wqTrianglePolytope_FaceBContact(const wqTriangleSatContext* context, wqManifold* manifold,
                                     const wqSatQuery& query);
bool wqTrianglePolytope_EdgeContact(const wqTriangleSatContext* context, wqManifold* manifold,
                                    const wqSatQuery& query, bool cached);
