// An agent's view angles, and the physics step that moves an animated agent by the displacement
// its movement code wants.
#include <cmath>
#include <cstring>

#include "ai/agent/agent_pool.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"
#include "core/text/com_helpers.h"
#include "game/g_records.h"

namespace {

// Prone limits in degrees to either side of the stored centre, so the yaw spans 170 degrees in all
// and the pitch 90.
constexpr float AGENT_PRONE_YAW_LIMIT = 85.0f;
constexpr float AGENT_PRONE_PITCH_LIMIT = 45.0f;
constexpr int32_t AGENT_PRONE_LIMIT_EXEMPT = 0x3800;  // entity flags that free a prone agent's view
constexpr int AGENT_STEP_MIN_MSEC = 1;
constexpr int AGENT_STEP_MAX_MSEC = 200;
constexpr float AGENT_GROUND_PROBE = 0.25f;
constexpr float AGENT_STEP_PROBE_HEIGHT = 12.0f;
constexpr float AGENT_AIR_LIFT = 3.0f;
constexpr uint32_t AGENT_SURFACE_SLIDE = 0x2;
constexpr uint32_t AGENT_MOVE_FLAG_SLIDE = 0x100;
constexpr int AGENT_SURFACE_SHIFT = 20;
constexpr uint32_t AGENT_SURFACE_MASK = 0x3F;
// Turns a 16-bit command angle into degrees: 16384 becomes 90.
constexpr float AGENT_ANGLE_FROM_SHORT = 360.0f / 65536.0f;

// Wraps into 0 up to but not including 360, so -30 becomes 330. The second test is for rounding: a
// tiny negative angle plus 360 can round to exactly 360.0f, which has to come back as 0.
float Normalize360(float a) {
  const float r = a - 360.0f * std::floor(a / 360.0f);
  return r >= 360.0f ? r - 360.0f : r;
}

float Normalize180(float a) { return Math_AngleDelta(a, 0.0f); }

// The yaw or pitch held within limit of the prone centre.
float LimitAround(float centre, float angle, float limit, bool wrapTo360) {
  // The difference is centre minus angle, so a positive one means the angle lies below the centre
  // and is held at centre - limit. With centre 100, limit 85 and yaw 200 the difference is -100,
  // past -85, and the result is 185. An angle inside the limit is returned as it came, without
  // wrapping.
  const float d = Math_AngleDelta(centre, angle);
  if (d > limit) return wrapTo360 ? Normalize360(centre - limit) : Normalize180(centre - limit);
  if (d < -limit) return wrapTo360 ? Normalize360(centre + limit) : Normalize180(centre + limit);
  return angle;
}

// Turns a displacement into units per second: 10 units over 0.05 s gives 200. frameTime must not
// be zero; SV_AgentPhysicsStep holds it at 0.001 or more.
void SetVelocityFromDelta(PlayerState* ps, const float* delta, float frameTime) {
  for (int i = 0; i < 3; i++) ps->velocity[i] = delta[i] / frameTime;
}

// Reads the velocity from the player state, so a step has to store its new velocity before calling
// this.
void PushWhenAsked(GameEntity* ent, AgentMove* move, bool pushOthers) {
  if (pushOthers) Agent_PushObstacles(ent, move->pm.ps->velocity, &move->pm.bounds);
}

// Adds the whole displacement to the origin with no collision test. Obstacles are pushed after the
// move here, while the sliding steps push before they move.
void StepNoclip(GameEntity* ent, AgentMove* move, const float* delta, bool pushOthers) {
  PlayerState* ps = move->pm.ps;
  SetVelocityFromDelta(ps, delta, move->pml.frametime);
  for (int i = 0; i < 3; i++) ps->origin[i] += delta[i];
  PushWhenAsked(ent, move, pushOthers);
}

void StepNoGravity(GameEntity* ent, AgentMove* move, const float* delta, bool pushOthers) {
  PlayerState* ps = move->pm.ps;
  SetVelocityFromDelta(ps, delta, move->pml.frametime);
  // With no displacement the step ends before anything is pushed or traced.
  if (ps->velocity[0] == 0.0f && ps->velocity[1] == 0.0f && ps->velocity[2] == 0.0f) return;
  PushWhenAsked(ent, move, pushOthers);
  PM_StepAndSlide(&move->pm, &move->pml, false, false);
}

// Ignores the vertical part of delta: the horizontal velocity is laid onto the ground plane, and
// the slope supplies the z. It relies on groundTrace having been filled earlier in the same
// physics step.
void StepGravityOnGround(GameEntity* ent, AgentMove* move, const float* delta, bool pushOthers) {
  PlayerState* ps = move->pm.ps;
  PlayerMoveLocals* pml = &move->pml;
  const float* normal = pml->groundTrace.normal;
  float v[3] = {delta[0] / pml->frametime, delta[1] / pml->frametime, 0.0f};
  PM_ProjectOnGround(v, normal, ps->velocity);
  // On a sliding surface, or with the slide flag set, gravity is taken off the projected velocity
  // and the result is projected again, which turns the pull into motion down the slope. Gravity
  // 800 over 0.05 s takes 40 off z before that second projection.
  if ((pml->groundTrace.surfaceFlags & AGENT_SURFACE_SLIDE) || (ps->moveFlags & AGENT_MOVE_FLAG_SLIDE)) {
    std::memcpy(v, ps->velocity, sizeof(v));
    v[2] -= static_cast<float>(ps->gravity) * pml->frametime;
    PM_ProjectOnGround(v, normal, ps->velocity);
  }
  // Tests x and y alone; a step with no horizontal speed neither pushes nor slides.
  if (ps->velocity[0] == 0.0f && ps->velocity[1] == 0.0f) return;
  PushWhenAsked(ent, move, pushOthers);
  PM_StepAndSlide(&move->pm, pml, false, false);
}

// Returns 1 when the step probe found the agent stuck and the delta was applied directly.
int StepGravityInAir(GameEntity* ent, AgentMove* move, const float* delta, bool pushOthers) {
  PlayerState* ps = move->pm.ps;
  PlayerMoveLocals* pml = &move->pml;
  // With a contact set, the box is swept from 12 units above down to the origin. If that sweep
  // begins in solid, sliding is skipped and the full delta, z included, is applied. Otherwise the
  // origin is raised by 3 units before the slide.
  if (move->contact[0] || move->contact[1]) {
    const float start[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + AGENT_STEP_PROBE_HEIGHT};
    TraceResult tr{};
    PM_Trace(&move->pm, &tr, start, ps->origin, &move->pm.bounds, ps->clientNum, move->pm.tracemask);
    if (tr.startSolid || tr.allSolid) {
      SetVelocityFromDelta(ps, delta, pml->frametime);
      for (int i = 0; i < 3; i++) ps->origin[i] += delta[i];
      return 1;
    }
    ps->origin[2] += AGENT_AIR_LIFT;
  }
  // The wish is split into a unit direction and a speed, leaving out the vertical part of delta.
  // At zero speed the division is skipped, which would otherwise yield NaN.
  float wish[3] = {delta[0] / pml->frametime, delta[1] / pml->frametime, 0.0f};
  const float speed = std::sqrt(wish[0] * wish[0] + wish[1] * wish[1]);
  if (speed > 0.0f) {
    for (float& c : wish) c /= speed;
  }
  // The current velocity is not overwritten as it is on the ground: the wish is fed in as an
  // acceleration, and the result is then clipped against the contact plane so that the slide does
  // not start by driving into it.
  PM_AccelerateTowards(ps, pml, wish, speed, 1.0f);
  if (move->hasContactPlane) PM_ClipAgainstPlane(ps->velocity, move->contactPlane, ps->velocity);
  PushWhenAsked(ent, move, pushOthers);
  PM_StepAndSlide(&move->pm, pml, true, false);
  return 0;
}

}  // namespace

