// Unmanned turrets: the aim solution for a point, the turn limiter and its convergence, the
// fire state scripts read, automatic targeting among the sentients and the sentry's scan.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_sentient.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_turret.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

// Each frame a turret without a player at it picks a target, solves the aim, updates its fire
// state and then turns by a limited step. G_TurretThink sets the next think time and hands over to
// the automatic or the script-target path, and both end in a scan or a return to rest when no
// target holds. G_TurretSetTarget has to run before the aim and the fire state, since targetTime
// is the clock that acquisition and convergence count from. The paths share the TurretInfo record
// and the entity's networked aim; lastGoodAim stands in there when a solution fails. The steps of
// rate * 0.05f further down assume the 50 ms frame set here, so the two must change together.
constexpr int G_FRAME_MSEC = 50;
constexpr float G_ON_TARGET_DEGREES = 5.0f;
constexpr int G_ACQUIRE_MSEC = 250;
constexpr int G_MODE_REST_MSEC = 500;
constexpr int G_TARGET_HOLD_MSEC = 4000;
constexpr int G_FIRING_PITCH_HOLD_MSEC = 1500;
constexpr float G_MISS_START = 63.0f;
constexpr float G_MISS_END = 33.0f;
constexpr uint32_t G_SIGHT_CONTENTS = 0x801803;
constexpr uint32_t G_GAMEFLAG_NOT_TARGET = 0x4;
constexpr uint32_t G_EFLAG_HIDDEN = 0x20;
constexpr uint32_t G_STATUS_SPECTATING = 0x4000;
constexpr uint32_t EF_AT_TURRET = 0x3800;
constexpr BgPerk G_PERK_BLINDEYE = static_cast<BgPerk>(53);

// Wraps into -180 up to but not including 180, so differences take the short way round: 190 gives
// -170, and 180 itself gives -180.
float Norm180(float d) { return d - 360.0f * std::floor(d / 360.0f + 0.5f); }

// Writes pitch to out[0] and yaw to out[1] in degrees, with pitch positive downwards: (100, 0,
// 100) gives -45. Straight up or down has no yaw, so yaw becomes 0; a zero vector counts as
// straight down, pitch 90.
void AnglesOf(const float* v, float* out) {
  const float flat = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (flat == 0.0f) {
    out[1] = 0.0f;
    out[0] = v[2] <= 0.0f ? 90.0f : -90.0f;
    return;
  }
  out[1] = std::atan2(v[1], v[0]) * 57.2957763671875f;
  out[0] = -std::atan2(v[2], flat) * 57.2957763671875f;
}

// Chooses the tag that aim and sight lines start from. A weapon without a definition falls to
// tag_aim.
uint32_t MuzzleTag(const GameEntity* ent) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(ent->s.weapon));
  return def && def->namesAltWeapon ? scr_const.tag_flash : scr_const.tag_aim;
}

const WeaponDef* Def(const GameEntity* ent) { return BG_GetWeaponDef(BG_GetWeaponIndex(ent->s.weapon)); }

// p in the frame of the axes placed at origin.
void ToLocal(const Mat33 axis, const float* origin, const float* p, float* out) {
  const float d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
  for (int i = 0; i < 3; i++) out[i] = Vec3_Dot(d, axis[i]);
}

void FromLocal(const Mat33 axis, const float* origin, const float* v, float* out) {
  for (int i = 0; i < 3; i++) out[i] = origin[i] + v[0] * axis[0][i] + v[1] * axis[1][i] + v[2] * axis[2][i];
}

void MatAxis(const DObjAnimMat* m, Mat33 out) {
  Quat_ToAxis(m->quat, out);
}

bool IsSentient(const GameEntity* e) { return e->sentient != nullptr; }

// Eye mode: the target's eye.
void TargetEye(GameEntity* target, float* out) {
  const PlayerState* ps = G_GetClientOrAgentState(target);
  // A player with any of these bits set takes his height from the current view height above his
  // origin, so this test has to come before the general eye position of clients.
  if (ps && (static_cast<uint32_t>(ps->eFlags) & EF_AT_TURRET)) {
    Vec3_Copy(target->currentOrigin, out);
    out[2] += ps->viewHeightCurrent;
  } else if (ps && target->client) {
    G_GetPlayerEyePosition(ps, out);
  } else if (target->sentient) {
    Sentient_GetEyePosition(target->sentient, out);
  } else {
    Vec3_Copy(target->currentOrigin, out);
  }
}

// The offset is added in both modes. Outside eye mode the point is lifted 2 units above the
// target's origin.
void TargetPoint(GameEntity* target, const float* offset, bool eyeMode, float* out) {
  if (eyeMode) {
    TargetEye(target, out);
    Vec3_Add(out, offset, out);
  } else {
    Vec3_Add(target->currentOrigin, offset, out);
    out[2] += 2.0f;
  }
}

bool YawInArc(const TurretInfo* t, float yaw) { return yaw >= t->minYaw && yaw <= t->maxYaw; }
bool PitchInArc(const TurretInfo* t, float pitch) { return pitch >= t->minPitch && pitch <= t->maxPitch; }

