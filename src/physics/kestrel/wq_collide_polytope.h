#pragma once
// A sphere or a capsule against a convex polytope, both in the polytope's frame: the closest
// points of the cores (warm-started by the pair's simplex cache) give the contact while the
// cores are clearly apart; when they touch, the deepest face (sphere) or a small separating-axis
// test over faces and edges (capsule) decides. A capsule lying flat on a face is clipped to it
// and gives two points.

#include <cstdint>

#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_polytope.h"

enum wqPolytopeCapsuleKind : uint32_t {
  WQ_CAPSULE_QUERY_FACE = 0,
  WQ_CAPSULE_QUERY_EDGE = 1,
  WQ_CAPSULE_QUERY_NONE = 2,
};

struct wqPolytopeCapsuleContext {
  const wqPolytope* polytope;
  wqCapsule capsule;  // radius 0: the core segment
  float rA;           // the polytope's skin
  float rB;           // the capsule's radius
  float bestSeparation;
  uint32_t bestIndex;
  uint32_t bestKind;
};

void wqCollideConvexSphere(wqManifold* manifold, wqSimplexCache* cache, const wqPolytope* a,
                           const wqSphere& b);
void wqCollidePolytopeCapsule(wqManifold* manifold, wqSimplexCache* cache, const wqPolytope* a,
                              const wqCapsule& b);
void wqPolytopeCapsule_Run(wqPolytopeCapsuleContext* context, wqManifold* manifold,
                           wqSimplexCache* cache);
void wqPolytopeCapsule_EdgeQuery(const wqPolytopeCapsuleContext* context, float* separation,
                                 int32_t halfEdge);
void wqPolytopeCapsule_FaceContact(const wqPolytopeCapsuleContext* context, wqManifold* manifold);
void wqPolytopeCapsule_EdgeContact(const wqPolytopeCapsuleContext* context, wqManifold* manifold);
