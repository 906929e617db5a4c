#pragma once
// The contact solver of one island: per manifold a non-penetration row per point (rigid, or a
// 20 Hz spring when the masses are far apart or A is kinematic), a two-dimensional friction row
// at the manifold's centre, twist friction about the normal and rolling resistance, solved by
// sequential impulses; then position correction on the solver's positions. Its arrays come
// from the step stack for the island's solve, and after the solve the listener gets one report
// per manifold.
//
// Two departures keep stacks standing and overlaps gentle. The rigid rows of one manifold are
// solved as one block while all of them push: one point at a time, the corners of a face pull
// the body round each other and a column of boxes topples within seconds at the game's 8
// velocity iterations. And a position pass of the island solve moves a body by at most
// WQ_CONTACT_MAX_CORRECTION per point, as the joints' limits are bounded, so that bodies made
// overlapping part over several steps instead of being thrown apart in one.

#include <cstdint>

#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_solver.h"

struct wqWorld;
struct wqFixture;
struct wqIsland;
struct wqStackAllocator;

// The approach speed above which restitution acts, and the soft contact's spring.
constexpr float WQ_RESTITUTION_SPEED = 39.37008f;
constexpr float WQ_SOFT_CONTACT_HZ = 20.0f;
constexpr float WQ_SOFT_CONTACT_DAMPING = 0.7f;
constexpr float WQ_SOFT_CONTACT_MASS_RATIO = 10.0f;
constexpr float WQ_SOFT_CONTACT_MIN_SEPARATION = -0.25f;
constexpr float WQ_CONTACT_BLOCK_REGULARISATION = 1e-3f;
// The most one position pass of the island solve moves a body for one contact point. The
// joints' limits take a quarter inch; contacts need more: at the game's gravity a 0.05 s step
// sinks a resting body up to 2 in, and with a quarter inch a lying ragdoll never catches up,
// keeps creeping and sleeps with its joints apart.
constexpr float WQ_CONTACT_MAX_CORRECTION = 1.0f;

struct alignas(16) wqContactVelocityConstraint {
  wqMat33 invInertiaA;
  wqMat33 invInertiaB;
  wqMat33 rollingMass;
  wqVector normal;
  wqVector tangent1;
  wqVector tangent2;
  wqVector anchor;
  wqVector rAxT1, rBxT1, iBrBxT1, iArAxT1;
  wqVector rAxT2, rBxT2, iArAxT2, iBrBxT2;
  wqVector iAn, iBn;  // the inverse inertias times the normal: the twist row's steps
  wqVector masses;            // invMassA, invMassB, massA, massB
  wqVector frictionImpulses;  // tangent 1, tangent 2, twist
  wqVector rollingImpulse;
  wqVector frictionMass;    // m00, m01, m11, twist mass
  wqVector frictionLimits;  // friction, twist scale, rolling resistance
  wqManifold* manifold;
  int32_t fixtureA;
  int32_t fixtureB;
  int32_t islandIndexA;
  int32_t islandIndexB;
  int32_t firstPoint;
  int32_t pointCount;
  // A rigid manifold of two or more points solves their normal rows together: the rows of the
  // inverse of their normal mass matrix (a little regularised: four points on a face leave it
  // singular), used while every point keeps pushing.
  int32_t block;
  wqVector blockInverse[WQ_MANIFOLD_POINTS];
};

struct alignas(16) wqContactVelocityPoint {
  wqVector rAxN, iArAxN, rBxN, iBrBxN;
  wqVector row;     // normal mass, softness, bias, normal impulse
  wqVector report;  // new (1 or 0), approach velocity, tangential speed; zero without a listener
};

struct alignas(16) wqContactPositionConstraint {
  wqMat33 localInvInertiaA;
  wqMat33 localInvInertiaB;
  wqVector normal;
  wqVector masses;  // invMassA, invMassB, massA, massB
  int32_t islandIndexA;
  int32_t islandIndexB;
  int32_t firstPoint;
  int32_t pointCount;  // 0 for a soft contact: the position pass skips it
  // A rigid manifold of two or more points corrects them together: the rows of the inverse of
  // their position mass matrix at set-up (each body's steps scaled by its mass, the diagonal
  // raised as the velocity block's), used while every point keeps pushing.
  int32_t block;
  wqVector blockInverse[WQ_MANIFOLD_POINTS];
};

struct alignas(16) wqContactPositionPoint {
  wqVector localAnchorA;
  wqVector localAnchorB;
  float separation;
  float positionMass;
};

// Four manifolds that share no moving body, lane by lane: each row of the scalar records as x,
// y and z vectors of four lanes. A lane without a manifold (constraint -1) has all rows zero.
struct alignas(16) wqContactBatchPoint {
  wqVector rAxN[3], iArAxN[3], rBxN[3], iBrBxN[3];
  wqVector normalMass, softness, bias, impulse;
};