// Range limits a shot only when the minimum damage is 0, as nothing would be left of the damage
// there. With damageRangeMax 1000, a squared distance of 1000000 already counts as beyond; with a
// minimum damage of 1 no distance does.
bool BeyondMinDamageRange(const WeaponDef* def, int32_t minDamage, float distSq) {
  if (!def || minDamage != 0) return false;
  return distSq >= def->damageRangeMax * def->damageRangeMax;
}

void Notify(GameEntity* ent, uint32_t name) {
  if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, name, 0);
}

// Restarts fireStateTime even when the state stays the same. Scripts are notified only when the
// state goes to or from 0, so a change from 2 to 1 is silent.
void SetFireState(GameEntity* ent, int32_t state) {
  TurretInfo* t = ent->turret;
  const int32_t old = t->fireState;
  t->fireState = state;
  t->fireStateTime = G_GetLevel()->time;
  if ((old == 0) != (state == 0)) Notify(ent, scr_const.turretstatechange);
}

// The angles of a solution, kept for the fire-state test of a later aim that fails.
void KeepAim(TurretInfo* t, const float* angles) {
  t->lastGoodAim[0] = angles[0];
  t->lastGoodAim[1] = angles[1];
}

}  // namespace

// Solves pitch and yaw relative to the turret's base. outTagOrigin is filled once the muzzle tag
// is found, even if the point is then refused; outAngles is written only on success, so callers
// must not read it after false.
bool G_TurretCalcAimAngles(GameEntity* ent, const float* point, float* outTagOrigin, float* outAngles) {
  TurretInfo* t = ent->turret;
  if (!G_GetEntityTagOrigin(ent, MuzzleTag(ent), outTagOrigin)) return false;
  Mat33 base;
  Math_AnglesToAxis(ent->currentAngles, base);
  float local[3];
  ToLocal(base, outTagOrigin, point, local);
  const WeaponDef* def = Def(ent);
  if (BeyondMinDamageRange(def, def ? def->minDamage : 1, Vec3_LengthSquared(local))) return false;
  // Direct angles from the muzzle serve as the answer for models that lack one of the pivot tags.
  float angles[2];
  AnglesOf(local, angles);
  const DObjAnimMat* yawPivot = G_GetEntityTagMatrix(ent, scr_const.tag_turret_yaw);
  const DObjAnimMat* pitchPivot = yawPivot ? G_GetEntityTagMatrix(ent, scr_const.tag_turret_pitch) : nullptr;
  const DObjAnimMat* muzzle = pitchPivot ? G_GetEntityTagMatrix(ent, MuzzleTag(ent)) : nullptr;
  // The barrel swings about two pivots that need not lie on its line, so the angles are built up
  // in turn: yaw about the yaw pivot, pitch about the pitch pivot, then what the muzzle's own
  // offset still adds.
  if (yawPivot && pitchPivot && muzzle) {
    float m[3];
    ToLocal(base, ent->currentOrigin, point, m);
    Mat33 yawAxis, pitchAxis;
    MatAxis(yawPivot, yawAxis);
    MatAxis(pitchPivot, pitchAxis);
    float y[3];
    ToLocal(yawAxis, yawPivot->trans, m, y);
    float a[2];
    AnglesOf(y, a);
    const float yaw1 = a[1];
    // Turns the point back by the yaw just found, as if the turret faced straight ahead, so that
    // pitch can be measured alone. A point at (0, 100) has yaw 90 and becomes (100, 0).
    const float r = -yaw1 * 0.017453292f;
    const float straight[3] = {y[0] * std::cos(r) - y[1] * std::sin(r), y[0] * std::sin(r) + y[1] * std::cos(r), y[2]};
    float model[3], p[3];
    FromLocal(yawAxis, yawPivot->trans, straight, model);
    ToLocal(pitchAxis, pitchPivot->trans, model, p);
    AnglesOf(p, a);
    const float pitch1 = a[0];
    // Turning back by the pitch: a rotation about the pivot's y axis.
    const float q = pitch1 * 0.017453292f;
    // For p = (100, 0, -100) the pitch is 45, and the turned point is about (141, 0, 0), level
    // with the pivot.
    const float level[3] = {p[0] * std::cos(q) - p[2] * std::sin(q), p[1], p[0] * std::sin(q) + p[2] * std::cos(q)};
    FromLocal(pitchAxis, pitchPivot->trans, level, model);
    float c[3];
    // What remains is the direction from the muzzle to the straightened point. A muzzle 10 units
    // to the left of a point 100 units ahead adds about -5.7 degrees of yaw.
    Vec3_Sub(model, muzzle->trans, c);
    AnglesOf(c, a);
    angles[0] = pitch1 + a[0];
    angles[1] = yaw1 + a[1];
  }
  if (!PitchInArc(t, angles[0]) || !YawInArc(t, angles[1])) return false;
  outAngles[0] = angles[0];
  outAngles[1] = angles[1];
  return true;
}

