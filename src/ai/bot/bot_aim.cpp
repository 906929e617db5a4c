/*
 * Keeps a bot's running estimate of where its enemy is, and steps its view toward the angles
 * chosen for it. SV_BotTrackTarget turns perception records into a tracked position, velocity and
 * time, extrapolates them to an aim point, adds the sway and hands both to the combat state.
 * SV_BotAim works apart from it: it takes angles from SV_BotChooseLook, closes part of the gap to
 * them and writes the command. The two share state only through BotBrain, so the order of steps
 * inside each one decides which values the next step reads.
 */
#include "ai/bot/bot_aim.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

// A visible enemy whose tracking is older than this counts as newly sighted, and the bot owes a
// fresh reaction delay.
constexpr int32_t BOT_SIGHT_STALE_MS = 1000;
constexpr int32_t BOT_AIM_LEAD_MS = 100;
constexpr int32_t BOT_FOLLOW_THEN_HOLD_MS = 250;
constexpr float BOT_STEP_SECONDS = 0.05f;
constexpr float BOT_REACQUIRE_STEP = 0.1f;
constexpr float BOT_SHARP_TURN_DOT = 0.1f;
constexpr float BOT_MOVING_SPEED = 0.001f;
constexpr float BOT_SWAY_CONE_DOT = 0.7f;
constexpr float BOT_SWAY_SCALE = 40.0f;
constexpr int32_t BOT_HIP_SWAY_MS = 500;
constexpr float BOT_HIDE_RADIUS = 400.0f;
constexpr float BOT_HIDE_RADIUS_HIGH = 800.0f;
constexpr int32_t BOT_HIDE_MS = 2000;
constexpr int32_t BOT_HIDE_EARLY_MS = 500;
constexpr int32_t BOT_SCORE_DECAY = 4;
// Decay runs only above this floor, so the subtraction cannot pass the "none" value: the lowest
// score that still decays is none + 5, and it ends at none + 1.
constexpr int32_t BOT_SCORE_DECAY_FLOOR = BOT_ENEMY_SCORE_NONE + 4;
constexpr float BOT_FACES_DOT = -0.1f;
constexpr uint32_t BOT_FLAG_DISABLE_MOVEMENT = 0x4;
constexpr uint32_t BOT_FLAG_DISABLE_ROTATION = 0x8;
constexpr uint32_t BOT_FLAG_PREFER_MELEE = 0x100;
constexpr uint32_t BOT_STATE_ON_ANY_GROUND = 0x8000000;
constexpr uint32_t BOT_STATE_CLEARED_ON_NEW_ENEMY = 0x80 | 0x400000;
constexpr uint32_t BOT_PERK3_HARDWARE_TARGET = 0x40;
constexpr uint32_t BOT_PERK1_LONG_HIP = 0x1;
constexpr uint32_t BOT_TURRET_FLAG_HARDWARE = 0x2000;
constexpr uint32_t BOT_PLAYER_FLAG_LINKED_GIVEUP = 0x20;
constexpr uint8_t BOT_PM_TYPE_LINKED = 1;
constexpr float BOT_BIG_TURN = 50.0f;
constexpr float BOT_SLOW_TURN = 100.0f;
constexpr uint32_t BOT_WANDER_CONTENTS = 2065;
constexpr int32_t BOT_WANDER_GAP_MS = 501;
constexpr float BOT_WANDER_CHANCE = 0.005f;
constexpr float BOT_WANDER_LENGTH = 8.0f;
constexpr int32_t BOT_JITTER_GAP_MS = 301;
constexpr float BOT_JITTER_CHANCE = 0.02f;
constexpr float BOT_JITTER_MAX = 5.0f;

int32_t Now() { return G_GetLevel()->time; }
float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }

// Shortest signed turn, in [-180, 180): 190 gives 190 - 360 = -170, and 180 itself gives -180.
float Wrap180(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }

// Clients and agents both carry a player state. Null means the entity is neither, which the
// callers use as their test for a player.
const PlayerState* PlayerOf(const GameEntity* ent) {
  if (!ent) return nullptr;
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  return nullptr;
}

