#pragma once
// What the island solve hands to every joint and contact call: the step, and the island's
// compact per-body arrays indexed by a body's island slot.

#include <cstdint>

#include "physics/kestrel/wq_math.h"

struct wqBody;
struct wqContact;

struct wqSolverPosition {
  wqVector c;  // centre of mass
  wqQuat q;
};

struct wqSolverVelocity {
  wqVector v;
  wqVector w;
};

struct alignas(16) wqSolverData {
  wqVector h;  // all lanes
  wqVector invH;
  wqVector dtRatio;
  int32_t velocityIterations;
  int32_t positionIterations;
  uint8_t warmStarting;
  uint8_t allowSleep;
  uint8_t clearForces;
  // Set for the joint groups of continuous collision: a point apart by a positive separation
  // may close that gap within the step and no more (the targets a member has yet to reach),
  // and no point bounces.
  uint8_t speculative;
  wqSolverPosition* positions;
  wqSolverVelocity* velocities;
  wqMat33* inverseInertias;  // world frame
  wqBody* bodies;
  wqContact* contacts;
};