// Unlike G_TurretCalcAimAngles this uses the direct angles from the muzzle without the pivots, and
// it may leave values in outPoint and outAngles even when it returns false.
bool G_TurretCheckSentientTarget(GameEntity* ent, GameEntity* target, const float* offset, float* outPoint,
                                 float* outTagOrigin, float* outAngles) {
  TurretInfo* t = ent->turret;
  if (!G_GetEntityTagOrigin(ent, MuzzleTag(ent), outTagOrigin)) return false;
  const PlayerState* ps = G_GetClientOrAgentState(target);
  if (ps && (BG_HasPerkBit(ps->perks, G_PERK_BLINDEYE) || (static_cast<uint32_t>(ps->eFlags) & G_EFLAG_HIDDEN) ||
             (ps->statusFlags & G_STATUS_SPECTATING))) {
    return false;
  }
  Mat33 base;
  Math_AnglesToAxis(ent->currentAngles, base);
  // Fire state 1 aims at the eye, the other states at the point near the origin. The other point
  // is tried below if the first one lies outside the pitch arc.
  const bool eyeMode = t->fireState == 1;
  float local[3];
  TargetPoint(target, offset, eyeMode, outPoint);
  ToLocal(base, outTagOrigin, outPoint, local);
  AnglesOf(local, outAngles);
  if (!YawInArc(t, outAngles[1])) return false;
  const WeaponDef* def = Def(ent);
  // Players and agents are measured by the turret table's minimum damage, other sentients by the
  // weapon's. Without a row or definition the value is 1, which switches the range test off.
  const int32_t minDamage = ps ? (G_GetTurretDef(ent->s.weapon) ? G_GetTurretDef(ent->s.weapon)->minPlayerDamage : 1)
                               : (def ? def->minDamage : 1);
  if (BeyondMinDamageRange(def, minDamage, Vec3_LengthSquared(local))) return false;
  if (target->flags & G_GAMEFLAG_NOT_TARGET) return false;
  if (PitchInArc(t, outAngles[0])) return true;
  float other[3], otherLocal[3], otherAngles[2];
  TargetPoint(target, offset, !eyeMode, other);
  ToLocal(base, outTagOrigin, other, otherLocal);
  AnglesOf(otherLocal, otherAngles);
  if (!YawInArc(t, otherAngles[1])) return false;
  if (PitchInArc(t, otherAngles[0])) {
    Vec3_Copy(other, outPoint);
    outAngles[0] = otherAngles[0];
    outAngles[1] = otherAngles[1];
    return true;
  }
  // One point is above the arc and the other below it. With an arc of -20 to 30, an eye at -25 and
  // an origin point at 35 both fail, yet the body crosses the arc between them. The yaw of the
  // first point is kept.
  if ((outAngles[0] > t->maxPitch) != (otherAngles[0] > t->maxPitch)) {
    // The target spans the whole pitch arc: aim level, at the muzzle's height.
    outAngles[0] = 0.0f;
    outPoint[2] = outTagOrigin[2];
    return true;
  }
  return false;
}

// Runs the range and arc tests before the sight trace. outDistanceSq may be null and is written
// only when the target passes.
bool G_TurretCheckTarget(GameEntity* ent, GameEntity* target, const float* offset, float* outDistanceSq) {
  TurretInfo* t = ent->turret;
  float p[3];
  Vec3_Add(target->currentOrigin, offset, p);
  const float d2 = Vec3_DistanceSquared(p, ent->currentOrigin);
  if (d2 >= t->maxRangeSq) return false;
  float tag[3], angles[2], end[3];
  if (IsSentient(target)) {
    float point[3];
    if (!G_TurretCheckSentientTarget(ent, target, offset, point, tag, angles)) return false;
    // Sight is traced to the eye plus the offset, whichever point the arc test settled on.
    TargetEye(target, end);
    Vec3_Add(end, offset, end);
  } else {
    if (!G_TurretCalcAimAngles(ent, p, tag, angles)) return false;
    Vec3_Copy(p, end);
  }
  if (static_cast<uint32_t>(target->s.eFlags) & G_EFLAG_HIDDEN) return false;
  if (!G_PointTracePassed(tag, end, ent->s.number, target->s.number, G_SIGHT_CONTENTS, nullptr)) return false;
  if (outDistanceSq) *outDistanceSq = d2;
  return true;
}

// Hands out one candidate per call and remembers its place in targetCursor, so the sentients are
// gone through over several frames. At the end of the pool it returns null and resets the cursor,
// and the next call starts from the first again.
GameEntity* G_TurretNextCandidate(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  // Teams 1 and 2 look for each other, and team 3 looks for bit 0. A turret with any other team
  // value considers every sentient.
  uint32_t mask = ~0u;
  if (t->team == 1) mask = 1u << 2;
  if (t->team == 2) mask = 1u << 1;
  if (t->team == 3) mask = 1u << 0;
  const Sentient* pool = Sentient_GetPool();
  Sentient* s = t->targetCursor >= 0 && t->targetCursor < AI_MAX_SENTIENTS
                    ? Sentient_NextInTeamMask(&pool[t->targetCursor], mask)
                    : Sentient_FirstInTeamMask(mask);
  const int16_t owner = ent->s.otherEntityNum;
  for (; s; s = Sentient_NextInTeamMask(s, mask)) {
    GameEntity* e = s->ent;
    if (!e || e->s.eType == ET_INVISIBLE) continue;
    // The owner and agents that share the turret's owner are passed over. The separate test for
    // ENTITYNUM_NONE matters when the turret has no owner either: without it, two absent owners
    // would compare equal and ownerless agents would be skipped. Sentients that are neither client
    // nor agent are not candidates.
    const bool taken = e->client ? e->s.number != owner
                                 : e->agent && (e->s.otherEntityNum == ENTITYNUM_NONE || e->s.otherEntityNum != owner);
    if (!taken) continue;
    t->targetCursor = Sentient_GetIndex(s);
    return e;
  }
  t->targetCursor = -1;
  return nullptr;
}

