/*
 * Steers missiles in flight one 50 ms step at a time and predicts where a grenade will settle.
 * G_MissileNewPosition works out where a step ends and runs G_GuideMissile on the way, while the
 * wobble and attractor passes bend the same velocity separately. They share the entity's
 * trajectory and the MissileState beside it. Under TR_INTERPOLATE trDelta is the current velocity
 * and trBase is moved by hand; other types are evaluated from trBase, trDelta and trTime, so a
 * switch to TR_INTERPOLATE needs trBase at the present position. Attractors sit in a fixed table
 * that script fills and empties by index.
 */
#include <cmath>
#include <cstring>

#include "ai/ai_events.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "script/scr_vm.h"

namespace {

// A slot without this bit is free, so zeroing a slot releases it.
constexpr uint32_t AF_IN_USE = 1;
constexpr uint32_t AF_REPELS = 2;
constexpr uint32_t AF_LOCAL_OFFSET = 4;
constexpr uint32_t AF_FILTER_SELF = 8;
// Length of one step. The integration uses this constant and not the elapsed level time, and the
// factors of 20 further down are its inverse.
constexpr float FRAME_SECONDS = 0.05f;
constexpr int32_t G_GRENADE_DANGER_INTERVAL = 250;

// entity and filter hold ENTITYNUM_NONE when absent, because 0 is a valid entity number. point is
// a world position without an entity, a world-axis offset with one, and an offset in the entity's
// own axes under AF_LOCAL_OFFSET.
struct MissileAttractor {
  uint32_t flags;
  uint16_t entity;
  uint16_t filter;
  float point[3];
  float strength;
  float radius;
};
MissileAttractor s_attractors[MAX_MISSILE_ATTRACTORS];

// The shift leaves 24 bits, as many as a float holds exactly, so the result stays below 1 and is
// not rounded up to it.
float RandomUnit() { return static_cast<float>(G_RandomNext() >> 8) * (1.0f / 16777216.0f); }

GameEntity* EntityByNum(int num) {
  if (num < 0 || num >= MAX_GENTITIES) return nullptr;
  GameEntity* ent = &G_GetEntities()[num];
  return ent->inUse ? ent : nullptr;
}

void Facing(const GameEntity* ent, float* forward) { Math_AngleVectors(ent->currentAngles, forward, nullptr, nullptr); }

// Writes the current angles and the angular base together, so the next Facing call and the angular
// trajectory agree.
void AnglesFollowVelocity(GameEntity* ent, const float* velocity) {
  float angles[3];
  Math_VectorToAngles(velocity, angles);
  Vec3_Copy(angles, ent->currentAngles);
  Vec3_Copy(angles, ent->s.apos.trBase);
}

// The entity's origin plus an offset turned by its angles.
void RotatedPoint(const GameEntity* ent, const float* offset, float* out) {
  // The second offset component points left while r points right, hence the minus: at zero angles
  // an offset of (0, 10, 0) lands at +10 on y.
  float f[3], r[3], u[3];
  Math_AngleVectors(ent->currentAngles, f, r, u);
  for (int i = 0; i < 3; i++) out[i] = ent->currentOrigin[i] + f[i] * offset[0] - r[i] * offset[1] + u[i] * offset[2];
}

// The delay counts from pos.trTime, so code that rebases the trajectory also moves the ignition
// moment.
bool Ignited(const GameEntity* ent, const MissileWeaponDef* def) {
  return G_GetLevel()->time - ent->s.pos.trTime >= static_cast<int>(def->ignitionDelay * 1000.0f);
}

// Turns dir toward want by at most maxDeg (degrees), along the great circle.
float TurnToward(float* dir, const float* want, float maxDeg) {
  // Both vectors must be unit length. The measure is linear in the cosine, not a true angle: it
  // gives 0, 90 and 180 at those angles, but a true 45 degrees reads as about 26. Callers'
  // thresholds are in this measure, and the value returned is the one from before the turn.
  const float c = Vec3_Dot(dir, want);
  const float angle = (1.0f - (c + 1.0f) * 0.5f) * 180.0f;
  if (angle <= maxDeg || angle <= 0.0f) {
    Vec3_Copy(want, dir);
    return angle;
  }
  const float theta = Math_AcosClamped(c);
  const float t = maxDeg / angle;
  const float s = std::sin(theta);
  // Opposite directions define no plane to turn in, and the division below would blow up, so dir
  // stays as it is.
  if (s < 1e-6f) return angle;
  // Spherical interpolation weights. At a right angle with maxDeg 5, t is 5/90 and dir turns by 5
  // degrees.
  const float a = std::sin((1.0f - t) * theta) / s, b = std::sin(t * theta) / s;
  for (int i = 0; i < 3; i++) dir[i] = dir[i] * a + want[i] * b;
  Math_NormalizeVec3(dir);
  return angle;
}

// Once the target entity is gone its flag is cleared, so this and later calls use the stored
// targetPoint.
void TargetPoint(GameEntity* ent, const MissileWeaponDef* def, MissileState* m, float* out) {
  GameEntity* target = m->target ? EntityByNum(m->target - 1) : nullptr;
  if (!(m->flags & MF_TARGET_ENTITY) || !target) {
    m->flags &= ~MF_TARGET_ENTITY;
    Vec3_Copy(m->targetPoint, out);
    return;
  }
  RotatedPoint(target, m->targetOffset, out);
  // A homing missile aims above the target's origin by a height that depends on stance. Prone is
  // tested first and wins if both flags are set.
  if (def->guidanceKind == 5 && (target->client || target->agent)) {
    const PlayerState* ps = target->client ? &target->client->ps : &target->agent->ps;
    out[2] += (ps->moveFlags & PMF_PRONE) ? 11.0f : (ps->moveFlags & PMF_DUCKED) ? 30.0f : 45.0f;
  }
  (void)ent;
}

}  // namespace

