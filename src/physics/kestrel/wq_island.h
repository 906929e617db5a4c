#pragma once
// Islands: the awake bodies of one step joined by touching contacts and joints, each solved on
// its own by one job. The builder works on the stepping thread; a job writes only its island's
// bodies, contacts and joints (static bodies, shared by islands, are only read).

#include <cstdint>

#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_joint.h"
#include "physics/kestrel/wq_solver.h"

struct wqWorld;
struct wqBody;
struct wqFixture;
struct wqContact;
struct wqStackAllocator;
struct wqToiGroup;
class wqContactListener;

struct alignas(16) wqTimeStep {
  wqVector dt;  // all lanes
  wqVector invDt;
  wqVector dtRatio;  // dt x the last positive step's inverse: scales warm starts
  int32_t velocityIterations;
  int32_t positionIterations;
  uint8_t warmStarting;
  uint8_t allowSleep;
  uint8_t clearForces;
};

struct alignas(16) wqIsland {
  uint16_t world;
  wqVector gravity;
  wqBody* bodies;
  int32_t bodyHighWater;
  wqJoint* joints;
  int32_t jointHighWater;
  wqFixture* fixtures;
  wqContact* contacts;
  wqContactListener* contactListener;
  wqStackAllocator* stack;
  wqJointKindRecords jointKinds;
  wqContactSolver contactSolver;
  wqTimeStep step;
  int32_t* bodyList;  // one step-stack block holds the three lists
  int32_t* contactList;
  int32_t* jointList;
  wqSolverPosition* positions;
  wqSolverVelocity* velocities;
  wqMat33* inverseInertias;
  int32_t bodyCount;
  int32_t jointCount;
  int32_t contactCount;
  wqIsland* next;
  // The joint group a continuous island moves as a whole, in a step-stack block taken before the
  // island's own blocks and released after them; null for every other island.
  wqToiGroup* toiGroup;
};

// What island building has gathered for one island (world indices).
struct wqIslandBuilder {
  wqWorld* world;
  const wqTimeStep* step;
  const int32_t* bodies;
  const int32_t* contacts;
  const int32_t* joints;
  int32_t bodyCount;
  int32_t contactCount;
  int32_t jointCount;
};

// The sleep rule: half a second below both speeds.
constexpr float WQ_LINEAR_SLEEP_TOLERANCE = 1.9685039f;
constexpr float WQ_ANGULAR_SLEEP_TOLERANCE = 0.08726647f;
constexpr float WQ_TIME_TO_SLEEP = 0.5f;
constexpr float WQ_POSITION_CORRECTION = 0.2f;

void wqIsland_Init(wqIsland* island, const wqIslandBuilder* builder);
void wqIsland_Release(wqIsland* island);
// Reports and releases every island of a list linked newest first, and returns the records to
// the block allocator.
void wqIsland_FinishList(wqWorld* world, wqIsland* islands);
void wqIsland_SolveJob(void* island);
void wqIsland_Solve(wqIsland* island);
// The island's step and solver arrays as the joint and contact calls take them.
wqSolverData wqIsland_SolverData(wqIsland* island);

// Shock propagation, after the position passes of an island with joints, when the passes left a
// body deeper in what does not move than it was before them (deepestBefore) and deeper than
// half its thickness (WQ_SHOCK_DEPTH at the least): the bodies touching what does not move are
// level 0, each joint from a body with a level gives its other body the next, the manifolds
// with what does not move are corrected in full, then the joints in that order, each with its
// lower body held still, so that a chain standing on one contact (whose weight the iterations
// do not carry up within a step) is set on it link by link. A body so moved keeps no speed into
// what it was moved out of, nor towards its support. Joints of conditioned masses (ragdolls),
// and islands past these sizes, are left to the passes alone.
constexpr float WQ_SHOCK_DEPTH = 0.25f;
constexpr int32_t WQ_SHOCK_MAX_BODIES = 256;
constexpr int32_t WQ_SHOCK_MAX_JOINTS = 256;
struct wqShockJoints {
  void* context;
  // Joint k of the island and the kind records it is solved with.
  wqJoint* (*at)(void* context, int32_t k, const wqJointKindRecords** kinds);
  int32_t count;
};
void wqIsland_SolveShock(wqIsland* island, wqSolverData* data, float deepestBefore, const wqShockJoints& joints);

// One implicit Euler step of the gyroscopic term, in body coordinates.
wqVector wqGyroscopicCorrection(const wqQuat& rotation, const wqMat33& inertia,
                                const wqVector& angularVelocity, float dt);

// The world step's phases (wqWorld_Step is with the world).
void wqWorld_StepInternal(wqWorld* world, const wqVector& dt, int32_t velocityIterations,
                          int32_t positionIterations, uint8_t clearForces);
void wqWorld_Solve(wqWorld* world, const wqTimeStep* step);
void wqWorld_ClearIslandStamps(wqWorld* world);