bool HoldsSniper(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  return w && Bot_WeaponClassIs(ps, w, WEAPCLASS_SNIPER);
}

float InaccuracyScale(const BotBrain* brain) {
  return HoldsSniper(brain) ? Value(brain, BOT_DV_SNIPER_INACCURACY_SCALE) : 1.0f;
}

bool IsAerial(const GameEntity* ent) { return ent->sentient && Sentient_IsAerial(ent->sentient); }

// Given up at once: a player riding a linked entity that is in use and carries the give-up flag,
// or an aircraft the level took off the bots' targets.
bool EnemyGivenUp(const GameEntity* enemy) {
  if (IsAerial(enemy) && SV_BotVehicleUntargeted(enemy)) return true;
  const PlayerState* ps = PlayerOf(enemy);
  if (!ps || !enemy->tagLink || !enemy->tagLink->parent || !enemy->tagLink->parent->inUse) return false;
  return (static_cast<uint32_t>(ps->eFlags) & BOT_PLAYER_FLAG_LINKED_GIVEUP) != 0;
}

bool IsHardwareTurret(const GameEntity* enemy) {
  return enemy->s.eType == ET_TURRET && (enemy->flags & BOT_TURRET_FLAG_HARDWARE);
}

bool PlayerInCombat(const BotBrain* brain) { return brain->ps && brain->ps->damageCount != 0; }

// A trackUpdateTime of zero means that nothing is tracked: the aim point is then not recomputed
// until a sighting or the perception record supplies a position and time.
void ClearTracking(BotBrain* brain) {
  brain->lastTargetScore = BOT_ENEMY_SCORE_NONE;
  brain->lastShotTime = 0;
  brain->fireStartTime = 0;
  brain->trackUpdateTime = 0;
  std::memset(brain->trackPos, 0, sizeof(brain->trackPos));
  std::memset(brain->aimPoint, 0, sizeof(brain->aimPoint));
}

}  // namespace

bool SV_BotVisibleNow(BotBrain* brain, const GameEntity* ent) {
  if (!ent || !ent->sentient) return false;
  // A fresh record's first byte is 255: only a sighting makes it visible.
  const SentientInfo* info = Brain_GetRecord(brain, ent->sentient);
  return info->visible != 0 && info->lastVisibleTime != 0;
}

// Visibility here is between the nearest path nodes, not a trace between the two bodies, so an
// entity without a near node counts as unseen.
bool SV_BotCanSeeTarget(BotBrain* brain, GameEntity* ent) {
  if (!ent || !ent->sentient || !brain->sentient || !brain->ent) return false;
  PathNode* own = Sentient_GetNearestNode(brain->sentient);
  PathNode* theirs = Sentient_GetNearestNode(ent->sentient);
  if (!own || !theirs || !Path_NodesVisible(own, theirs)) return false;
  float to[3];
  Vec3_Sub(ent->currentOrigin, brain->ent->currentOrigin, to);
  // Two entities at one spot give no direction to compare, so the test fails instead of using a
  // zero vector.
  if (Math_NormalizeVec3(to) == 0.0f) return false;
  float forward[3];
  const PlayerState* ps = PlayerOf(ent);
  Math_AngleVectors(ps ? ps->viewAngles : ent->currentAngles, forward, nullptr, nullptr);
  return Vec3_Dot(forward, to) < BOT_FACES_DOT;
}

void SV_BotTrackedAimPoint(const BotBrain* brain, int32_t now, float* out) {
  // The error scales the lead, not the position. With an inaccuracy of 0.2 and no sniper rifle the
  // factor swings between 0.8 and 1.2, so a target standing still is aimed at exactly.
  const float k = 1.0f + brain->inaccuracy * InaccuracyScale(brain) * std::sin(static_cast<float>(now));
  Trajectory tr{};
  tr.trType = brain->aimMode == BOT_AIM_HOLD ? TR_STATIONARY : TR_LINEAR;
  tr.trTime = brain->trackUpdateTime;
  Vec3_Copy(brain->trackPos, tr.trBase);
  Vec3_Scale(brain->trackVel, k, tr.trDelta);
  // The lead runs from the last tracking update, not from now: updated 200 ms ago at 100 units a
  // second, the point lies (200 + 100) ms, or 30 units, ahead of trackPos before the error factor.
  // In hold mode the point stays at trackPos.
  BG_EvaluateTrajectory(&tr, now + BOT_AIM_LEAD_MS, out);
}