// Changes the velocity and angles but does not move the missile; the caller does that afterwards.
// Kind 5 sets the velocity outright, kind 3 turns it by a limited amount, and the others add a
// bounded acceleration.
void G_GuideMissile(GameEntity* ent) {
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  MissileState* m = G_GetMissileState(ent);
  const uint32_t kind = def->guidanceKind;
  if (kind == 0 || kind == 6 || !(m->flags & MF_HAS_TARGET) || (m->flags & MF_PASSED_TARGET)) return;
  if (!Ignited(ent, def)) return;
  GameLevel* level = G_GetLevel();
  float target[3];
  TargetPoint(ent, def, m, target);
  float toTarget[3];
  Vec3_Sub(target, ent->currentOrigin, toTarget);
  const float dist = Vec3_Length(toTarget);
  float dirTo[3];
  Vec3_Copy(toTarget, dirTo);
  Math_NormalizeVec3(dirTo);
  float facing[3];
  Facing(ent, facing);
  // Close by, with the target more than about 101 degrees off the nose, the missile has missed.
  // The flag makes later calls return early, so the notify is sent once and the missile keeps its
  // last velocity.
  if (dist < (kind == 3 ? 300.0f : 200.0f) && Vec3_Dot(facing, dirTo) < -0.2f) {
    m->flags |= MF_PASSED_TARGET;
    if (Scr_IsSystemActive()) G_NotifyEntityByName(ent, "missile_passed_target", 0);
    return;
  }
  float* vel = ent->s.pos.trDelta;
  const float speed = m->speed > 0.0f ? m->speed : def->projectileSpeed;
  if (kind == 5) {
    float tv[3] = {0, 0, 0};
    GameEntity* te = m->target ? EntityByNum(m->target - 1) : nullptr;
    if (te && (m->flags & MF_TARGET_ENTITY) && (te->client || te->agent)) {
      const PlayerState* ps = te->client ? &te->client->ps : &te->agent->ps;
      Vec3_Copy(ps->velocity, tv);
      // Limits how much of the target's climb or fall the missile matches.
      if (tv[2] > 100.0f) tv[2] = 100.0f;
      if (tv[2] < -100.0f) tv[2] = -100.0f;
    }
    // Matches the target's motion across the line of sight and spends the remaining speed on
    // closing in. With speed 1000 and 600 across, 800 is left along the line, and the total stays
    // 1000. If the target crosses faster than the missile flies, all the speed goes sideways.
    float lateral[3];
    Vec3_MA(tv, -Vec3_Dot(tv, dirTo), dirTo, lateral);
    const float l = Vec3_Length(lateral);
    if (l > speed) {
      Vec3_Scale(lateral, speed / l, vel);
    } else {
      Vec3_Scale(dirTo, std::sqrt(speed * speed - l * l), vel);
      Vec3_Add(vel, lateral, vel);
    }
    AnglesFollowVelocity(ent, vel);
    ent->s.pos.trType = TR_INTERPOLATE;
    ent->s.apos.trType = TR_INTERPOLATE;
    return;
  }
  if (kind == 3) {
    // Stage 0 waits on the launch trajectory, stage 1 climbs, stage 2 dives. trBase must be set to
    // the present position when leaving stage 0, or the stepwise movement would start again from
    // the old base.
    if (m->climbStage == 0) {
      if (level->time - ent->s.time < def->climbDelay) return;
      m->climbStage = 1;
      ent->s.pos.trType = TR_INTERPOLATE;
      Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
    }
    const float horiz = std::sqrt(toTarget[0] * toTarget[0] + toTarget[1] * toTarget[1]);
    float want[3];
    if (m->climbStage == 1 && !(m->flags & MF_TARGET_POINT)) {
      float aim[3];
      Vec3_Copy(target, aim);
      // Direct attack climbs toward a point shifted 700 units from the target toward the owner;
      // otherwise the climb aims straight above the target.
      if (m->directAttack) {
        GameEntity* owner = EntHandle_GetEnt(&ent->owner);
        if (owner) {
          float back[3] = {owner->currentOrigin[0] - target[0], owner->currentOrigin[1] - target[1], 0.0f};
          if (Math_NormalizeVec3(back) > 0.0f) Vec3_MA(aim, 700.0f, back, aim);
        }
        aim[2] += 10000.0f;
      } else {
        aim[2] += 15000.0f;
      }
      Vec3_Sub(aim, ent->currentOrigin, want);
      Math_NormalizeVec3(want);
      const float above = ent->currentOrigin[2] - target[2];
      // Angle away from straight down, seen from the missile. At 4000 units above and 4000 across
      // it is 45, within the limit of 50, so the dive starts. Within 400 units horizontally it
      // starts at any height.
      const float dive = std::atan2(horiz, above > 0.0f ? above : 1e-6f) * MATH_RAD2DEG;
      const bool highEnough = above > (m->directAttack ? 0.0f : 3000.0f);
      if ((highEnough && dive <= (m->directAttack ? 85.0f : 50.0f)) || horiz < 400.0f) m->climbStage = 2;
    }
    // Replaces the climb direction in the same step that enters stage 2. Point targets skip the
    // climb and remain in stage 1, so they do not get the dive acceleration below.
    if (m->climbStage == 2 || (m->flags & MF_TARGET_POINT)) Vec3_Copy(dirTo, want);
    float dir[3];
    Vec3_Copy(vel, dir);
    float v = Math_NormalizeVec3(dir);
    // Without a velocity there is no direction to turn, so the missile starts from its facing.
    if (v == 0.0f) {
      Vec3_Copy(facing, dir);
      v = speed;
    }
    // At most 3 units of TurnToward's measure per step for direct attack, 5 otherwise.
    const float remaining = TurnToward(dir, want, (m->directAttack ? 60.0f : 100.0f) * FRAME_SECONDS);
    // Speed builds only when nearly aligned: 225 per step up to 2500 in a dive, else 15 per step
    // up to 1000. A missile already faster than the cap keeps its speed.
    if (remaining < 30.0f) {
      if (m->climbStage == 2 && dir[2] < 0.0f) {
        v = v + 225.0f > 2500.0f ? (v > 2500.0f ? v : 2500.0f) : v + 225.0f;
      } else {
        v = v + 15.0f > 1000.0f ? (v > 1000.0f ? v : 1000.0f) : v + 15.0f;
      }
    }
    // Turning costs speed: 2.5 percent per step at 90 degrees off, 5 percent when facing the
    // opposite way.
    v *= 1.0f - remaining / 180.0f * 0.05f;
    Vec3_Scale(dir, v, vel);
    m->speed = v;
    AnglesFollowVelocity(ent, vel);
    return;
  }
  // Lateral steering in the missile's horizontal frame.
  const float A = def->maxSteeringAccel;
  const float yaw = Math_VectorToYaw(vel);
  float fwd[3], right[3];
  Math_YawToAxis(yaw, fwd, right);
  const float x = toTarget[0] * fwd[0] + toTarget[1] * fwd[1];
  const float y = -(toTarget[0] * right[0] + toTarget[1] * right[1]);  // to the left is positive
  const float hv = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1]);
  float accel[3] = {0, 0, 0};
  // A target straight ahead or behind gives y near 0 and no finite circle, so no sideways steering
  // is applied.
  if (std::fabs(y) > 1e-3f && A > 0.0f) {
    // Signed radius of the circle that starts along the present heading and passes through the
    // target. x 300 and y 100 give 500.
    const float R = (x * x + y * y) / (2.0f * y);
    float lat = 0.0f;
    // hv * hv / A is the tightest radius the missile can fly. With hv 400 and A 1000 that is 160,
    // within 500, so lat becomes 640, twice what the circle needs. A target inside the tightest
    // turn gets no sideways push until it comes within reach.
    if (x > 0.0f && hv * hv / A <= std::fabs(R)) {
      lat = 2.0f * hv * hv / R;
      if (lat > A) lat = A;
      if (lat < -A) lat = -A;
    } else if (x <= 0.0f && hv * hv / A + 60.0f <= std::fabs(R)) {
      // A target behind gets the full acceleration, but only with 60 units to spare beyond the
      // tightest turn.
      lat = y > 0.0f ? A : -A;
    }
    for (int i = 0; i < 2; i++) accel[i] = -right[i] * lat;
  }
  const float t = speed > 0.0f ? dist / speed : 0.0f;
  // Vertical speed that would cover the height difference in the estimated flight time.
  const float needed = t > 0.0f ? toTarget[2] / t : 0.0f;
  if (kind == 1 || kind == 4 || (kind == 2 && m->climbDone)) {
    // The factor 20 would remove the whole error in one step; the clamp spreads larger errors over
    // several.
    float a = (needed - vel[2]) * 20.0f;
    accel[2] = a > A ? A : a < -A ? -A : a;
  } else if (kind == 2) {
    // Until climbDone, the wanted vertical speed is the smaller of needed and this estimate, and
    // the upward push may reach 1000 whatever A is. Once the speed is reached climbDone stays set,
    // and later steps use the branch above with A as the limit both ways.
    float desired = t > 0.0f ? (toTarget[2] / t + A * 0.5f * t) * 0.9f : needed;
    if (needed < desired) desired = needed;
    float a = (desired - vel[2]) * 20.0f;
    accel[2] = a > 1000.0f ? 1000.0f : a < -A ? -A : a;
    if (vel[2] >= desired) m->climbDone = true;
  }
  Vec3_MA(vel, FRAME_SECONDS, accel, vel);
  AnglesFollowVelocity(ent, vel);
}

