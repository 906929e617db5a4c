#pragma once
// Closest points between two convex shapes, each a cloud of core vertices with a skin radius:
// simplex descent over the Minkowski difference B - A, warm-started from the vertex indices of
// the last call's final simplex so that a resting pair needs one or two passes.

#include <cstdint>

#include "physics/kestrel/wq_shape.h"

// The vertex indices of a final simplex, kept per pair between steps. 255 marks an empty entry;
// the count is the number of leading entries of indexA below it.
struct wqSimplexCache {
  float metric;
  uint8_t indexA[4];
  uint8_t indexB[4];
};

constexpr uint8_t WQ_SIMPLEX_EMPTY = 255;
constexpr int32_t WQ_DISTANCE_MAX_PASSES = 20;

inline void wqSimplexCache_Reset(wqSimplexCache* cache) {
  cache->metric = 0.0f;
  for (int k = 0; k < 4; k++) cache->indexA[k] = cache->indexB[k] = WQ_SIMPLEX_EMPTY;
}
inline int32_t wqSimplexCache_Count(const wqSimplexCache& cache) {
  int32_t n = 0;
  while (n < 4 && cache.indexA[n] != WQ_SIMPLEX_EMPTY) n++;
  return n;
}

// One shape as the query sees it: its own vertex storage, read in place.
struct wqDistanceProxy {
  const wqVector* vertices;
  int32_t count;  // at least 1
  float radius;
};

struct wqDistanceInput {
  wqDistanceProxy proxyA;
  wqDistanceProxy proxyB;
  wqTransform transformA;
  wqTransform transformB;
  wqSimplexCache cache;
  uint8_t useRadii;
};

struct wqDistanceOutput {
  wqVector pointA;  // witness points, in the transforms' frame
  wqVector pointB;
  wqVector normal;  // unit, A towards B; zero when the cores overlap or no direction was found
  wqSimplexCache cache;
  float distance;
  int32_t passes;  // support steps taken, at most WQ_DISTANCE_MAX_PASSES
};

struct wqSimplexVertex {
  wqVector w;  // wB - wA
  wqVector wA;
  wqVector wB;
  float weight;
  uint32_t indexA;
  uint32_t indexB;
};

struct wqSimplex {
  wqSimplexVertex v[4];
  int32_t count;
};

void wqDistance(wqDistanceOutput* output, const wqDistanceInput& input);
// Sphere: its centre; capsule: its two points; triangle: its three vertices; polytope: its
// vertex array. Any other kind gets only its radius (callers zero the proxy first).
void wqDistanceProxy_Set(wqDistanceProxy* proxy, const wqShape* shape);
// The vertex farthest along the direction; the lowest index among equal maxima.
int32_t wqDistanceProxy_GetSupport(const wqDistanceProxy& proxy, const wqVector& direction,
                                   wqVector* vertex);

// Reduce the simplex to the feature closest to the origin and give the next search direction;
// false when the simplex is degenerate.
bool wqSimplex_Solve2(wqSimplex* simplex, wqVector* direction);
bool wqSimplex_Solve3(wqSimplex* simplex, wqVector* direction);
bool wqSimplex_Solve4(wqSimplex* simplex, wqVector* direction);
void wqSimplex_GetWitnessPoints(const wqSimplex& simplex, wqVector* pointA, wqVector* pointB);