// Stores the angles on both the entity and the player state, and sets deltaAngles so that the
// client's commanded angle plus the delta gives the wanted view. Does nothing for an entity
// without an agent.
void SV_AgentSetViewAngles(GameEntity* ent, const float* angles) {
  if (!ent || !ent->agent) return;
  PlayerState* ps = &ent->agent->ps;
  // Works on a copy, so the prone limits do not alter the caller's array.
  float a[3] = {angles[0], angles[1], angles[2]};
  if ((ps->moveFlags & PMF_PRONE) && !(ps->eFlags & AGENT_PRONE_LIMIT_EXEMPT)) {
    a[YAW] = LimitAround(ps->proneYaw, a[YAW], AGENT_PRONE_YAW_LIMIT, true);
    a[PITCH] = LimitAround(ps->proneViewPitch, a[PITCH], AGENT_PRONE_PITCH_LIMIT, false);
  }
  const AgentClient* client = SV_AgentClientForEntity(ent);
  for (int i = 0; i < 3; i++) {
    // The cast to int16_t keeps the low 16 bits as a signed value: 49152 reads as -16384, or -90
    // degrees. Without a client the commanded angle counts as 0, and the delta is then the wanted
    // angle itself.
    const float commanded = client ? static_cast<float>(static_cast<int16_t>(client->cmd.angles[i])) *
                                         AGENT_ANGLE_FROM_SHORT
                                   : 0.0f;
    ps->deltaAngles[i] = Normalize180(a[i] - commanded);
    ent->currentAngles[i] = a[i];
    ps->viewAngles[i] = a[i];
  }
}