// Advances state as well as answering: it can change the velocity, speed and trBase, so a second
// call in the same frame would move the missile twice. currentOrigin is left to the caller.
void G_MissileNewPosition(GameEntity* ent, float* out) {
  GameLevel* level = G_GetLevel();
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  MissileState* m = G_GetMissileState(ent);
  const bool knife = def->weaponClass == 9;
  // These missiles follow their trajectory without any steering.
  if (level->time < ent->s.time || ent->s.pos.trType == TR_LINEAR ||
      (ent->handlerId != MISSILE_ROW_PROJECTILE && !knife) || ent->s.pos.trType == TR_STATIONARY) {
    BG_EvaluateTrajectory(&ent->s.pos, level->time, out);
    return;
  }
  float facing[3];
  Facing(ent, facing);
  float* vel = ent->s.pos.trDelta;
  if (m->flags & MF_PLAYER_STEERED) {
    float speed = m->speed;
    if (!(m->flags & MF_REMOVED)) {
      // Speed approaches 2000 from either side without overshooting: 1950 becomes 2000, and 2010
      // also becomes 2000.
      if (speed < 2000.0f) {
        speed = speed + 100.0f > 2000.0f ? 2000.0f : speed + 100.0f;
      } else if (speed > 2000.0f) {
        speed = speed - 25.0f < 2000.0f ? 2000.0f : speed - 25.0f;
      }
    } else {
      speed = 750.0f;
    }
    m->speed = speed;
    Vec3_Scale(facing, speed, vel);
    Vec3_MA(ent->s.pos.trBase, FRAME_SECONDS, vel, out);
    Vec3_Copy(out, ent->s.pos.trBase);
    ent->clipmask &= ~0x800u;
    return;
  }
  // Until the velocity reaches projectileSpeed, each step adds an equal share along the nose:
  // speed 2000 with a delay of 0.5 s gives 200 per step. From then on the forward part is set to
  // exactly projectileSpeed, and sideways motion is kept.
  if (def->ignitionDelay > 0.0f && Ignited(ent, def)) {
    const float along = Vec3_Dot(facing, vel);
    const float speed = def->projectileSpeed;
    const float a = Vec3_Length(vel) >= speed ? speed - along : speed / def->ignitionDelay * FRAME_SECONDS;
    Vec3_MA(vel, a, facing, vel);
  }
  Vec3_MA(vel, FRAME_SECONDS, m->driftVector, vel);
  // Comes before guidance, so a knife that guidance does not take over is evaluated as a gravity
  // arc.
  if (knife && ent->s.pos.trType == TR_INTERPOLATE) ent->s.pos.trType = TR_GRAVITY;
  G_GuideMissile(ent);
  // Decided after G_GuideMissile because guidance may have switched trType to TR_INTERPOLATE.
  const bool evaluate = (knife && ent->s.pos.trType != TR_INTERPOLATE) ||
                        (def->guidanceKind == 3 && m->climbStage == 0) || def->guidanceKind == 4 ||
                        ent->s.pos.trType != TR_INTERPOLATE;
  if (evaluate) {
    BG_EvaluateTrajectory(&ent->s.pos, level->time, out);
  } else {
    Vec3_MA(ent->s.pos.trBase, FRAME_SECONDS, vel, out);
    // The next step starts from here; trTime plays no part in this kind of movement.
    Vec3_Copy(out, ent->s.pos.trBase);
  }
  // A zero velocity has no direction to take angles from.
  if (ent->s.apos.trType == TR_INTERPOLATE && Ignited(ent, def) && Vec3_LengthSquared(vel) > 0.0f)
    AnglesFollowVelocity(ent, vel);
}