// Keeps the current target if it still passes and otherwise weighs it against a single new
// candidate per call. outOffset is zero for a new candidate and the stored offset for a kept one.
GameEntity* G_TurretChooseTarget(GameEntity* ent, float* outOffset) {
  TurretInfo* t = ent->turret;
  Vec3_Set(outOffset, 0.0f, 0.0f, 0.0f);
  if ((t->flags & TURRET_SENTRY) && ent->s.otherEntityNum == ENTITYNUM_NONE) return nullptr;
  const int32_t now = G_GetLevel()->time;
  GameEntity* current = nullptr;
  // The aim flag is dropped by a failed solution, so a target that could not be aimed at last time
  // has to compete as a new candidate.
  if (t->flags & TURRET_HAS_AIM) {
    GameEntity* e = EntHandle_GetEnt(&t->target);
    if (e && ((e->s.eType == ET_PLAYER && e->client) || (e->agent && e->health >= 1))) {
      current = G_TurretCheckTarget(ent, e, t->targetOffset, nullptr) ? e : nullptr;
      // For 4000 ms after it was set, a target that still passes is kept without looking at
      // others, which stops the turret from flicking between two players.
      if (current && now <= t->targetTime + G_TARGET_HOLD_MSEC) {
        Vec3_Copy(t->targetOffset, outOffset);
        return current;
      }
    }
  }
  GameEntity* c = G_TurretNextCandidate(ent);
  const float zero[3] = {};
  float dc2;
  if (c && G_TurretCheckTarget(ent, c, zero, &dc2)) {
    float p[3];
    if (current) {
      Vec3_Add(current->currentOrigin, t->targetOffset, p);
      // On a tie the current target stays. With the current one at 300 units, a candidate at 400
      // is ignored and one at 250 takes over.
      if (Vec3_DistanceSquared(p, ent->currentOrigin) <= dc2) {
        Vec3_Copy(t->targetOffset, outOffset);
        return current;
      }
    }
    return c;
  }
  if (current) Vec3_Copy(t->targetOffset, outOffset);
  return current;
}

void G_TurretSetTarget(GameEntity* ent, GameEntity* target, const float* offset) {
  TurretInfo* t = ent->turret;
  // Callers pass the same target every frame. Returning here keeps targetTime and the chosen miss;
  // restarting them each time would mean that convergence never ends.
  if (EntHandle_GetEnt(&t->target) == target && Vec3_DistanceSquared(offset, t->targetOffset) <= 0.001f) return;
  EntHandle_SetEnt(&t->target, target);
  t->flags &= ~TURRET_MISS_CHOSEN;
  t->targetTime = G_GetLevel()->time;
  Vec3_Copy(offset, t->targetOffset);
}

void G_TurretClearTarget(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  EntHandle_SetEnt(&t->target, nullptr);
  t->flags &= ~(TURRET_HAS_AIM | TURRET_MISS_CHOSEN);
  Vec3_Set(t->targetOffset, 0.0f, 0.0f, 0.0f);
  SetFireState(ent, 0);
}

// Moves the state from 0 through 2 to 1. With a target set at time 5000 and a yaw convergence of
// 1000 ms, state 2 comes by 5250 at the latest, sooner if the barrel is close, and state 1 at 6000
// or after. Without wantFire it falls straight back to 0.
void G_TurretUpdateFireState(GameEntity* ent, bool wantFire, const float* angles) {
  TurretInfo* t = ent->turret;
  if (!wantFire) {
    SetFireState(ent, 0);
    return;
  }
  const float* aim = angles ? angles : t->lastGoodAim;
  const int32_t now = G_GetLevel()->time;
  if (t->fireState == 0) {
    const bool close = std::fabs(Norm180(G_TurretAimPitch(ent) - aim[0])) < G_ON_TARGET_DEGREES &&
                       std::fabs(Norm180(G_TurretAimYaw(ent) - aim[1])) < G_ON_TARGET_DEGREES;
    // Leaving state 0 takes either 250 ms on this target or a barrel within 5 degrees on both
    // axes.
    if (now < t->targetTime + G_ACQUIRE_MSEC && !close) return;
    SetFireState(ent, 2);
  }
  // Not an else branch: if the convergence time has already run out, state 2 passes on to 1 within
  // the same call.
  if (t->fireState == 2 && t->yawConvergenceTime - (now - t->targetTime) < 1) SetFireState(ent, 1);
}

