#pragma once
// Time of impact: the first fraction of the step at which two moving convex shapes come within a
// small target distance, by conservative advancement over both bodies' sweeps. At each time the
// closest features become a separating axis, the deepest vertex pair along it at the end of the
// step is found, and a secant-bisection root finder brings that pair to the target.

#include <cstdint>

#include "physics/kestrel/wq_distance.h"

// The motion of one body over the step, laid out as the sweep inside the body record.
struct wqSweep {
  wqVector center;       // centre of mass at the end of the step
  wqQuat rotation;       // at the end of the step
  wqVector localCenter;  // centre of mass in the body frame
  wqVector center0;      // at fraction alpha0
  wqQuat rotation0;
  wqVector alpha0;  // in all lanes
};

enum wqTOIState : uint32_t {
  WQ_TOI_TOUCHING = 0,
  WQ_TOI_SEPARATED = 1,
  WQ_TOI_FAILED = 2,  // or overlapping
};

constexpr int32_t WQ_TOI_MAX_PASSES = 20;
constexpr int32_t WQ_TOI_MAX_PUSHES = 32;
constexpr int32_t WQ_TOI_MAX_ROOT_ITERATIONS = 50;

struct wqTOIInput {
  wqSimplexCache cache;
  wqDistanceProxy proxyA;
  wqDistanceProxy proxyB;
  wqSweep sweepA;
  wqSweep sweepB;
};

struct wqTOIOutput {
  wqSimplexCache cache;  // of the last distance query
  wqVector pointA;       // witness points of the last distance query, world
  wqVector pointB;
  float t;
  uint32_t state;  // preset by the caller
};

enum wqSeparationKind : int32_t {
  WQ_SEPARATION_POINTS = 0,
  WQ_SEPARATION_FACE_A = 1,
  WQ_SEPARATION_FACE_B = 2,
  WQ_SEPARATION_EDGES = 3,
};

struct wqSeparationFunction {
  const wqDistanceProxy* proxyA;
  const wqDistanceProxy* proxyB;
  wqSweep sweepA;
  wqSweep sweepB;
  int32_t kind;
  wqVector localPoint;  // in the frame of the face's body
  // World for points; local for faces; for edges the world direction of the distance result,
  // kept only for its sign.
  wqVector axis;
  wqVector edgeA;  // local
  wqVector edgeB;
};

void wqTimeOfImpact(wqTOIOutput* output, const wqTOIInput& input);
// The body transform at a fraction of the remaining sweep.
void wqSweep_GetTransform(const wqSweep& sweep, wqTransform* out, float beta);
// Moves the start of the sweep forward to alpha; never backwards.
void wqSweep_Advance(wqSweep* sweep, float alpha);

void wqSeparationFunction_Initialize(wqSeparationFunction* fn, const wqDistanceOutput& distance,
                                     const wqDistanceProxy* proxyA, const wqDistanceProxy* proxyB,
                                     const wqSweep& sweepA, const wqSweep& sweepB, float t,
                                     bool edgesAllowed);
// The deepest vertex pair along the axis at t; false when an edge axis has flipped or vanished.
bool wqSeparationFunction_FindMinSeparation(const wqSeparationFunction* fn, float* separation,
                                            int32_t* indexA, int32_t* indexB, float t);
bool wqSeparationFunction_Evaluate(const wqSeparationFunction* fn, float* separation,
                                   int32_t indexA, int32_t indexB, float t);