struct alignas(16) wqContactBatch {
  int32_t constraint[4];
  int32_t slotA[4], slotB[4];  // island slots read; a lane writes back only a body that moves
  int32_t movesA[4], movesB[4];
  int32_t pointCount;          // the most of the four
  int32_t rolling;             // a lane has a rolling row
  int32_t empty;               // a bit per lane without a manifold
  wqVector block;              // lane mask: the manifold's rows may be solved as one block
  wqVector n[3], t1[3], t2[3];
  wqVector rAxT1[3], rBxT1[3], iArAxT1[3], iBrBxT1[3];
  wqVector rAxT2[3], rBxT2[3], iArAxT2[3], iBrBxT2[3];
  wqVector iAn[3], iBn[3];
  wqVector invMassA, invMassB;
  wqVector m00, m01, m11, twistMass;
  wqVector friction, twistScale, rollingLimit;
  wqVector impulse1, impulse2, twist;
  wqVector rollingImpulse[3];
  wqContactBatchPoint points[WQ_MANIFOLD_POINTS];
  wqVector blockInverse[WQ_MANIFOLD_POINTS][WQ_MANIFOLD_POINTS];  // [row][point]
};

struct wqContactSolver {
  const int32_t* contacts;
  int32_t contactCount;
  const wqFixture* fixtures;
  wqContactVelocityConstraint* velocityConstraints;
  wqContactPositionConstraint* positionConstraints;
  wqContactVelocityPoint* velocityPoints;
  wqContactPositionPoint* positionPoints;
  int32_t constraintCount;  // manifolds
  int32_t pointCount;
  bool reports;  // a contact listener reads the points' approach and tangential speeds
  // The batches of wqContactSolver_PlanBatches, in solve order, and their scratch block.
  wqContactBatch* batches;
  int32_t batchCount;
  void* batchScratch;
};

constexpr uint8_t WQ_REPORT_POINT_NEW = 0x1;
constexpr uint8_t WQ_REPORT_POINT_EDGE = 0x2;  // the feature on A is an edge

struct alignas(16) wqContactReportPoint {
  wqVector position;
  float approachVelocity;
  float tangentialSpeed;
  float normalImpulse;
  uint64_t key;
  uint8_t flags;
};

struct alignas(16) wqContactReport {
  wqContactReportPoint points[WQ_MANIFOLD_POINTS];
  wqVector normal;
  wqVector anchor;
  wqVector frictionImpulse;
  wqFixtureHandle fixtureA;
  wqFixtureHandle fixtureB;
  uint32_t count;
};

void wqContactSolver_Begin(wqContactSolver* solver, const int32_t* contacts, int32_t count,
                           wqWorld* world, wqStackAllocator* stack);
void wqContactSolver_End(wqContactSolver* solver, wqStackAllocator* stack);
void wqContactSolver_InitVelocityConstraints(wqContactSolver* solver, wqSolverData* data);
void wqContactSolver_SolveVelocityConstraints(wqContactSolver* solver, wqSolverData* data);
void wqContactSolver_StoreImpulses(wqContactSolver* solver);

// A large island without joints solves its manifolds four at a time, one to a vector lane. The
// manifolds are coloured (first fit, in list order) so that no two of one colour share a body
// that moves; a velocity pass goes colour by colour, and each manifold's rows are the same
// arithmetic as wqContactSolver_SolveVelocityConstraints, lane by lane. Only the order of the
// manifolds differs: within a colour it does not matter, and across colours the pass is the
// same sequential-impulse sweep in another order. Manifolds that find no colour take a batch
// each. Small islands (a column of boxes, a chain) keep the list order, whose sweep from the
// ground up carries a column's weight down within the game's eight iterations.
constexpr int32_t WQ_CONTACT_BATCH_MIN_MANIFOLDS = 64;
constexpr int32_t WQ_CONTACT_BATCH_COLOURS = 24;
// The colours and the batch array, on the stepping thread after wqContactSolver_Begin (the step
// stack is the world's); wqContactSolver_End releases them. Nothing when they do not fit in
// what is left of the step stack: the island keeps the list order.
void wqContactSolver_PlanBatches(wqContactSolver* solver, const wqWorld* world, int32_t bodyCount,
                                 wqStackAllocator* stack);
// In the island's job: the lanes from the constraints of wqContactSolver_InitVelocityConstraints.
void wqContactSolver_FillBatches(wqContactSolver* solver);
void wqContactSolver_SolveVelocityBatches(wqContactSolver* solver, wqSolverData* data);
// The lanes' impulses back into the constraints (before wqContactSolver_StoreImpulses).
void wqContactSolver_EndBatches(wqContactSolver* solver);
// True when no point is deeper than 1.5 x the linear slop (or there is none). Each point's
// correction is at most maxCorrection: WQ_CONTACT_MAX_CORRECTION in the island solve, where
// bodies may have been made overlapping; none in the continuous islands, which start touching.
bool wqContactSolver_SolvePositionConstraints(wqContactSolver* solver, wqSolverData* data,
                                              const wqVector& beta, float maxCorrection);

// The deepest separation of a manifold between a moving body and one that does not move
// (WQ_FLT_MAX without one).
float wqContactSolver_DeepestGround(const wqContactSolver* solver, const wqSolverData* data);
// Shock propagation's ground: each moving body touching one that does not move (static,
// kinematic) given level 0 (the others keep theirs); true when one is deeper in it than
// depth[its slot].
bool wqContactSolver_FindGround(const wqContactSolver* solver, const wqSolverData* data, const float* depth,
                                int16_t* level);
// Every manifold between a moving body and one that does not move corrected in full.
void wqContactSolver_SolveGroundPositions(wqContactSolver* solver, wqSolverData* data);

void wqIsland_ReportContacts(wqIsland* island);