// Order matters throughout: the enemy change is judged against the old trackedEnt, the aim point
// is built from the refreshed tracking, and the sway is built from the aim point. The two early
// returns skip the aim point, the sway and the copies into the combat state, which then keep the
// values of the previous call.
void SV_BotTrackTarget(BotBrain* brain) {
  const int32_t now = Now();
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  const bool inSight = Bot_TargetSeen(brain);
  if (!enemy || enemy->s.number != brain->trackedEnt) brain->stateFlags &= ~BOT_STATE_CLEARED_ON_NEW_ENEMY;
  bool engaged = false;
  if (!enemy) {
    brain->trackedEnt = -1;
    brain->fireStartTime = 0;
    if (brain->lastTargetScore > BOT_SCORE_DECAY_FLOOR) {
      // With no enemy the score fades by 4 a call, but damage to the bot drops it at once, so an
      // old target's score no longer weighs.
      brain->lastTargetScore = PlayerInCombat(brain) ? BOT_ENEMY_SCORE_NONE : brain->lastTargetScore - BOT_SCORE_DECAY;
    }
  } else if (EnemyGivenUp(enemy)) {
    // Stores the score of an unseen, far, grounded enemy, then forgets it.
    SV_BotForgetUnseenEnemy(brain);
    return;
  } else {
    // Read before trackedEnt is overwritten below. A new enemy is therefore never engaged on its
    // first call, which lets SV_BotUpdateSway restore the full sway for it.
    engaged = inSight && !Bot_ReloadState(brain) && !SV_BotThrowUnderway(brain) && enemy->s.number == brain->trackedEnt;
    const bool isNew = enemy->s.number != brain->trackedEnt;
    if (isNew) {
      ClearTracking(brain);
      brain->stateFlags &= ~BOT_STATE_TARGET_HARDWARE;
      if (IsHardwareTurret(enemy)) brain->stateFlags |= BOT_STATE_TARGET_HARDWARE;
    }
    const PlayerState* eps = PlayerOf(enemy);
    // Adds the flag on later calls too, since perks can differ from one call to the next. This
    // function clears it only when the enemy changes.
    if (Bot_IsVehicleTarget(enemy) || (eps && (eps->perks[2] & BOT_PERK3_HARDWARE_TARGET))) {
      brain->stateFlags |= BOT_STATE_TARGET_HARDWARE;
    }
    // The hide data is renewed at most every 1500 ms: set at 10000 it runs to 12000, and the test
    // passes again from 11500.
    if (inSight && now >= brain->hideUntil - BOT_HIDE_EARLY_MS && SV_BotCanSeeTarget(brain, enemy) &&
        !(brain->ps && Bot_WeaponNeedsLock(brain->ps, BG_GetPlayerActiveWeapon(brain->ps)))) {
      brain->hideFromEnt = enemy->s.number;
      brain->hideRadius = IsAerial(enemy) && Bot_IsAirborneVehicle(enemy->sentient) ? BOT_HIDE_RADIUS_HIGH : BOT_HIDE_RADIUS;
      brain->hideUntil = now + BOT_HIDE_MS;
      std::memset(brain->hideFromLastPos, 0, sizeof(brain->hideFromLastPos));
    }
    brain->trackedSince = now;
    brain->trackedEnt = enemy->s.number;
    Sentient* es = enemy->sentient;
    if (es) {
      SentientInfo* info = Brain_GetRecord(brain, es);
      const bool visible = SV_BotVisibleNow(brain, enemy);
      // Hardware that is seen while its sentient is not visible enters neither branch, so its
      // tracking stays as it was.
      if (!visible && !SV_BotSeesEnemyHardware(brain)) {
        brain->fireStartTime = 0;
        if (info->lastKnownTime == 0 || SV_BotEnemyNewsStale(brain, enemy)) {
          Bot_UpdateSearch(brain);  // "search_end", once a sighting
          return;
        }
        // Rolled only on the step from seen to unseen, because the mode has left BOT_AIM_SEEN by
        // the next call. At strategy level 1 or more the odds are 75% follow, 15% follow then hold
        // and 10% hold; below that the bot holds.
        if (brain->aimMode == BOT_AIM_SEEN) {
          brain->aimMode = BOT_AIM_HOLD;
          if (Value(brain, BOT_DV_STRATEGY_LEVEL) >= 1.0f) {
            const float r = G_RandomFloat();
            if (r < 0.75f) {
              brain->aimMode = BOT_AIM_FOLLOW;
            } else if (r < 0.9f) {
              brain->aimMode = BOT_AIM_FOLLOW_THEN_HOLD;
            }
          }
        }
        // Tracking was cleared and this enemy has not been visible since, so the last sighting in
        // the perception record seeds the position. It keeps the time of that sighting, not the
        // present one.
        if (brain->trackUpdateTime <= 0 && info->lastVisibleTime != 0) {
          brain->trackUpdateTime = static_cast<int32_t>(info->lastVisibleTime);
          Vec3_Copy(info->lastKnownPos, brain->trackPos);
        }
      } else if (visible) {
        // Must be worked out before aimMode is set to seen, as the old mode is one of the signs of
        // a lost sighting.
        const bool reacquire = brain->aimMode != BOT_AIM_SEEN || isNew || now - brain->trackUpdateTime > BOT_SIGHT_STALE_MS;
        brain->aimMode = BOT_AIM_SEEN;
        float o[3], v[3];
        Sentient_GetOrigin(es, o);
        Sentient_GetMoveVelocity(es, v);
        bool respond = reacquire;
        if (!respond && now >= brain->nextAimResponseTime) {
          const float sv = Vec3_Length(v), st = Vec3_Length(brain->trackVel);
          // Both speeds are tested first because they form the divisor. A cosine under 0.1 means
          // the enemy turned by more than about 84 degrees from the velocity the bot was tracking.
          respond = sv > BOT_MOVING_SPEED && st > BOT_MOVING_SPEED &&
                    Vec3_Dot(v, brain->trackVel) / (sv * st) < BOT_SHARP_TURN_DOT;
        }
        // Starts a reaction delay: the motion at this moment is frozen, and until
        // nextAimResponseTime the bot follows that guess instead of the enemy's real position.
        if (respond) {
          Vec3_Copy(o, brain->predictBase);
          Vec3_Copy(v, brain->predictVel);
          Vec3_Copy(v, brain->trackVel);
          const int32_t lo = static_cast<int32_t>(Value(brain, BOT_DV_MIN_AIM_RESPONSE));
          const int32_t hi = static_cast<int32_t>(Value(brain, BOT_DV_MAX_AIM_RESPONSE));
          brain->nextAimResponseTime = now + (hi > lo ? G_RandomIntRange(lo, hi) : lo);
        }
        // Once the delay is over, the real motion is copied on each call. A delay of zero gets
        // here in the same call that started it.
        if (now >= brain->nextAimResponseTime) {
          Vec3_Copy(o, brain->trackPos);
          Vec3_Copy(v, brain->trackVel);
        } else {
          // predictBase itself moves on by the time since the last update, so the steps add up.
          // After a loss of sight that time could be long or count from zero, so a fixed 0.1 s is
          // used.
          const float dt = reacquire ? BOT_REACQUIRE_STEP : static_cast<float>(now - brain->trackUpdateTime) * 0.001f;
          Vec3_MA(brain->predictBase, dt, brain->predictVel, brain->predictBase);
          Vec3_Copy(brain->predictBase, brain->trackPos);
        }
        // Keeps the time of the first call in an unbroken run in which firing was allowed; one
        // call without permission restarts it.
        if (!SV_BotMayFireNow(brain)) {
          brain->fireStartTime = 0;
        } else if (brain->fireStartTime == 0) {
          brain->fireStartTime = now;
        }
        // Set last, because the prediction step above needs the previous update time.
        brain->trackUpdateTime = now;
      }
    }
  }
  // A hunt that found its enemy starts its next search afresh.
  if (enemy && (inSight || SV_BotSeesEnemyHardware(brain))) brain->search.count = 0;
  // Comes before the aim point is computed, so that a throw freezes the point in this same call.
  if (SV_BotThrowUnderway(brain)) brain->aimMode = BOT_AIM_HOLD;
  if (brain->trackUpdateTime > 0) {
    SV_BotTrackedAimPoint(brain, now, brain->aimPoint);
    // The predicted point becomes the tracked position as the mode turns to hold, so the aim stops
    // where it had got to instead of jumping back to the last sighting.
    if (brain->aimMode == BOT_AIM_FOLLOW_THEN_HOLD && now - brain->trackUpdateTime > BOT_FOLLOW_THEN_HOLD_MS) {
      Vec3_Copy(brain->aimPoint, brain->trackPos);
      brain->aimMode = BOT_AIM_HOLD;
    }
  }
  SV_BotUpdateSway(brain, engaged);
  // The combat's aim tests (the fire cone, the corner aim) measure against the point tracked
  // here, with the sway as its error: left at the origin they would wait for a target to stand
  // toward the world's centre.
  Vec3_Copy(brain->aimPoint, brain->combat.aimBase);
  Vec3_Copy(brain->aimSway, brain->combat.aimError);
  SV_BotUpdateHipFireRange(brain);
  brain->stateFlags &= ~BOT_STATE_SET_ON_MELEE;
  if (enemy && (brain->botFlags & BOT_FLAG_PREFER_MELEE)) {
    if (!(SV_BotVisibleNow(brain, enemy) && SV_BotCanSeeTarget(brain, enemy) && !SV_BotShouldCharge(brain))) brain->stateFlags |= BOT_STATE_SET_ON_MELEE;
  }
}

