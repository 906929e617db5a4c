#pragma once
// Contact manifolds and the pair routines that fill them. A pair routine gets shape A (the one
// of larger shape type) and shape B in one frame and writes up to four points with one normal
// pointing from A to B; impulses and the new-point flag are left to the warm-start matching.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_distance.h"
#include "physics/kestrel/wq_sphere.h"

// The feature of each shape a point comes from; the low 32 bits of a point's key.
struct wqContactFeature {
  uint8_t indexA;
  uint8_t indexB;
  uint8_t typeA;
  uint8_t typeB;
};
static_assert(sizeof(wqContactFeature) == 4, "a feature is one 32-bit word");

enum wqContactFeatureType : uint8_t {
  WQ_FEATURE_FACE = 0,
  WQ_FEATURE_EDGE = 1,
  WQ_FEATURE_VERTEX = 2,
  WQ_FEATURE_EDGE_UNMATCHED = 3,
};

// The feature kind on A, as it sits in a key.
inline uint8_t wqContactKey_TypeA(uint64_t key) { return static_cast<uint8_t>(key >> 16); }

struct alignas(16) wqManifoldPoint {
  wqVector position;  // world
  float separation;   // negative when penetrating
  float normalImpulse;
  uint64_t key;  // feature in the low word; the mesh triangle (0 for convex pairs) in the high word
  uint8_t isNew;
};

constexpr int WQ_MANIFOLD_POINTS = 4;

// A new point: no impulse yet.
inline void wqManifoldPoint_Set(wqManifoldPoint* p, const wqVector& position, float separation,
                                uint64_t key) {
  p->position = wqVec_Xyz(position);
  p->separation = separation;
  p->normalImpulse = 0.0f;
  p->key = key;
  p->isNew = 1;
}

struct alignas(16) wqManifold {
  wqManifoldPoint points[WQ_MANIFOLD_POINTS];
  wqVector normal;  // world, from A to B
  wqVector frictionImpulse;
  wqVector rollingImpulse;
  float twistImpulse;
  int32_t pointCount;
};

// The caches of the pairwise algorithms, kept per convex pair: a wqSimplexCache (closest
// points) or this one (two polytopes).
struct wqSatCache {
  float separation;
  uint8_t indexA;
  uint8_t indexB;
  uint8_t kind;  // 0 none, 1 face of A, 2 face of B, 3 edge pair
  // Steps in a row whose face manifold was rebuilt from its own features rather than clipped
  // (two polytopes only; see wqClip_RefreshFaceContact).
  uint8_t refreshes;
};

// Distances of cores and spheres: the result is the gap between the surfaces (0 when they
// overlap) and the two points are the surface points facing each other.
float wqDistanceSpheres(wqVector* pointA, wqVector* pointB, wqSphere a, wqSphere b);
float wqDistanceSegments(wqVector* pointA, wqVector* pointB, wqCapsule a, wqCapsule b);
float wqDistanceSegmentPoint(wqVector* pointA, wqVector* pointB, wqCapsule a, wqSphere b);

// Both shapes in world space; one point with key 0, or none.
void wqCollideSpheres(wqManifold* manifold, const wqSphere& a, const wqSphere& b);
void wqCollideCapsuleSphere(wqManifold* manifold, const wqCapsule& a, const wqSphere& b);
void wqCollideCapsules(wqManifold* manifold, const wqCapsule& a, const wqCapsule& b);
