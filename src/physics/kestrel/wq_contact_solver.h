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
  wqVector report;  // new (1 or 0), approach velocity, tangential speed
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