// Out of an engagement the sway is zero and its size is reset; in one, each new sway shrinks the
// next. An inaccuracy of 0.5 without a sniper rifle starts at 20, then gives 16 and 12.8.
void SV_BotUpdateSway(BotBrain* brain, bool engaged) {
  const int32_t now = Now();
  if (!engaged) {
    brain->swayMagnitude = brain->inaccuracy * InaccuracyScale(brain) * BOT_SWAY_SCALE;
    std::memset(brain->aimSway, 0, sizeof(brain->aimSway));
    return;
  }
  const PlayerState* eps = PlayerOf(Brain_GetEnemyEntity(brain));
  if (now < brain->nextSwayTime || !eps || !brain->ps) return;
  // The tracked point is at the enemy's origin, so its current view height is added before the
  // angle is measured.
  const float point[3] = {brain->aimPoint[0], brain->aimPoint[1], brain->aimPoint[2] + eps->viewHeightCurrent};
  const float* eye = Brain_GetEyePosition(brain);
  float forward[3], right[3], up[3];
  Math_AngleVectors(brain->ps->viewAngles, forward, right, up);
  float d[3];
  Vec3_Sub(point, eye, d);
  const float len = Vec3_Length(d);
  // No new sway until the view is within about 45 degrees of the target; the old one stays in
  // force.
  if (len <= 0.0f || Vec3_Dot(d, forward) / len <= BOT_SWAY_CONE_DOT) return;
  // Caps the sway at a quarter of the distance: at 40 units it is at most 10, however inaccurate
  // the bot.
  float m = std::min(brain->swayMagnitude, len * 0.25f);
  if (brain->hipFireRangeTime > 0 && now - brain->hipFireRangeTime < BOT_HIP_SWAY_MS) m *= 0.5f;
  // Mostly back across the line to the target: a quarter of the sway on the near side.
  const float h = Vec3_Dot(right, d) < 0.0f ? G_RandomFloatRange(-m, 0.25f * m) : G_RandomFloatRange(-0.25f * m, m);
  brain->aimSway[0] = right[0] * h;
  brain->aimSway[1] = right[1] * h;
  const float v = Vec3_Dot(up, d) < 0.0f ? G_RandomFloatRange(-m, 0.25f * m) : G_RandomFloatRange(-0.25f * m, m);
  brain->aimSway[2] = v * 0.5f;
  brain->swayMagnitude *= 0.8f;
  brain->nextSwayTime = now + G_RandomIntRange(250, 350);
}

