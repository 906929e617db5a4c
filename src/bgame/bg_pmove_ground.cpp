/*
 * Decides once per call of PM_TraceGround what the player's box rests on: nothing, a plane too
 * steep to stand on, or walkable ground. A short downward trace is made first, a box stuck in
 * solid is moved free, and a touchdown goes on to PM_LandFromFall for damage, slowdown and events.
 * The answer is shared through pml->groundTrace, groundPlane and walking and through
 * ps->groundEntityNum, whose old value tells a landing or a step off an edge from an unchanged
 * state. Before the call, pml must hold the previous origin and velocity and, on a mover,
 * groundUp.
 */
#include <cmath>
#include <cstring>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_dvars.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_shared_rules.h"
#include "core/math/math_vector.h"

// The 26 cells around the centre of a 3x3x3 cube, in the order they are tried.
const float PM_NUDGE_OFFSETS[PM_NUDGE_OFFSET_COUNT][3] = {
    {0, 0, 1},   {-1, 0, 1},  {0, -1, 1},  {1, 0, 1},   {0, 1, 1},   {-1, 0, 0},  {0, -1, 0},
    {1, 0, 0},   {0, 1, 0},   {0, 0, -1},  {-1, 0, -1}, {0, -1, -1}, {1, 0, -1},  {0, 1, -1},
    {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  {-1, -1, 0}, {1, -1, 0},  {1, 1, 0},
    {-1, 1, 0},  {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1},
};

namespace {

constexpr float kGroundProbe = 0.25f;
constexpr float kSeatedGroundProbe = 1.0f;
constexpr float kGroundMissedProbe = 64.0f;
constexpr float kNearGroundFraction = 0.015625f;  // within one unit of the 64-unit probe
// At scale 1 a cell one unit up drops back to 0.25 below the old origin, the same depth as the
// ordinary probe.
constexpr float kNudgeDrop = 1.25f;
constexpr float kKickOffSpeed = 10.0f;

bool IsAgentEntity(uint16_t entityNum) {
  return entityNum >= BG_FIRST_AGENT_ENTITY && entityNum <= BG_LAST_AGENT_ENTITY;
}

bool TouchListHolds(const PlayerMoveState* pm, uint32_t entityNum) {
  for (int i = 0; i < pm->numtouch; ++i) {
    if (pm->touchents[i] == entityNum) return true;
  }
  return false;
}

// Turrets, helicopters and vehicles are never ground.
bool EntityUsableAsGround(uint8_t module, uint16_t entityNum) {
  // An entity number without a state counts as usable ground.
  const EntityState* es = BG_GetEntityState(module, entityNum);
  if (!es) return true;
  return es->eType != ET_TURRET && es->eType != ET_HELICOPTER && es->eType != ET_VEHICLE;
}

// Leaves pml->groundTrace alone, so the last trace can still be read after the player is marked
// airborne.
void SetAirborne(PlayerMoveState* pm, PlayerMoveLocals* pml, int32_t nearGround) {
  pm->ps->groundEntityNum = BG_ENTITY_NONE;
  pml->groundPlane = 0;
  PM_SetNearGround(pm, pml, nearGround);
  pml->walking = 0;
}

// Goes through PM_TraceWithTouch, so even this probe can add a touched body and narrow
// pm->tracemask.
void TraceDown(PlayerMoveState* pm, TraceResult* result, float distance) {
  const PlayerState* ps = pm->ps;
  float end[3] = {ps->origin[0], ps->origin[1], ps->origin[2] - distance};
  PM_TraceWithTouch(pm, result, ps->origin, end, &pm->bounds,
                    static_cast<uint16_t>(ps->clientNum), pm->tracemask);
}

// Fall damage thresholds: damage starts above the minimum and reaches the cap at the maximum.
struct FallThresholds {
  float minimum;
  float maximum;
  float cap;
};

// A fall of 214 units under the normal limits gives 100 * 86 / 172 = 50 damage, or 5 on a soft
// surface. Extended movement ignores the soft surface flag.
FallThresholds PM_FallThresholds(uint32_t surfaceFlags) {
  if (BG_ExtendedMovementOn()) return {256.0f, 512.0f, 100.0f};
  return {128.0f, 300.0f, (surfaceFlags & SURF_SOFT_LANDING) ? 10.0f : 100.0f};
}

void ScaleVelocity(PlayerState* ps, float factor) {
  for (float& v : ps->velocity) v *= factor;
}

}  // namespace

uint32_t PM_TraceExtra(const PlayerState* ps) {
  return ((ps->statusFlags & PSF_TRACE_OPTION) ? 1u : 0u) << 8;
}

bool PM_RidesMover(const PlayerState* ps) { return BG_IsMoverEntity(ps->moverEntityNum); }

void PM_EndJumpState(PlayerState* ps) {
  ps->moveFlags &= ~PMF_JUMP_RECOVERY;
  ps->jumpOriginZ = 0.0f;
}

void PM_PlayJumpAnim(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  const PlayerAnimEvent event = pm->cmd.forwardmove < 0 ? ANIM_EVENT_JUMPBK : ANIM_EVENT_JUMP;
  BG_AnimScriptEvent(pm->ps, event, false, true, &pml->seed);
}

void PM_Trace(const PlayerMoveState* pm, TraceResult* result, const float* start, const float* end,
              const Bounds* box, uint16_t passEntity, uint32_t mask) {
  BG_TraceForModule(pm->gameModule, result, start, end, box, passEntity, mask,
                    PM_TraceExtra(pm->ps));
}

// The world, a duplicate and anything beyond the 32nd entry are dropped silently.
void PM_AddTouchEntity(PlayerMoveState* pm, uint32_t entityNum) {
  if (entityNum == CM_ENTITY_WORLD || pm->numtouch >= PMOVE_MAX_TOUCH_ENTITIES ||
      TouchListHolds(pm, entityNum)) {
    return;
  }
  pm->touchents[pm->numtouch++] = entityNum;
}

// Lets the player out of a body it overlaps: the body is noted as touched and the same trace is
// run again without body contents. An agent whose otherEntityNum is passEntity is passed through
// even when the trace only runs into it; other agents block unless the trace starts in solid.
void PM_TraceWithTouch(PlayerMoveState* pm, TraceResult* result, const float* start,
                       const float* end, const Bounds* box, uint16_t passEntity, uint32_t mask) {
  PM_Trace(pm, result, start, end, box, passEntity, mask);
  const uint16_t hit = Trace_GetEntityHitId(result);
  if (IsAgentEntity(hit)) {
    const EntityState* agent = BG_GetEntityState(pm->gameModule, hit);
    const bool ownedByPass = agent && agent->otherEntityNum == static_cast<int16_t>(passEntity);
    if (!result->startSolid && !ownedByPass) return;
  } else if (!result->startSolid) {
    return;
  }
  // A start inside something other than a body keeps its startSolid result, which the caller has
  // to handle.
  if (!(result->contents & CONTENTS_BODY_MASK)) return;
  if (hit != CM_ENTITY_WORLD && hit != CM_ENTITY_NONE) {
    if (!TouchListHolds(pm, hit) && pm->numtouch < PMOVE_MAX_TOUCH_ENTITIES) {
      pm->touchents[pm->numtouch++] = hit;
    }
  }
  // This outlasts the call: later traces that use pm->tracemask ignore bodies too. The mask
  // parameter is a separate copy, so the retrace has to strip the bits itself.
  pm->tracemask &= ~CONTENTS_BODY_MASK;
  PM_Trace(pm, result, start, end, box, passEntity, mask & ~CONTENTS_BODY_MASK);
}

// Tilts the vertical probe to the ridden mover's up direction while keeping its lengths. With
// groundUp (0.6, 0, 0.8) and 0.25 each way, the trace runs from origin + (0.15, 0, 0.2) to origin
// - (0.15, 0, 0.2). groundUp must have unit length for this to hold.
void PM_TraceGroundAlongUp(PlayerMoveState* pm, const PlayerMoveLocals* pml, TraceResult* result,
                           const float* start, const float* end, const float* origin, bool useUp) {
  const PlayerState* ps = pm->ps;
  const uint16_t pass = static_cast<uint16_t>(ps->clientNum);
  if (!useUp || !PM_RidesMover(ps)) {
    PM_TraceWithTouch(pm, result, start, end, &pm->bounds, pass, pm->tracemask);
    return;
  }
  float ds[3], de[3];
  Vec3_Sub(start, origin, ds);
  Vec3_Sub(end, origin, de);
  const float up = Vec3_Length(ds);
  const float down = Vec3_Length(de);
  float s[3], e[3];
  Vec3_MA(origin, up, pml->groundUp, s);
  Vec3_MA(origin, -down, pml->groundUp, e);
  PM_TraceWithTouch(pm, result, s, e, &pm->bounds, pass, pm->tracemask);
}

// Takes the first neighbouring cell where the box fits, then drops it to find a floor. Origin,
// groundTrace and result change only on success; the touch list and tracemask can change even on
// failure.
bool PM_NudgeOutOfSolid(PlayerMoveState* pm, PlayerMoveLocals* pml, TraceResult* result,
                        float scale) {
  PlayerState* ps = pm->ps;
  const uint16_t pass = static_cast<uint16_t>(ps->clientNum);
  for (const float* offset : PM_NUDGE_OFFSETS) {
    float p[3];
    for (int i = 0; i < 3; ++i) p[i] = ps->origin[i] + offset[i] * scale;
    TraceResult at;
    // Start and end are the same point, so this only asks whether the box fits there.
    PM_TraceWithTouch(pm, &at, p, p, &pm->bounds, pass, pm->tracemask);
    if (at.startSolid) continue;
    const float end[3] = {p[0], p[1], p[2] - kNudgeDrop};
    TraceResult down;
    PM_TraceWithTouch(pm, &down, p, end, &pm->bounds, pass, pm->tracemask);
    if (down.startSolid) continue;
    pml->groundTrace = down;
    PM_TraceEndPoint(p, end, down.fraction, ps->origin);
    *result = down;
    return true;
  }
  return false;
}

// Tests the box against the ridden mover's model at its current pose. On overlap, out receives the
// trace normal, which PM_PushOutOfMover reads as a direction whose length is the distance to move.
bool PM_MoverPenetration(const PlayerMoveState* pm, const float* point, float* out) {
  const PlayerState* ps = pm->ps;
  if (!PM_RidesMover(ps)) return false;
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(pm->gameModule);
  if (!row->entityPose) return false;
  EntityPoseQuery pose{};
  pose.mode = ENTITY_POSE_ORIENTATION;
  if (!row->entityPose(BG_GetModuleSelector(pm->gameModule), ps->moverEntityNum, &pose)) {
    return false;
  }
  // The pose's word names the mover's inline model; model 0 would be the world itself.
  const uint32_t model = pose.tail.word;
  if (model == 0) return false;
  const GlassFilter glass = {row->glassSolid, nullptr};
  TraceOptions options{};
  options.stationary = 1;
  TraceResult tr;
  CM_TraceTransformedModel(&tr, point, point, &pm->bounds, model, pm->tracemask, pose.origin,
                           pose.angles, &options, &glass);
  if (!tr.startSolid && !tr.allSolid) return false;
  std::memcpy(out, tr.normal, sizeof(tr.normal));
  return true;
}

bool PM_PushOutOfMover(PlayerMoveState* pm, TraceResult* result) {
  PlayerState* ps = pm->ps;
  float push[3];
  if (!PM_MoverPenetration(pm, ps->origin, push)) return false;
  for (int i = 0; i < 3; ++i) {
    // A push about as large as half the box on some axis is refused rather than moving the player
    // that far.
    if (std::fabs(push[i]) > pm->bounds.half[i] - CM_SURFACE_CLIP_EPSILON) return false;
  }
  float length = Math_NormalizeVec3(push);
  if (length == 0.0f) return false;
  // The extra 0.001 carries the box past the surface: a push of (0, 0, 0.5) moves it 0.501 up.
  length += 0.001f;
  float p[3];
  Vec3_MA(ps->origin, length, push, p);
  TraceResult at;
  PM_TraceWithTouch(pm, &at, p, p, &pm->bounds, static_cast<uint16_t>(ps->clientNum),
                    pm->tracemask);
  if (at.allSolid) return false;
  Vec3_Copy(p, ps->origin);
  *result = at;
  return true;
}

// Near ground means within one unit in both branches. A player who was standing gets the long
// probe: a hit at fraction 0.01 is 0.64 units down and near, one at 0.5 is 32 units down and not
// near, and no hit at all also starts the jump animation.
void PM_GroundMissed(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  TraceResult probe;
  int32_t nearGround;
  if (ps->groundEntityNum != BG_ENTITY_NONE) {
    TraceDown(pm, &probe, kGroundMissedProbe);
    if (probe.fraction == 1.0f) {
      PM_PlayJumpAnim(pm, pml);
      nearGround = 0;
    } else {
      nearGround = probe.fraction < kNearGroundFraction ? 1 : 0;
    }
  } else {
    TraceDown(pm, &probe, 1.0f);
    nearGround = probe.fraction < 1.0f ? 1 : 0;
  }
  SetAirborne(pm, pml, nearGround);
}

void PM_TraceGround(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  float start[3], end[3];
  Vec3_Copy(ps->origin, start);
  Vec3_Copy(ps->origin, end);
  if (ps->eFlags & EF_SEATED) {
    end[2] -= kSeatedGroundProbe;
  } else {
    start[2] += kGroundProbe;
    end[2] -= kGroundProbe;
  }
  const uint16_t pass = static_cast<uint16_t>(ps->clientNum);
  TraceResult trace;
  PM_TraceWithTouch(pm, &trace, start, end, &pm->bounds, pass, pm->tracemask);
  // Without a ridden mover the trace along up is the same trace again.
  if ((trace.startSolid || trace.allSolid || !trace.walkable) && PM_RidesMover(ps)) {
    PM_TraceGroundAlongUp(pm, pml, &trace, start, end, ps->origin, true);
  }
  // Saved before the new trace overwrites it, because a player on a ladder who misses the ground
  // keeps the earlier surface flags.
  const uint32_t keptSurfaceFlags = pml->groundTrace.surfaceFlags;
  pml->groundTrace = trace;

  if (trace.allSolid) {
    // The push along the mover's own surface comes first; it fails at once when no mover is
    // ridden, and the search of neighbouring cells follows.
    if (!PM_PushOutOfMover(pm, &trace) && !PM_NudgeOutOfSolid(pm, pml, &trace, 1.0f)) {
      SetAirborne(pm, pml, 0);
      PM_EndJumpState(ps);
      const uint16_t hit = Trace_GetEntityHitId(&trace);
      if (BG_IsMoverEntity(hit)) pm->lastHitEntity = hit;
      return;
    }
    // PM_PushOutOfMover fills only the local trace, so the shared copy is refreshed here.
    pml->groundTrace = trace;
  }
  if (trace.startSolid) {
    start[2] -= 0.001f;
    PM_TraceGroundAlongUp(pm, pml, &trace, start, end, ps->origin, true);
    if (trace.startSolid) {
      SetAirborne(pm, pml, 0);
      return;
    }
    pml->groundTrace = trace;
  }
  if (trace.fraction == 1.0f) {
    PM_GroundMissed(pm, pml);
    if (ps->moveFlags & PMF_LADDER) pml->groundTrace.surfaceFlags = keptSurfaceFlags;
    return;
  }

  // On a mover the plane must lie within about 45 degrees of the mover's up direction to count for
  // the kick-off test.
  const bool firm = !PM_RidesMover(ps) || Vec3_Dot(trace.normal, pml->groundUp) > 0.7f;
  // Rising away from the plane faster than 10 means leaving it. A vertical speed of 200 over a
  // flat floor gives a dot product of 200 and goes airborne, while running up a slope moves along
  // the plane, gives about 0 and stays grounded.
  if (!(ps->moveFlags & PMF_LADDER) && ps->velocity[2] > 0.0f &&
      Vec3_Dot(ps->velocity, trace.normal) > kKickOffSpeed && firm) {
    PM_PlayJumpAnim(pm, pml);
    SetAirborne(pm, pml, 0);
    return;
  }

  const uint16_t hit = Trace_GetEntityHitId(&trace);
  bool usable = true;
  if (trace.contents & CONTENTS_VEHICLE_CLIP) usable = EntityUsableAsGround(pm->gameModule, hit);
  // A floor too steep in world terms is still walkable if it is level enough relative to the
  // tilted mover. Both copies are set because groundTrace was stored earlier.
  if (trace.normal[2] < CM_WALKABLE_NORMAL_Z && PM_RidesMover(ps) &&
      Vec3_Dot(pml->groundUp, trace.normal) >= CM_WALKABLE_NORMAL_Z) {
    trace.walkable = 1;
    pml->groundTrace.walkable = 1;
  }
  if (trace.walkable && trace.contents != CONTENTS_BODY && usable) {
    pml->groundPlane = 1;
    PM_SetNearGround(pm, pml, 1);
    pml->walking = 1;
    // Must run before groundEntityNum is set, since its empty value is what marks a touchdown.
    if (ps->groundEntityNum == BG_ENTITY_NONE) PM_LandFromFall(pm, pml);
    ps->groundEntityNum = static_cast<int16_t>(hit);
    pm->groundSurfaceType = PM_GroundSurfaceType(pml);
    PM_AddTouchEntity(pm, hit);
    return;
  }
  // There is a plane to move against but nothing to stand on, hence groundPlane 1 with walking 0.
  ps->groundEntityNum = BG_ENTITY_NONE;
  pml->groundPlane = 1;
  PM_SetNearGround(pm, pml, 1);
  pml->walking = 0;
  PM_EndJumpState(ps);
}

// Results are 0 or 4 to 24: a height of 38 gives 26 / 26 * 4 + 4 = 8, and the cap is reached at
// 142.
int32_t BG_LandingAnimScale(float fallHeight) {
  if (fallHeight <= 12.0f) return 0;
  const int32_t scale = static_cast<int32_t>((fallHeight - 12.0f) / 26.0f * 4.0f + 4.0f);
  return scale < 24 ? scale : 24;
}

// Solves the fall from the previous origin and velocity for the moment of impact, then expresses
// the impact speed as the height of a drop from rest. With gravity 800, previous vertical speed
// -400 and 4 units dropped, disc is 166400 and height is 166400 / 1600 = 104.
void PM_LandFromFall(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const float g = static_cast<float>(ps->gravity);
  // The divisions below need a gravity other than zero.
  if (g == 0.0f) return;
  const float a = -g * 0.5f;
  const float d = pml->previousOrigin[2] - ps->origin[2];
  const float w = pml->previousVelocity[2];
  const float disc = w * w - 4.0f * a * d;
  // Negative when the player ended higher than the previous velocity could have carried it, so
  // there is no impact to compute.
  if (disc < 0.0f) return;
  const float t = (-w - std::sqrt(disc)) / (2.0f * a);
  const float impact = -(w - g * t);
  const float height = impact * impact / (2.0f * g);

  const uint32_t surfaceFlags = pml->groundTrace.surfaceFlags;
  const FallThresholds limits = PM_FallThresholds(surfaceFlags);
  int32_t damage = 0;
  if (height > limits.minimum && !(surfaceFlags & SURF_NO_FALL_DAMAGE) &&
      ps->pm_type < PM_TYPE_DEAD) {
    // The cast truncates, so under the normal limits a fall just over 128 units still yields 0 and
    // is handled as a landing without damage.
    damage = height < limits.maximum
                 ? static_cast<int32_t>(limits.cap * (height - limits.minimum) /
                                        (limits.maximum - limits.minimum))
                 : static_cast<int32_t>(limits.cap);
  }
  if (height > 12.0f) BG_AnimSetLegsMoveType(ps, ANIM_MT_LANDMED, 0);

  const uint32_t surface = PM_GroundSurfaceType(pml);
  const bool eventsOn = !(ps->moveFlags & PMF_NO_LANDING_EVENTS);
  if (damage > 0) {
    // Here the player keeps 67% of its speed and no landing timer is set.
    if (damage >= 100 || (surfaceFlags & SURF_SLICK)) {
      ScaleVelocity(ps, 0.67f);
    } else {
      // Damage 20 gives 1200 ms and a factor of 0.5 - 0.7 * 0.3 = 0.29. From 1500 ms on the factor
      // stays at 0.2, and the time stops at 2000.
      int32_t time = damage * 35 + 500;
      float factor;
      if (time > 2000) {
        factor = 0.2f;
        time = 2000;
      } else if (time >= 1500) {
        factor = 0.2f;
      } else {
        factor = 0.5f - static_cast<float>(time - 500) / 1000.0f * 0.3f;
      }
      ps->moveFlags |= PMF_TIME_LAND;
      ps->pmTime = time;
      ScaleVelocity(ps, factor);
    }
    if (eventsOn) {
      PM_AddEvent(EV_LANDING_PAIN,
                  BG_PackEventParmB(ps, static_cast<uint32_t>(damage),
                                    (surfaceFlags & SURF_SOFT_LANDING) != 0, surface),
                  ps);
    }
    return;
  }
  // With landing events off this also skips the heavy landing's slowdown below; the slowdown for
  // damage above does not depend on that flag.
  if (height < 4.0f || !eventsOn) return;
  uint32_t event;
  uint32_t parm;
  if (height < 8.0f) {
    event = EV_LANDING_LIGHT;
    parm = BG_PackEventParmA(ps, surface, 0);
  } else if (height < 12.0f) {
    event = EV_LANDING_MEDIUM;
    parm = BG_PackEventParmA(ps, surface, 0);
  } else {
    ScaleVelocity(ps, 0.67f);
    event = EV_LANDING_HEAVY;
    parm = BG_PackEventParmD(ps, static_cast<uint32_t>(BG_LandingAnimScale(height)), surface);
  }
  // A surface type of 0 posts no event, though a heavy landing has already been slowed.
  if (surface != 0) PM_AddEvent(event, parm, ps);
}