// Turns the angles at a random rate and rebuilds the velocity from the facing. Steering survives
// only because guidance has already written its direction into the angles; the magnitude is reset
// to the missile's own speed or projectileSpeed.
void G_MissileWobble(GameEntity* ent) {
  if (ent->flags & EF_NO_WOBBLE) return;
  GameLevel* level = G_GetLevel();
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  MissileState* m = G_GetMissileState(ent);
  // nextWobble is a span counted from trTime, not a level time. Setting trTime to now below starts
  // the next span, so an interval of 0.25 s means 250 ms from here.
  if (level->time >= ent->s.pos.trTime + m->nextWobble) {
    float* r = m->wobbleRate;
    const float amount = def->wobbleAmount;
    if (!(m->flags & MF_WOBBLE)) {
      for (int i = 0; i < 3; i++) r[i] = (RandomUnit() * 2.0f - 1.0f) * amount;
    } else {
      const float pitch = RandomUnit() * amount, yaw = RandomUnit() * amount, roll = RandomUnit() * amount;
      // Both old rates are saved before either is overwritten. Pitch takes the sign of the old
      // yaw, and yaw the opposite sign of the old pitch, so the signs run (+,+), (+,-), (-,-),
      // (-,+) and back, and the nose circles.
      const float oldPitch = r[0], oldYaw = r[1];
      r[0] = oldYaw < 0.0f ? -pitch : pitch;
      r[1] = oldPitch > 0.0f ? -yaw : yaw;
      r[2] = roll;
    }
    Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
    ent->s.pos.trTime = level->time;
    m->nextWobble = static_cast<int>(def->wobbleInterval * 1000.0f);
    m->flags |= MF_WOBBLE;
  }
  // Until the first span has passed, the flight is left untouched.
  if (!(m->flags & MF_WOBBLE)) return;
  for (int i = 0; i < 3; i++) ent->currentAngles[i] += m->wobbleRate[i] * FRAME_SECONDS;
  Vec3_Copy(ent->currentAngles, ent->s.apos.trBase);
  float facing[3];
  Facing(ent, facing);
  const float speed = m->speed > 0.0f ? m->speed : def->projectileSpeed;
  Vec3_Scale(facing, speed, ent->s.pos.trDelta);
  if (ent->s.pos.trType != TR_INTERPOLATE) {
    Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
    ent->s.pos.trTime = level->time;
  }
  ent->s.pos.trType = TR_INTERPOLATE;
  ent->s.apos.trType = TR_INTERPOLATE;
}