void SV_BotUpdateHipFireRange(BotBrain* brain) {
  if (!Brain_GetEnemyEntity(brain) || !brain->ps) return;
  float hip = Value(brain, BOT_DV_FIRE_FROM_HIP_DIST);
  if (brain->ps->perks[0] & BOT_PERK1_LONG_HIP) hip *= 2.0f;
  // A distance of zero or less is ignored and does not count as hip range.
  const float dist = brain->combat.engageDist;
  if (dist > 0.0f && dist <= hip) brain->hipFireRangeTime = Now();
}

// Closes a share of the gap, so the turn slows as it nears the goal. From 170 to -170 the gap is
// 20; at rate 10 the step is 20 * 10 * 0.05 = 10, giving 180, which wraps to -180. A rate above 20
// would pass the goal, so it lands on it.
float SV_BotTurnAngle(float current, float desired, float rate) {
  const float d = Wrap180(desired - current);
  const float step = d * rate * BOT_STEP_SECONDS;
  const float out = std::fabs(d) > 0.001f && std::fabs(step) <= std::fabs(d) ? current + step : desired;
  const float w = Wrap180(out);
  return w >= 180.0f ? w - 360.0f : w;
}

float SV_BotTurnYaw(BotBrain* brain, float currentYaw, float desiredYaw, bool ads) {
  const float d = std::fabs(Wrap180(desiredYaw - currentYaw));
  if (d >= BOT_BIG_TURN) {
    brain->stateFlags |= BOT_STATE_BIG_TURN;
  } else {
    brain->stateFlags &= ~BOT_STATE_BIG_TURN;
  }
  float rate = Value(brain, ads ? BOT_DV_YAW_SPEED_ADS : BOT_DV_YAW_SPEED);
  // The step grows with the gap, so wide turns get a lower rate: at 120 degrees a rate of 12 falls
  // to 12 - 8 = 4. The floor of 1 keeps a half turn, where the formula gives zero, from stalling.
  if (d >= BOT_SLOW_TURN) rate = std::max(1.0f, rate - d / 180.0f * rate);
  return SV_BotTurnAngle(currentYaw, desiredYaw, rate);
}

