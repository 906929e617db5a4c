#pragma once
// Two convex polytopes: the axis of least penetration among both sets of face normals and the
// edge pairs that form faces of the Minkowski difference, chosen with tolerances that favour
// faces and A's faces over B's; then face clipping (Sutherland-Hodgman against the reference
// face's side planes) or one point between two edges, and a reduction to four points. The
// per-pair cache rebuilds the contact from the chosen axis while it stays within a slop, and
// skips the search while that axis still separates.

#include <cstdint>

#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_polytope.h"

enum wqSatKind : uint32_t {
  WQ_SAT_NONE = 0,
  WQ_SAT_FACE_A = 1,
  WQ_SAT_FACE_B = 2,
  WQ_SAT_EDGES = 3,
};

// A face of A with the support vertex of B found for it, a face of B with A's support vertex,
// or two even half-edges.
struct wqSatQuery {
  float separation;
  uint32_t indexA;
  uint32_t indexB;
  uint32_t kind;
};

struct wqSatContext {
  wqTransformMatrix xf;     // B's frame to A's
  wqTransformMatrix xfInv;  // A's frame to B's
  const wqPolytope* shapeA;
  const wqPolytope* shapeB;
  float r;  // the two skins
  wqSatQuery bestFace;
  wqSatQuery bestEdge;
};

// The incident polygon holds at most 32 vertices and grows by at most one per side plane; the
// clip buffers hold 64, and vertices past them are dropped (a reference face of more than 32
// edges could otherwise overrun them).
constexpr int32_t WQ_CLIP_INCIDENT_MAX = 32;
constexpr int32_t WQ_CLIP_BUFFER = 64;
constexpr int32_t WQ_CLIP_CANDIDATES = 32;

struct wqClipVertex {
  wqVector position;  // reference frame
  uint32_t edgeKey;   // even half-edge of the incident edge starting here, or cut from
  uint64_t key;
};

// A point's key: the feature on A, the feature on B and their kinds in the low word.
inline uint64_t wqContactKey_Make(uint32_t indexA, uint32_t indexB, uint32_t typeA,
                                  uint32_t typeB) {
  return uint64_t(indexA & 0xFF) | uint64_t(indexB & 0xFF) << 8 | uint64_t(typeA & 0xFF) << 16 |
         uint64_t(typeB & 0xFF) << 24;
}

// xf places B in A's frame; the manifold comes back in A's frame.
void wqCollidePolytopes(wqManifold* manifold, wqSatCache* cache, const wqPolytope* a,
                        const wqPolytope* b, const wqTransform& xf);
// The same, but a face manifold whose points all still stand where the clip would put them is
// rebuilt from their features (old holds the last step's manifold, its keys in any frame).
void wqCollidePolytopesAfter(wqManifold* manifold, wqSatCache* cache, const wqManifold* old,
                             const wqPolytope* a, const wqPolytope* b, const wqTransform& xf);
void wqPolytopeSat_Run(wqManifold* manifold, wqSatCache* cache, wqSatContext* context);
void wqSat_QueryFaceA(const wqSatContext* context, wqSatQuery* out, int32_t face);
void wqSat_QueryFaceB(const wqSatContext* context, wqSatQuery* out, int32_t face);
bool wqSat_IsMinkowskiFace(const wqSatContext* context, int32_t edgeA, int32_t edgeB);
void wqSat_QueryEdges(const wqSatContext* context, wqSatQuery* out, int32_t edgeA, int32_t edgeB);
// False when an edge axis separates the pair (the cache then holds it); the best edge pair is
// left in the context.
bool wqSat_FindEdgeSeparation(wqSatContext* context, wqSatCache* cache);

// One edge as the Gauss-map test sees it: the normals of its two faces (left of the edge
// first), its vector and its origin.
struct wqSatEdge {
  wqVector a, b, e, p;
};
wqSatEdge wqSatEdge_Of(const wqPolytope* polytope, int32_t halfEdge);
wqSatEdge wqSatEdge_Moved(const wqSatEdge& edge, const wqTransformMatrix& xf);
// The arcs of the two edges cross on the Gauss map: the edges form a face of the Minkowski
// difference.
bool wqSat_ArcsCross(const wqSatEdge& h, const wqSatEdge& g);
// (b0, b1, b2, b3) to (b1, b0, b3, b2): A's feature first again after B was the reference.
uint64_t wqContactKey_Swap(uint64_t key);

void wqSat_CreateFaceAContact(const wqSatContext* context, wqManifold* manifold,
                              const wqSatQuery& query);
void wqSat_CreateFaceBContact(const wqSatContext* context, wqManifold* manifold,
                              const wqSatQuery& query);
void wqSat_CreateEdgeContact(const wqSatContext* context, wqManifold* manifold,
                             const wqSatQuery& query, bool cached);

// The incident face clipped against the reference face's side planes, in the reference frame
// (xf takes the incident polytope's frame there); the points below the reference face become
// the manifold's.
void wqClipFaceContact(const wqSatContext* context, wqManifold* manifold, int32_t referenceFace,
                       const wqPolytope* reference, int32_t incidentFace,
                       const wqPolytope* incident, const wqTransformMatrix& xf);
// The polygon clipped against the side planes of a reference face pushed out by r; poly and
// spare are two WQ_CLIP_BUFFER buffers that swap, poly holding the result.
int32_t wqClip_AgainstFace(wqClipVertex** poly, wqClipVertex** spare, int32_t count,
                           const wqPolytope* reference, int32_t face, float r);
// The clipped vertices within r below the reference plane become the manifold's points (moved
// onto the plane), at most four after reduction; the normal is the plane's.
void wqClip_CollectPoints(wqManifold* manifold, const wqClipVertex* poly, int32_t count,
                          const wqVector& plane, float r);
// A rebuilt face manifold is clipped again after this many steps in a row, so that a better
// axis or a better choice of four points is found within that many steps.
constexpr uint8_t WQ_CLIP_MAX_REFRESHES = 7;
// A face contact of the cached axis rebuilt from the old manifold's keys: each incident vertex,
// and each cut of an incident edge by a side plane, is found again at the current poses. False,
// with the manifold empty, when any point's feature is gone, has left the reference face, has
// lifted off or has moved along the normal by more than a small share of the slop; the caller
// then clips.
bool wqClip_RefreshFaceContact(const wqSatContext* context, wqManifold* manifold, const wqManifold* old,
                               const wqSatCache* cache);
// Keeps the part of the polygon where n.p <= offset; out holds WQ_CLIP_BUFFER vertices.
int32_t wqClipPolygon(wqClipVertex* out, const wqClipVertex* in, int32_t count,
                      const wqVector& normal, float offset, uint8_t clipKey);
// The four candidates spanning the largest area, from the deepest; the normal must be set.
void wqReduceContacts(wqManifold* manifold, const wqManifoldPoint* candidates, int32_t count);