// Sums the sideways pushes of the matching attractors and then restores the original speed, so
// they change the missile's direction but not how fast it flies.
void G_ApplyMissileAttractors(GameEntity* ent) {
  float* vel = ent->s.pos.trDelta;
  float velocity[3];
  // Outside TR_INTERPOLATE trDelta is the velocity at trTime, so the present one has to be
  // evaluated.
  if (ent->s.pos.trType == TR_INTERPOLATE) {
    Vec3_Copy(vel, velocity);
  } else {
    BG_EvaluateTrajectoryVelocity(&ent->s.pos, G_GetLevel()->time, velocity);
  }
  const float speed = Vec3_Length(velocity);
  if (speed < 1e-5f) return;
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  const MissileState* m = G_GetMissileState(ent);
  float u[3];
  Vec3_Scale(velocity, 1.0f / speed, u);
  float sum[3] = {0, 0, 0};
  bool any = false;
  for (const MissileAttractor& a : s_attractors) {
    if (!(a.flags & AF_IN_USE)) continue;
    // The filter is matched against the missile itself or its credited owner. creditedOwner holds
    // the number plus one, with 0 for none, and a missile without an owner matches no owner
    // filter.
    if (a.filter != ENTITYNUM_NONE) {
      const uint16_t who = (a.flags & AF_FILTER_SELF) ? ent->s.number
                                                      : static_cast<uint16_t>(m->creditedOwner ? m->creditedOwner - 1
                                                                                               : ENTITYNUM_NONE);
      if (a.filter != who) continue;
    }
    float P[3];
    if (a.entity != ENTITYNUM_NONE) {
      const GameEntity* e = EntityByNum(a.entity);
      if (!e) continue;
      if (a.flags & AF_LOCAL_OFFSET) {
        RotatedPoint(e, a.point, P);
      } else {
        Vec3_Add(e->currentOrigin, a.point, P);
      }
    } else {
      Vec3_Copy(a.point, P);
    }
    float rel[3];
    Vec3_Sub(P, ent->currentOrigin, rel);
    const float d = Vec3_Dot(rel, u);
    // Points beside or behind the missile are ignored, so nothing pulls it backwards.
    if (d <= 0.0f) continue;
    float l[3];
    // Only the part of the line to the point that lies across the flight direction is used.
    Vec3_MA(rel, -d, u, l);
    float L = Vec3_Length(l);
    float n[3];
    const bool repels = (a.flags & AF_REPELS) != 0;
    if (L < 1e-5f) {
      // An attractor dead ahead needs no correction. A repeller has no side to push toward, so n
      // is set downward, and its negative magnitude turns that into an upward push.
      if (!repels) continue;
      Vec3_Set(n, 0, 0, -1);
      L = 0.0f;
    } else {
      Vec3_Scale(l, 1.0f / L, n);
      // A repeller above the flight path would push the missile down; it is treated as dead ahead,
      // which pushes up instead.
      if (repels && n[2] > 0.0f) {
        Vec3_Set(n, 0, 0, -1);
        L = 0.0f;
      }
    }
    const float r = Vec3_Length(rel);
    if (r > a.radius) continue;
    // The constant is close to 2/pi and maps the off-axis angle to 0..1. At 45 degrees an
    // attractor gets 0.5 and a repeller -0.5; a repeller is strongest dead ahead, at -1.
    const float g = std::atan(L / d) * 0.6366203f - (repels ? 1.0f : 0.0f);
    float mag = (1.0f - r / a.radius) * a.strength * g;
    if (!repels) {
      // The most that one step can use before the missile points past the attractor: speed 1000
      // and L/d 0.1 need 100 units/s sideways, which is 2000 over one step.
      const float cap = def->projectileSpeed * L / d * 20.0f;
      if (mag > cap) mag = cap;
    }
    Vec3_MA(sum, mag, n, sum);
    any = true;
  }
  // With nothing in reach, the trajectory type stays as it was.
  if (!any) return;
  Vec3_MA(velocity, FRAME_SECONDS, sum, velocity);
  const float now = Vec3_Length(velocity);
  if (now > 0.0f) Vec3_Scale(velocity, speed / now, velocity);
  Vec3_Copy(velocity, vel);
  AnglesFollowVelocity(ent, vel);
  if (ent->s.pos.trType != TR_INTERPOLATE) {
    Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
    ent->s.pos.trTime = G_GetLevel()->time;
  }
  ent->s.pos.trType = TR_INTERPOLATE;
  ent->s.apos.trType = TR_INTERPOLATE;
}