// Gives the rates, in degrees per second, that close the gap by the end of the convergence time,
// or by the next think once that has passed. It reads ent->nextThink, so the think time must be
// set first; the floor of 1 ms keeps the division valid.
void G_TurretGetTurnRates(GameEntity* ent, const float* angles, float* pitchRate, float* yawRate) {
  TurretInfo* t = ent->turret;
  const int32_t now = G_GetLevel()->time;
  const float interval = static_cast<float>(std::max(ent->nextThink - now, 1));
  const float yawLeft = static_cast<float>(t->yawConvergenceTime - (now - t->targetTime));
  float pitchLeft = static_cast<float>(t->pitchConvergenceTime - (now - t->targetTime));
  // For the first 1500 ms of state 1 the pitch goes on easing, which softens the change of aim
  // point from near the origin to the eye.
  if (t->fireState == 1) pitchLeft = std::max(pitchLeft, static_cast<float>(G_FIRING_PITCH_HOLD_MSEC - (now - t->fireStateTime)));
  *pitchRate = std::fabs(Norm180(G_TurretAimPitch(ent) - angles[0])) * 1000.0f / interval;
  *yawRate = std::fabs(Norm180(G_TurretAimYaw(ent) - angles[1])) * 1000.0f / interval;
  // Being 10 degrees off with a 50 ms interval asks for 200 degrees per second; with 500 ms of
  // convergence left that is scaled by 50 / 500 to 20, a step of 1 degree per frame.
  if (yawLeft >= 1.0f && interval < yawLeft) *yawRate *= interval / yawLeft;
  if (pitchLeft >= 1.0f && interval < pitchLeft) *pitchRate *= interval / pitchLeft;
}

// Turns both axes one frame's step towards the angles and returns true only if neither was cut
// short. With converge the rates come from the time left, held within the weapon's limits; without
// it both axes use idleTurnRate.
bool G_TurretTurnTowards(GameEntity* ent, const float* angles, bool converge) {
  TurretInfo* t = ent->turret;
  t->flags = (t->flags & ~TURRET_SCANNING) ^ TURRET_SCAN_TO_MIN;
  // Any scan under way ends here, so the next one begins with a fresh pause and braking distance.
  t->scanSpeed = t->scanBrakeDistance = 0.0f;
  t->scanPauseUntil = 0;
  const float old = G_TurretAimPitch(ent);
  G_TurretAimPitch(ent) += G_TurretPitchRemainder(ent);
  float rates[2];
  if (converge) {
    G_TurretGetTurnRates(ent, angles, &rates[0], &rates[1]);
    const TurretDef* def = G_GetTurretDef(ent->s.weapon);
    if (def) {
      rates[0] = std::clamp(rates[0], def->minPitchRate, def->maxPitchRate);
      rates[1] = std::clamp(rates[1], def->minYawRate, def->maxYawRate);
    }
  } else {
    rates[0] = rates[1] = t->idleTurnRate;
  }
  bool reached = true, onTarget = true;
  float* current[2] = {&G_TurretAimPitch(ent), &G_TurretAimYaw(ent)};
  for (int i = 0; i < 2; i++) {
    const float step = rates[i] * 0.05f;
    float d = Norm180(angles[i] - *current[i]);
    // Measured before the step is taken, so the notification below tells of a barrel that was
    // already within 5 degrees when the frame began.
    if (std::fabs(d) > G_ON_TARGET_DEGREES) onTarget = false;
    if (d > step) {
      d = step;
      reached = false;
    } else if (d < -step) {
      d = -step;
      reached = false;
    }
    *current[i] += d;
  }
  // Adding the held remainder above could move the pitch by more than one step, so the whole
  // change is limited again and the excess is stored. With old 10, remainder 3, target 20 and step
  // 2, p is 15; the pitch becomes 12 and the remainder 3.
  const float p = G_TurretAimPitch(ent);
  const float step = rates[0] * 0.05f;
  float d = Norm180(p - old);
  if (d > step || d < -step) {
    d = std::clamp(d, -step, step);
    reached = false;
  }
  G_TurretAimPitch(ent) = old + d;
  G_TurretPitchRemainder(ent) = p - G_TurretAimPitch(ent);
  if (onTarget && EntHandle_GetEnt(&t->target)) Notify(ent, scr_const.turret_on_target);
  return reached;
}

// Sets or clears TURRET_HAS_AIM with the result. After a failure the fire state is still updated,
// judged against the last good angles, which are left untouched.
bool G_TurretTryAimPoint(GameEntity* ent, const float* point, bool wantFire, float* outAngles) {
  TurretInfo* t = ent->turret;
  float tag[3];
  if (G_TurretCalcAimAngles(ent, point, tag, outAngles)) {
    KeepAim(t, outAngles);
    G_TurretUpdateFireState(ent, wantFire, outAngles);
    t->flags |= TURRET_HAS_AIM;
    return true;
  }
  t->flags &= ~TURRET_HAS_AIM;
  G_TurretUpdateFireState(ent, wantFire, nullptr);
  return false;
}