// Prepares the movement locals, finds the ground, then hands delta to the step for the mode. The
// result is 1 just when the airborne step found the agent stuck, otherwise 0. surfaceOut may be
// null.
int SV_AgentPhysicsStep(GameEntity* ent, AgentMove* move, const float* delta, int mode, int time, bool pushOthers,
                        int* surfaceOut) {
  PlayerState* ps = move->pm.ps;
  PlayerMoveLocals* pml = &move->pml;
  std::memcpy(ps->viewAngles, ent->currentAngles, sizeof(ps->viewAngles));
  // Clears what the last step left, the ground trace and the walking state included, so anything
  // stored in pml has to be written after this line.
  std::memset(pml, 0, sizeof(*pml));
  float yaw = ps->viewAngles[YAW];
  // The seed is the bit pattern of the yaw plus the time, advanced four times, so the same yaw at
  // the same time gives the same seed.
  uint32_t seed;
  std::memcpy(&seed, &yaw, sizeof(seed));
  seed += static_cast<uint32_t>(time);
  for (int i = 0; i < 4; i++) BG_AdvanceSeed(&seed);
  pml->seed = seed;
  // The subtraction is done in 64 bits so that it cannot overflow. A repeated or earlier time
  // counts as 1 ms and a long gap as 200 ms. commandTime still moves on to time, so after a gap of
  // 350 ms the other 150 are not made up later.
  int64_t msec = static_cast<int64_t>(time) - ps->commandTime;
  if (msec < AGENT_STEP_MIN_MSEC) msec = AGENT_STEP_MIN_MSEC;
  if (msec > AGENT_STEP_MAX_MSEC) msec = AGENT_STEP_MAX_MSEC;
  pml->msec = static_cast<int32_t>(msec);
  pml->frametime = static_cast<float>(pml->msec) / 1000.0f;
  ps->commandTime = time;
  std::memcpy(pml->previousOrigin, ps->origin, sizeof(pml->previousOrigin));
  std::memcpy(pml->previousVelocity, ps->velocity, sizeof(pml->previousVelocity));
  pml->groundUp[2] = 1.0f;
  Math_AngleVectors(ps->viewAngles, pml->forward, pml->right, pml->up);
  PM_RunMoveTimer(ps, pml->msec);

  // Noclip probes a quarter unit above and below the origin and records the ground entity itself.
  // The other modes use PM_TraceGround, and the default mode then picks its step from walking and
  // groundPlane.
  if (mode == AGENT_PHYSICS_NOCLIP) {
    const float start[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + AGENT_GROUND_PROBE};
    const float end[3] = {ps->origin[0], ps->origin[1], ps->origin[2] - AGENT_GROUND_PROBE};
    PM_Trace(&move->pm, &pml->groundTrace, start, end, &move->pm.bounds, ps->clientNum, move->pm.tracemask);
    ps->groundEntityNum = static_cast<int16_t>(Trace_GetEntityHitId(&pml->groundTrace));
  } else {
    PM_TraceGround(&move->pm, pml);
  }
  // Taken before the agent moves, so it describes the ground at the start of the step. The value
  // is bits 20 to 25 of the surface flags: 0x500000 gives 5.
  if (surfaceOut) {
    *surfaceOut = static_cast<int>((pml->groundTrace.surfaceFlags >> AGENT_SURFACE_SHIFT) & AGENT_SURFACE_MASK);
  }

  int stuck = 0;
  switch (mode) {
    case AGENT_PHYSICS_NOCLIP:
      StepNoclip(ent, move, delta, pushOthers);
      break;
    case AGENT_PHYSICS_NO_GRAVITY:
      StepNoGravity(ent, move, delta, pushOthers);
      break;
    // Gravity, and any mode value without a case of its own, ends up here.
    default:
      if (pml->walking || pml->groundPlane) {
        StepGravityOnGround(ent, move, delta, pushOthers);
      } else {
        stuck = StepGravityInAir(ent, move, delta, pushOthers);
      }
      break;
  }
  // Runs after the step in each mode, so the stored velocity is rounded while the origin keeps its
  // fractions.
  Vec3_Round(ps->velocity);
  return stuck;
}