// Flies a copy of the trajectory in 50 ms steps, so the entity is not changed. It fails if a trace
// starts in solid or hits a surface with flag 0x4.
bool G_PredictGrenadePath(const GameEntity* ent, float* point, int* time) {
  GameLevel* level = G_GetLevel();
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  Trajectory tr = ent->s.pos;
  float origin[3];
  Vec3_Copy(ent->currentOrigin, origin);
  const int end = ent->nextThink > 0 ? ent->nextThink : level->time + MISSILE_MAX_FUSE_MSEC;
  if (tr.trType == TR_STATIONARY) {
    Vec3_Copy(origin, point);
    *time = end;
    return true;
  }
  // The stored number is one higher than the entity number. Traces skip the owner.
  const int owner = ent->owner.number ? ent->owner.number - 1 : ENTITYNUM_NONE;
  int previous = level->time;
  for (int t = level->time + 50; t <= end; t += 50) {
    float next[3];
    BG_EvaluateTrajectory(&tr, t, next);
    TraceResult trace;
    G_MissileTrace(&trace, origin, next, owner, ent->clipmask, false);
    if (trace.startSolid) return false;
    float at[3];
    for (int i = 0; i < 3; i++) at[i] = origin[i] + (next[i] - origin[i]) * trace.fraction;
    if (trace.fraction == 1.0f) {
      // A step that ends in free air also probes from just above to 1.5 units below, so a floor
      // right under the grenade counts as a hit.
      float from[3] = {at[0], at[1], at[2] + 0.135f}, to[3] = {at[0], at[1], at[2] - 1.5f};
      TraceResult settle;
      G_MissileTrace(&settle, from, to, owner, ent->clipmask, false);
      if (settle.fraction < 1.0f && !settle.startSolid) {
        trace = settle;
        for (int i = 0; i < 3; i++) at[i] = from[i] + (to[i] - from[i]) * settle.fraction;
      }
    }
    Vec3_Copy(at, origin);
    if (trace.fraction < 1.0f) {
      if (trace.surfaceFlags & 0x4) return false;
      const int hitTime = previous + static_cast<int>((t - previous) * trace.fraction);
      float v[3];
      BG_EvaluateTrajectoryVelocity(&tr, hitTime, v);
      if (G_MissileShouldStick(def, &trace, v)) {
        Vec3_Copy(origin, point);
        *time = t;
        return true;
      }
      const float d = Vec3_Dot(v, trace.normal);
      float nv[3];
      // For velocity (100, 0, -200) on a flat floor d is -200: sliding leaves (100, 0, 0),
      // mirroring gives (100, 0, 200). G_BounceVelocity then works on that result.
      Vec3_MA(v, def->slides ? -d : -2.0f * d, trace.normal, nv);
      const bool rest = G_BounceVelocity(nv, d, trace.normal, BG_GetSurfaceType(trace.surfaceFlags), def);
      // Also counts as rest when slower than 20 units/s on a slope of up to about 45 degrees.
      if (rest || (trace.normal[2] > 0.7f && Vec3_Length(nv) < 20.0f)) {
        Vec3_Copy(origin, point);
        *time = t;
        return true;
      }
      // Lifts the start off the surface, since a next trace starting in solid would end the
      // prediction. The new arc begins at the end of this step, not at the moment of contact.
      Vec3_MA(origin, 0.1f, trace.normal, origin);
      Vec3_Copy(origin, tr.trBase);
      Vec3_Copy(nv, tr.trDelta);
      tr.trTime = t;
      tr.trType = TR_GRAVITY;
    }
    previous = t;
  }
  // Time ran out in motion, so the point may be in mid-air.
  Vec3_Copy(origin, point);
  *time = end;
  return true;
}