bool G_TurretAimAtEntity(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire) {
  G_TurretSetTarget(ent, target, offset);
  float p[3], angles[2];
  Vec3_Add(target->currentOrigin, offset, p);
  if (!G_TurretTryAimPoint(ent, p, wantFire, angles)) return false;
  G_TurretTurnTowards(ent, angles, true);
  return true;
}

// Solves the aim without turning; the caller turns with outAngles. While yaw convergence runs, the
// turret aims beside the target on purpose and closes in, and afterwards it aims at the target
// itself.
bool G_TurretAimAtSentient(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire,
                           int convergenceTime, float* outAngles) {
  TurretInfo* t = ent->turret;
  const int32_t now = G_GetLevel()->time;
  G_TurretSetTarget(ent, target, offset);
  float o[3];
  Vec3_Copy(offset, o);
  if (t->fireState == 1 && t->aimHeightFraction < 1.0f) {
    float eye[3], a[3] = {};
    TargetEye(target, eye);
    if (target->client) {
      // Lowers the aim from the eye towards the origin. For an eye 60 units up and a fraction of
      // 0.75, a[2] is -15, so the aim is 45 units up. Targets that are not clients keep a zero
      // shift.
      for (int i = 0; i < 3; i++) a[i] = (target->currentOrigin[i] - eye[i]) * (1.0f - t->aimHeightFraction);
    }
    float tag[3], end[3];
    if (!G_GetEntityTagOrigin(ent, MuzzleTag(ent), tag)) {
      const uint32_t name = MuzzleTag(ent);
      Com_Error(ERR_DROP, "\x1f" "Couldn't find tag \"%s\" on turret (entity %d, classname '%s').\n",
                SL_ConvertToString(name), ent->s.number, ent->classname ? SL_ConvertToString(ent->classname) : "");
    }
    Vec3_Add(eye, a, end);
    // The lowered point is used only if it can be seen; behind cover the aim stays at the eye,
    // with the plain offset.
    if (G_PointTracePassed(tag, end, ent->s.number, target->s.number, G_SIGHT_CONTENTS, nullptr)) Vec3_Add(a, offset, o);
  }
  float x[3], tag[3];
  if (!G_TurretCheckSentientTarget(ent, target, o, x, tag, outAngles)) {
    t->flags &= ~TURRET_HAS_AIM;
    G_TurretUpdateFireState(ent, wantFire, nullptr);
    return false;
  }
  KeepAim(t, outAngles);
  if (t->yawConvergenceTime - (now - t->targetTime) > 0) {
    // The side to miss on is chosen once per target. G_TurretSetTarget and G_TurretClearTarget
    // clear the flag, so a new target gets a new choice.
    if (!(t->flags & TURRET_MISS_CHOSEN)) {
      t->flags |= TURRET_MISS_CHOSEN;
      Mat43 m;
      if (!G_GetEntityTagTransform(ent, scr_const.tag_aim, m)) return false;
      // A horizontal vector at right angles to the line from tag_aim to the target, scaled to 63
      // units.
      float s[3] = {x[1] - m[3][1], m[3][0] - x[0], 0.0f};
      const float len = std::sqrt(s[0] * s[0] + s[1] * s[1]);
      if (len > 0.0f) Vec3_Scale(s, G_MISS_START / len, s);
      // Puts the miss on the side the barrel already points to, so that it swings in towards the
      // target without crossing it. With the target along +x the vector is (0, -63); a barrel
      // leaning to +y turns it into (0, 63).
      if (s[0] * m[0][0] + s[1] * m[0][1] < 0.0f) Vec3_Scale(s, -1.0f, s);
      float miss[3] = {x[0] + s[0], x[1] + s[1], target->currentOrigin[2] + o[2]};
      float angles[2];
      bool ok = G_TurretTryAimPoint(ent, miss, wantFire, angles);
      // The first try is at the height of the target's origin plus the offset. If that lies
      // outside the arcs, the same miss is tried at the height of the real aim point.
      if (!ok) {
        miss[2] = x[2];
        ok = G_TurretTryAimPoint(ent, miss, wantFire, angles);
      }
      if (ok) {
        float d[3];
        Vec3_Sub(miss, x, d);
        Math_NormalizeVec3(d);
        // Only the direction is stored, as a unit vector. The distance is worked out anew each
        // frame below.
        Vec3_Copy(d, t->missOffset);
        outAngles[0] = angles[0];
        outAngles[1] = angles[1];
        return true;
      }
      // With a zero direction the later frames aim at the target itself for the rest of the
      // convergence time.
      Vec3_Set(t->missOffset, 0.0f, 0.0f, 0.0f);
    } else {
      // Runs from 1 down to 0, which brings the miss from 63 units to 33. With 250 of 1000 ms gone
      // f is 0.75 and the distance 55.5. A convergenceTime of 0 gives 33 at once.
      const float f = convergenceTime > 0
                          ? static_cast<float>(t->targetTime + convergenceTime - now) / static_cast<float>(convergenceTime)
                          : 0.0f;
      float q[3];
      Vec3_MA(x, G_MISS_END + (G_MISS_START - G_MISS_END) * f, t->missOffset, q);
      float angles[2];
      if (G_TurretTryAimPoint(ent, q, wantFire, angles)) {
        outAngles[0] = angles[0];
        outAngles[1] = angles[1];
        return true;
      }
      KeepAim(t, outAngles);
    }
  }
  G_TurretUpdateFireState(ent, wantFire, outAngles);
  // Needed again here because a miss point that failed above has cleared the flag, although the
  // target itself can be aimed at.
  t->flags |= TURRET_HAS_AIM;
  return true;
}