// An early return leaves the command's angles alone and keeps viewKick for the next call that gets
// through.
void SV_BotAim(BotBrain* brain, UserCmd* cmd) {
  PlayerState* ps = brain->ps;
  if (!ps || !brain->ent || (brain->botFlags & BOT_FLAG_DISABLE_ROTATION) || SV_BotHoldUseTest(brain)) return;
  if (!(brain->botFlags & BOT_FLAG_DISABLE_MOVEMENT) && (Bot_OnGround(brain) || (brain->stateFlags & BOT_STATE_ON_ANY_GROUND)) &&
      Path_Exists(&brain->path) && !SV_BotWithinRouteEnd(brain, 0.0f)) {
    // Progress only: a traced look-ahead cuts corners past a step the route climbs.
    Path_UpdateProgress(&brain->path, brain->ent->currentOrigin, true, false, false, nullptr);
  }
  float want[3] = {0.0f, 0.0f, 0.0f};
  SV_BotChooseLook(brain, want);
  const GameEntity* parent = brain->ent->tagLink ? brain->ent->tagLink->parent : nullptr;
  if (parent) {
    // Into the frame of the entity the player is linked to.
    Mat33 wantAxis, invAxis, local;
    const float neg[3] = {-parent->currentAngles[0], -parent->currentAngles[1], -parent->currentAngles[2]};
    Math_AnglesToAxis(want, wantAxis);
    Math_AnglesToAxis(neg, invAxis);
    Mat33_Multiply(wantAxis, invAxis, local);
    Math_AxisToAngles(local, want);
  }
  const bool ads = SV_BotIsAimingDownSight(brain);
  const float pitch = SV_BotTurnAngle(ps->viewAngles[0], want[0],
                                      Value(brain, ads ? BOT_DV_PITCH_SPEED_ADS : BOT_DV_PITCH_SPEED));
  const float yaw = SV_BotTurnYaw(brain, ps->viewAngles[1], want[1], ads);
  const bool heli = Bot_RidingHelicopter(brain);
  // Tested before the flag is updated, so a pending look is dropped only on the call in which the
  // ride begins.
  if (heli && !(brain->stateFlags & BOT_STATE_RIDES_HELICOPTER)) brain->lookUntil = 0;
  if (heli) {
    brain->stateFlags |= BOT_STATE_RIDES_HELICOPTER;
  } else {
    brain->stateFlags &= ~BOT_STATE_RIDES_HELICOPTER;
  }
  // Command angles are relative to the player's delta angles, so the delta is taken off here.
  cmd->angles[0] = Bot_AngleToShort(pitch - ps->deltaAngles[0]);
  cmd->angles[1] = Bot_AngleToShort(yaw - ps->deltaAngles[1]);
  cmd->angles[2] = Bot_AngleToShort(ps->pm_type == BOT_PM_TYPE_LINKED ? ps->deltaAngles[2] : -ps->deltaAngles[2]);
  // The kick is added once and then cleared, or it would be applied again on the next call. The
  // mask keeps the sum in 16 bits, where overflow is just a full turn.
  for (int i = 0; i < 3; i++) cmd->angles[i] = (cmd->angles[i] + Bot_AngleToShort(brain->viewKick[i])) & 0xFFFF;
  std::memset(brain->viewKick, 0, sizeof(brain->viewKick));
}