void G_MissileAIEvents(GameEntity* ent, bool) {
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  if (ent->handlerId != MISSILE_ROW_GRENADE) {
    AI_BroadcastEvent(ent, AI_EVENT_PROJECTILE, AI_TEAM_MASK_ALL, ent->currentOrigin);
    return;
  }
  if (def->weaponKind != 1 && def->weaponKind != 2) return;
  MissileState* m = G_GetMissileState(ent);
  const int32_t now = G_GetLevel()->time;
  // A prediction is kept until its time has passed. A failed one is stored as here and now, so a
  // later frame tries again.
  if (now >= m->predictionTime) {
    int at = 0;
    if (G_PredictGrenadePath(ent, m->predictionPoint, &at)) {
      m->predictionTime = at;
    } else {
      Vec3_Copy(ent->currentOrigin, m->predictionPoint);
      m->predictionTime = now;
    }
  }
  // Zero means no ping yet, so the first one goes out at once.
  if (m->lastDangerTime && now - m->lastDangerTime < G_GRENADE_DANGER_INTERVAL) return;
  m->lastDangerTime = now;
  AI_BroadcastEvent(ent, AI_EVENT_GRENADE_PING, AI_TEAM_MASK_ALL, ent->currentOrigin);
}

void G_ClearMissileAttractors() { std::memset(s_attractors, 0, sizeof(s_attractors)); }