bool G_TurretTrackSentient(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire,
                           int convergenceTime) {
  float angles[2];
  if (!G_TurretAimAtSentient(ent, target, offset, wantFire, convergenceTime, angles)) return false;
  G_TurretTurnTowards(ent, angles, true);
  return true;
}

// The automatic turret rests level and turns at the weapon's converging rates; the other sinks to
// dropPitch at idleTurnRate.
bool G_TurretReturnToRest(GameEntity* ent, bool automatic) {
  TurretInfo* t = ent->turret;
  const float rest[2] = {automatic ? 0.0f : t->dropPitch, 0.0f};
  SetFireState(ent, 0);
  const bool reached = G_TurretTurnTowards(ent, rest, automatic);
  if (reached && t->notifyReturned) Notify(ent, scr_const.turret_returned_to_default);
  return reached;
}

// Sweeps the yaw between the arc's ends: a pause, a run up to scanSpeed, braking, and then the
// same in the other direction. The pitch is levelled meanwhile, also during the pause.
void G_TurretScan(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  const TurretDef* def = G_GetTurretDef(ent->s.weapon);
  const float speed = def ? def->scanSpeed : 0.0f;
  const float accel = def ? def->scanAccel : 0.0f;
  const float level = std::clamp(Norm180(0.0f - G_TurretAimPitch(ent)), -speed * 0.05f, speed * 0.05f);
  G_TurretAimPitch(ent) = Norm180(G_TurretAimPitch(ent) + level);
  const bool toMin = (t->flags & TURRET_SCAN_TO_MIN) != 0;
  const float dir = toMin ? -1.0f : 1.0f;
  const float remaining = toMin ? G_TurretAimYaw(ent) - t->minYaw : t->maxYaw - G_TurretAimYaw(ent);
  const int32_t now = G_GetLevel()->time;
  if (!(t->flags & TURRET_SCANNING)) {
    t->scanSpeed = 0.0f;
    t->flags |= TURRET_SCANNING;
    t->scanPauseUntil = now + (def ? def->scanPause : 0);
    // The distance needed to stop from full speed, v * v / 2a, but at most half of the way. At
    // speed 30 and acceleration 30 it is 15; with only 20 degrees left it becomes 10, so the sweep
    // speeds up over one half and brakes over the other.
    const float brake = accel > 0.0f ? speed * speed / (2.0f * accel) : 0.0f;
    t->scanBrakeDistance = std::min(brake, remaining * 0.5f);
  }
  if (now < t->scanPauseUntil) return;
  const float a = accel * 0.05f;
  if (t->scanBrakeDistance > remaining) {
    t->scanSpeed -= a;
    if (t->scanSpeed <= 0.0f) {
      // Once the speed is used up the direction flips, and clearing the scanning flag makes the
      // next call set up the new pause and braking distance.
      t->flags = (t->flags & ~TURRET_SCANNING) ^ TURRET_SCAN_TO_MIN;
      t->scanSpeed = t->scanBrakeDistance = 0.0f;
      t->scanPauseUntil = 0;
      return;
    }
  } else {
    t->scanSpeed = std::min(t->scanSpeed + a, speed);
  }
  G_TurretAimYaw(ent) += t->scanSpeed * 0.05f * dir;
}

void G_TurretThinkAuto(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  const int32_t now = G_GetLevel()->time;
  // For up to 500 ms after modeTime the turret first returns to level and takes no target. If it
  // arrives sooner, modeTime is cleared and targeting goes on in this same call.
  if ((t->flags & TURRET_REST_AFTER_MODE) && t->modeTime > 0 && now < t->modeTime + G_MODE_REST_MSEC) {
    G_TurretClearTarget(ent);
    SetFireState(ent, 0);
    const float rest[2] = {0.0f, 0.0f};
    if (!G_TurretTurnTowards(ent, rest, true)) return;
    if (t->notifyReturned) Notify(ent, scr_const.turret_returned_to_default);
    t->modeTime = 0;
  }
  GameEntity* st = EntHandle_GetEnt(&t->scriptTarget);
  float offset[3], angles[2];
  GameEntity* c = G_TurretChooseTarget(ent, offset);
  bool lost = false;
  if (c) {
    if (G_TurretAimAtSentient(ent, c, offset, true, t->yawConvergenceTime, angles)) {
      G_TurretTurnTowards(ent, angles, true);
      return;
    }
    // The chosen target could not be aimed at. If it is also the script's target, the attempt
    // below would only repeat that failure, so it is skipped.
    lost = c == st;
  }
  // The script's target comes second here: it is used only when no sentient was chosen or the
  // chosen one could not be aimed at.
  if (!lost && st) {
    if (IsSentient(st)) {
      if (G_TurretCheckTarget(ent, st, t->scriptTargetOffset, nullptr) &&
          G_TurretTrackSentient(ent, st, t->scriptTargetOffset, true, t->yawConvergenceTime)) {
        return;
      }
    } else if (G_TurretAimAtEntity(ent, st, t->scriptTargetOffset, true)) {
      return;
    }
  }
  G_TurretClearTarget(ent);
  if ((t->flags & (TURRET_SENTRY | TURRET_OFFLINE)) == TURRET_SENTRY) {
    G_TurretScan(ent);
  } else {
    G_TurretReturnToRest(ent, true);
  }
}