void SV_BotWander(BotBrain* brain, bool wanderWanted, float* angles) {
  const int32_t now = Now();
  // The random draw comes after the time test, so once the gap has passed about one call in 200
  // picks a new offset.
  if (wanderWanted && now - brain->wanderOffsetTime >= BOT_WANDER_GAP_MS && G_RandomFloat() < BOT_WANDER_CHANCE &&
      brain->ent) {
    // A small move radius shortens the offset: a radius of 10 allows 5 units instead of 8.
    const float len = std::min(BOT_WANDER_LENGTH, brain->moveRadius * 0.5f);
    const float a = G_RandomFloat() * 2.0f * MATH_PI;
    brain->wanderOffset[0] = std::cos(a) * len;
    brain->wanderOffset[1] = std::sin(a) * len;
    const float* from = brain->ent->currentOrigin;
    const float to[3] = {from[0] + brain->wanderOffset[0], from[1] + brain->wanderOffset[1], from[2] + brain->pitchJitter};
    TraceResult tr;
    G_PointTrace(&tr, from, to, brain->ent->s.number, BOT_WANDER_CONTENTS, nullptr);
    // Keeps the offset short of whatever the trace met: 8 units with a fraction of 0.5 become 3.6.
    // pitchJitter is scaled as well because it served as the height of the traced end point.
    const float s = 0.9f * tr.fraction;
    brain->wanderOffset[0] *= s;
    brain->wanderOffset[1] *= s;
    brain->pitchJitter *= s;
    brain->wanderOffsetTime = now;
  }
  // A non-null angles only enables this roll; the results go to the brain's jitter fields and
  // nothing is written through the pointer.
  if (angles && now - brain->jitterTime >= BOT_JITTER_GAP_MS && G_RandomFloat() < BOT_JITTER_CHANCE) {
    brain->pitchJitter = G_RandomFloatRange(0.0f, BOT_JITTER_MAX);
    brain->yawJitter = G_RandomFloatRange(0.0f, BOT_JITTER_MAX);
    brain->jitterTime = now;
  }
}