// Without this, an attractor would follow whatever entity next takes the number.
void G_ClearMissileAttractorsOfEntity(const GameEntity* ent) {
  for (MissileAttractor& a : s_attractors) {
    // The in-use bit matters because a free slot holds entity number 0.
    if ((a.flags & AF_IN_USE) && a.entity == ent->s.number) a = MissileAttractor{};
  }
}

namespace {

// Raises a script error and returns ENTITYNUM_NONE for a bad reference; callers must then stop.
uint16_t EntityArg(uint32_t index) {
  const uint32_t ref = Scr_GetEntityRef(index);
  const uint32_t num = ref & 0xFFFF;
  if ((ref >> 16) != 0 || num >= MAX_GENTITIES || !G_GetEntities()[num].inUse) {
    Scr_Error();
    return ENTITYNUM_NONE;
  }
  return static_cast<uint16_t>(num);
}

// Argument order: (entity or point, strength, radius, filter entity, filter-self switch, offset).
void AddAttractor(bool onEntity, bool repels) {
  const uint32_t argc = Scr_GetNumParam();
  // Filled in locally and copied to the table only after the checks, so a rejected call leaves no
  // half-built slot.
  MissileAttractor a{};
  a.flags = AF_IN_USE | (repels ? AF_REPELS : 0);
  a.entity = ENTITYNUM_NONE;
  a.filter = ENTITYNUM_NONE;
  if (onEntity) {
    a.entity = EntityArg(0);
    if (a.entity == ENTITYNUM_NONE) return;
  } else {
    Scr_GetVector(0, a.point);
  }
  a.strength = Scr_GetFloat(1);
  a.radius = Scr_GetFloat(2);
  // Written as a negation so that NaN is refused too; the radius is later a divisor.
  if (!(a.radius > 0.0f) || !std::isfinite(a.strength) || !std::isfinite(a.point[0]) ||
      !std::isfinite(a.point[1]) || !std::isfinite(a.point[2])) {
    Scr_Error();
    return;
  }
  if (argc > 3 && Scr_GetType(3) != 0) {
    a.filter = EntityArg(3);
    if (a.filter == ENTITYNUM_NONE) return;
  }
  if (argc > 4 && Scr_GetInt(4)) a.flags |= AF_FILTER_SELF;
  // Without an offset, point stays zero and the attractor sits at the entity's origin.
  if (onEntity && argc > 5) {
    Scr_GetVector(5, a.point);
    a.flags |= AF_LOCAL_OFFSET;
  }
  for (int i = 0; i < MAX_MISSILE_ATTRACTORS; i++) {
    if (s_attractors[i].flags & AF_IN_USE) continue;
    s_attractors[i] = a;
    if (onEntity) G_GetEntities()[a.entity].flags |= EF_HAS_ATTRACTORS;
    // The slot index is the handle script later passes to delete; a freed index can be given out
    // again.
    Scr_AddInt(i);
    return;
  }
  Scr_Error();
}

}  // namespace

void GScr_MissileAttractorEntity() { AddAttractor(true, false); }
void GScr_MissileAttractorPoint() { AddAttractor(false, false); }
void GScr_MissileRepellerEntity() { AddAttractor(true, true); }
void GScr_MissileRepellerPoint() { AddAttractor(false, true); }

void GScr_DeleteMissileAttractor() {
  const int32_t index = Scr_GetInt(0);
  if (index < 0 || index >= MAX_MISSILE_ATTRACTORS) {
    Scr_Error();
    return;
  }
  // Deleting a slot that is already free changes nothing.
  s_attractors[index] = MissileAttractor{};
}