void G_TurretThinkScriptTarget(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  const bool fire = (t->flags & TURRET_FIRE_AT_SCRIPT_TARGET) != 0;
  GameEntity* st = EntHandle_GetEnt(&t->scriptTarget);
  if (st) {
    float p[3];
    Vec3_Add(st->currentOrigin, t->scriptTargetOffset, p);
    if (Vec3_DistanceSquared(p, ent->currentOrigin) < t->maxRangeSq) {
      if (!IsSentient(st)) {
        // Returns whether or not the aim succeeded, so a target outside the arcs leaves the turret
        // where it stands instead of sending it to rest.
        G_TurretAimAtEntity(ent, st, t->scriptTargetOffset, fire);
        return;
      }
      float angles[2];
      // The 0 affects only the size of the miss, which stays at 33 units after the first aim. How
      // long the miss lasts still depends on yawConvergenceTime.
      if (G_TurretAimAtSentient(ent, st, t->scriptTargetOffset, fire, 0, angles)) {
        G_TurretTurnTowards(ent, angles, true);
        return;
      }
    }
  }
  G_TurretClearTarget(ent);
  if ((t->flags & (TURRET_SENTRY | TURRET_OFFLINE)) == TURRET_SENTRY) {
    G_TurretScan(ent);
  } else {
    G_TurretReturnToRest(ent, false);
  }
}

void G_TurretThink(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  if (!t) return;
  // Has to come before any aiming, as G_TurretGetTurnRates takes its interval from nextThink.
  ent->nextThink = G_GetLevel()->time + G_FRAME_MSEC;
  G_TurretPitchRemainder(ent) = 0.0f;
  // A linked turret is moved first, so the aim is solved from its present origin and angles.
  if (ent->tagLink) G_UpdateLinkedEntity(ent);
  GameEntity* user = EntHandle_GetEnt(&ent->turretUser);
  // A user who left the game leaves the turret held: free it for the next.
  if (!user && G_GetActiveUse(ent) == 1 && !t->remoteControl) G_TurretDetachUser(ent);
  // With a client as user nothing below runs, so targeting never competes with the player's own
  // aim.
  if ((user && user->client) || t->detachPending) return;
  G_TurretUpdateWindUp(ent, user);
  G_TurretUpdateSounds(ent);
  ent->s.eFlags &= ~0x800000;
  if (t->flags & TURRET_AUTO) {
    G_TurretThinkAuto(ent);
  } else {
    G_TurretThinkScriptTarget(ent);
  }
}

// Puts the barrel on the script target at once, without turn limits. A missing target or one that
// cannot be aimed at is a script error and leaves the angles as they were.
void G_TurretSnapToTarget(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  GameEntity* st = EntHandle_GetEnt(&t->scriptTarget);
  if (!st) {
    Scr_Error();
    return;
  }
  G_TurretSetTarget(ent, st, t->scriptTargetOffset);
  float p[3], tag[3], angles[2];
  Vec3_Add(st->currentOrigin, t->scriptTargetOffset, p);
  if (!G_TurretCalcAimAngles(ent, p, tag, angles)) {
    Scr_Error();
    return;
  }
  KeepAim(t, angles);
  G_TurretUpdateFireState(ent, (t->flags & TURRET_FIRE_AT_SCRIPT_TARGET) != 0, angles);
  t->flags |= TURRET_HAS_AIM;
  G_TurretAimPitch(ent) = angles[0];
  G_TurretAimYaw(ent) = angles[1];
  G_TurretPitchRemainder(ent) = 0.0f;
  DObj* obj = Com_GetServerDObjForEntity(ent);
  uint8_t bone = DOBJ_NO_START_BONE;
  if (!obj || !DObj_GetBoneIndex(obj, scr_const.tag_aim, &bone)) {
    Scr_Error();
    return;
  }
  uint32_t set[DOBJ_BONE_BIT_WORDS] = {};
  DObj_SetBone(set, bone);
  for (uint32_t name : {scr_const.tag_aim_animated, scr_const.tag_aim_pivot}) {
    uint8_t b = DOBJ_NO_START_BONE;
    if (DObj_GetBoneIndex(obj, name, &b)) DObj_SetBone(set, b);
  }
  // The bones were built for the old angles. They are dropped and rebuilt after the aim is
  // written, so that tag positions read later in the frame match the new aim. tag_aim must exist;
  // the other two are added only if the model has them.
  DObj_ClearCalculated(obj);
  G_ComputeEntityBones(ent, set);
}
