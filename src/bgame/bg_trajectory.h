#pragma once
// Trajectories: closed-form motion from a start time, evaluated identically by the server's
// game logic and the client game. pos carries an entity's origin, apos its angles (degrees).

#include <cstdint>

#include "bgame/bg_state.h"

struct DObj;

// The motion laws by trType (sent in 4 bits, so 15 can arrive as well).
using TrajectoryType = uint32_t;
constexpr TrajectoryType TR_STATIONARY = 0;
constexpr TrajectoryType TR_INTERPOLATE = 1;
constexpr TrajectoryType TR_LINEAR = 2;
constexpr TrajectoryType TR_LINEAR_STOP = 3;  // moves for trDuration ms, then stays
constexpr TrajectoryType TR_SINE = 4;         // period trDuration ms, trDelta the amplitude
constexpr TrajectoryType TR_GRAVITY = 5;
constexpr TrajectoryType TR_GRAVITY_6 = 6;
constexpr TrajectoryType TR_ACCELERATE = 7;
constexpr TrajectoryType TR_DECELERATE = 8;
// On pos: the origin and angles follow the root motion of the entity's animation 1.
constexpr TrajectoryType TR_ANIMATED = 11;
constexpr TrajectoryType TR_LINEAR_12 = 12;
constexpr TrajectoryType TR_GRAVITY_13 = 13;
constexpr TrajectoryType TR_STATIONARY_14 = 14;
constexpr float BG_TRAJECTORY_GRAVITY = 800.0f;

void BG_EvaluateTrajectoryPos(uint32_t trType, int32_t trTime, int32_t trDuration,
                              const float* trBase, const float* trDelta, int32_t time, float* out);
// Types 9, 10, 11 and above 14 have no velocity law: a level-1 error. Callers holding a
// trajectory from outside (a snapshot, a baseline) test BG_TrajectoryHasVelocity first.
void BG_EvaluateTrajectoryDelta(uint32_t trType, int32_t trTime, int32_t trDuration,
                                const float* trBase, const float* trDelta, int32_t time,
                                float* out);
inline bool BG_TrajectoryHasVelocity(uint32_t trType) {
  return trType <= TR_DECELERATE || (trType >= TR_LINEAR_12 && trType <= TR_STATIONARY_14);
}
// The client-physics laws: the server keeps the entity at its bases, the clients move it (9
// launched with its deltas, 10 starting from them as velocities). Stationary for the position
// law, without a velocity law.
constexpr TrajectoryType TR_CLIENT_PHYSICS_LAUNCH = 9;
constexpr TrajectoryType TR_CLIENT_PHYSICS_VELOCITY = 10;
// Whether a law knows the type for the member it travels in: pos takes the animated type,
// apos does not; both take the client-physics laws. The entity reader refuses the others.
inline bool BG_IsKnownTrajectoryType(uint32_t trType, bool isPos) {
  return BG_TrajectoryHasVelocity(trType) || trType == TR_CLIENT_PHYSICS_LAUNCH ||
         trType == TR_CLIENT_PHYSICS_VELOCITY || (isPos && trType == TR_ANIMATED);
}

void BG_EvaluateTrajectory(const Trajectory* tr, int32_t time, float* out);
void BG_EvaluateTrajectoryVelocity(const Trajectory* tr, int32_t time, float* out);
// The same for a trajectory from outside: zero for the laws without a velocity (the
// client-physics and animated laws, which something else moves).
void BG_EvaluateTrajectoryVelocityOrZero(const Trajectory* tr, int32_t time, float* out);
// The entity state's position trajectory.
void BG_EvaluateEntityTrajectory(const EntityState* es, int32_t time, float* out);
void BG_EvaluateEntityTrajectoryDelta(const EntityState* es, int32_t time, float* out);
// Position and angles at once; an animated entity needs its model instance (null: it stays at
// its bases).
void BG_EvaluateEntityPosAndAngles(const EntityState* es, const DObj* obj, int32_t time,
                                   float* outPos, float* outAngles);

// Type 0 also clears trDuration.
void BG_SetPosTrajectoryType(Trajectory* tr, uint32_t trType);
void BG_SetAposTrajectoryType(Trajectory* tr, uint32_t trType);
