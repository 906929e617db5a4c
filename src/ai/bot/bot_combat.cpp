/*
 * Decides how a bot aims, fires, strikes, throws grenades and closes in on its enemy, keeping its
 * memory between ticks in brain->combat. Helpers answer questions about range, sight and weapon,
 * and the action functions use them to write buttons and movement into the command. Deadlines in
 * that shared state tie the actions together: a grenade in hand sets fireHoldTime, which blocks
 * shots and new throws, and a recent hip shot changes the choice of sights, weapon and charge. A
 * grenade passes from consideration to aim point, throw geometry and arc test, and is corrected
 * while under way.
 */
#include "ai/bot/bot_combat.h"

#include <cmath>
#include <cstring>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_weapons.h"
#include "ai/path/path_data.h"
#include "ai/path/path_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

constexpr float BOT_ANGLE_UNITS = 182.04445f;  // 65536 / 360
constexpr float BOT_TURN_SECONDS = 0.05f;     // one server tick
constexpr int32_t BOT_HIP_RECENT_MS = 500;
constexpr int32_t BOT_MIN_SHOT_DELAY_MS = 200;
constexpr float BOT_QUICK_FIRE_FACTOR = 0.75f;
constexpr float BOT_LAUNCHER_VIEW_OPEN = 500.0f;
constexpr float BOT_PERK_MELEE_REACH = 125.0f;
constexpr uint32_t BOT_PERK_LONG_MELEE = 0x40000;
constexpr uint32_t BOT_PERK_MELEE_PROOF = 0x80000;
constexpr int32_t BOT_LOOK_KNOWLEDGE_MS = 30000;
constexpr int32_t BOT_CORNER_PERIOD_MS = 1500;
constexpr float BOT_CORNER_EYE_RISE = 64.0f;
constexpr float BOT_CORNER_NEAR = 500.0f;
constexpr float BOT_CORNER_NEAR_DROP = 0.2f;
constexpr float BOT_CORNER_AIM_JITTER = 0.02f;
constexpr int32_t BOT_GRENADE_RETRY_MS = 2000;
constexpr int32_t BOT_GRENADE_DECIDE_MS = 500;
constexpr int32_t BOT_GRENADE_AIM_PERIOD_MS = 500;
constexpr int32_t BOT_GRENADE_TRAJECTORY_PERIOD_MS = 351;
constexpr int32_t BOT_GRENADE_HOLD_MS = 1000;
constexpr int32_t BOT_GRENADE_REFIRE_MS = 500;
constexpr float BOT_GRENADE_RANGE = 2000.0f;
constexpr float BOT_GRENADE_COMPANION_RANGE = 256.0f;
constexpr float BOT_GRENADE_SCRIPT_NEAR = 100.0f;
constexpr float BOT_GRENADE_AIM_RISE = 32.0f;
constexpr float BOT_GRENADE_AIM_PUSH = 30.0f;
constexpr float BOT_GRENADE_NODE_RADIUS = 500.0f;
constexpr float BOT_GRENADE_ARC_DIVISOR = 1600.0f;
constexpr uint32_t BOT_TRACE_CONTENTS = 0x2806831;
constexpr uint32_t BOT_DYNAMIC_CONTENTS = 16;
constexpr uint32_t BOT_SURFACE_MASK = 0x3f00000;
constexpr uint32_t BOT_SURFACE_DYNAMIC = 0x900000;
constexpr uint32_t BOT_FLAG_DISABLE_MOVEMENT = 0x4;
constexpr uint32_t BOT_FLAG_DISABLE_ATTACK = 0x1000;
constexpr uint32_t BOT_FLAG_ENCOURAGE_GRENADES = 0x10000;
constexpr uint32_t BOT_FLAG_ONLY_HEADSHOTS = 0x40000;
constexpr uint32_t BOT_DIFF_ADS_DELAY_IN = 0x4;
constexpr uint32_t BOT_DIFF_ADS_DELAY_OUT = 0x8;
constexpr uint32_t BOT_DIFF_ADS_DELAY_FULL_AUTO = 0x10;
constexpr uint32_t BOT_FIRE_AUTOMATIC = 0;
constexpr uint32_t BOT_WEAPTYPE_PROJECTILE = 3;

// Grenade pitch offsets, tried in this order; the first clear arc wins.
constexpr float kPitchOffsets[] = {0.0f, -0.3f, 0.3f, -0.6f, 0.6f};

int32_t Now() { return G_GetLevel()->time; }

float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }
bool DiffFlag(const BotBrain* brain, uint32_t flag) { return (brain->settings.difficultyFlags & flag) != 0; }

float Dist(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A stamp of 0 means the event has not happened, so it is not recent even while the level clock is
// still below ms.
bool RecentMs(int32_t stamp, int32_t ms) { return stamp != 0 && Now() - stamp < ms; }

WeaponValue ActiveWeapon(const BotBrain* brain) {
  return brain->ps ? BG_GetPlayerActiveWeapon(brain->ps) : 0;
}
bool AltMode(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }

uint32_t ActiveClass(const BotBrain* brain) {
  const WeaponValue w = ActiveWeapon(brain);
  return w ? BG_GetWeaponClass(w, AltMode(brain->ps)) : 0;
}

// Players and player-like agents keep their state in different records. Null marks an entity of
// another sort, and Bot_GetAimPoint uses that to choose its way of aiming.
const PlayerState* EntityPlayerState(const GameEntity* ent) {
  if (!ent) return nullptr;
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  return nullptr;
}

bool HoldsRiotShield(const GameEntity* ent) {
  const PlayerState* ps = EntityPlayerState(ent);
  if (!ps) return false;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  return w && BG_IsRiotShieldWeapon(w, AltMode(ps));
}

bool IsPlatform(const GameEntity* ent) { return ent && ent->sentient && Sentient_IsAerial(ent->sentient); }

// A small object: a missile, or a platform sentient whose half-extents average below 10.
bool IsHardware(const GameEntity* ent) {
  if (!ent) return false;
  if (ent->s.eType == ET_MISSILE) return true;
  if (!IsPlatform(ent)) return false;
  float mins[3], maxs[3];
  Sentient_GetBounds(ent->sentient, mins, maxs);
  // The three half-extents are averaged. A box of 18 by 18 by 12 gives 48 * 0.5 / 3 = 8 and counts
  // as hardware; a cube of 24 gives 12 and does not.
  const float avg = ((maxs[0] - mins[0]) + (maxs[1] - mins[1]) + (maxs[2] - mins[2])) * 0.5f / 3.0f;
  return avg < 10.0f;
}

bool IsAlive(const GameEntity* ent) { return ent && ent->inUse && ent->health > 0; }

// Without a player state the answer is 0, which the tests below take as neither a reload nor an
// offhand state.
int HandState(const BotBrain* brain, int hand) {
  return brain->ps ? static_cast<int>(brain->ps->hands[hand].weaponState) : 0;
}
// These four tests work on the raw numbers of weaponState, so they must be changed together with
// any renumbering of those states.
bool StateAllowsFire(int s) { return s == 0 || s == 6 || s == 7 || s == 26 || s == 27 || s == 28; }
bool StateIsReload(int s) { return s >= 9 && s <= 13; }
bool StateIsOffhand(int s) { return s >= 17 && s <= 24; }
bool StateRefusesMelee(int s) { return (s >= 1 && s <= 8) || (s >= 14 && s <= 16); }

bool DualWielding(const PlayerState* ps, WeaponValue weapon) { return BG_PlayerWeaponDualWield(ps, weapon) != 0; }

bool HipRecent(const BotBrain* brain) { return RecentMs(brain->combat.hipFireTime, BOT_HIP_RECENT_MS); }

void EntityPosition(const GameEntity* ent, float* out) {
  std::memcpy(out, ent->currentOrigin, sizeof(float) * 3);
}

// The trace gives 0 when nothing blocks the line. The bot itself is left out of the trace, and
// ignore names one more entity to leave out, such as the target whose eye is the end point.
bool SightClear(BotBrain* brain, const float* from, const float* to, int ignore) {
  int32_t hint = 0;
  const int self = brain->ent ? brain->ent->s.number : ENTITYNUM_NONE;
  return G_SightTrace(&hint, from, to, self, ignore, BOT_TRACE_CONTENTS) == 0;
}

}  // namespace

// Rounds to the nearest of 65536 steps and wraps into 16 bits, so negative angles work too: 90
// degrees gives 16384 and -90 gives 49152.
int32_t Bot_AngleToShort(float degrees) {
  return static_cast<int32_t>(std::floor(degrees * BOT_ANGLE_UNITS + 0.5f)) & 0xFFFF;
}

// ---- aim ----

void Bot_GetAimPoint(BotBrain* brain, GameEntity* target, float* point) {
  // For a target with a player state, point must already hold a base position, because the
  // function only shifts it toward the head. For other targets point is overwritten. The early
  // returns leave the base position as it is, so the bot then aims at that.
  if (!target) return;
  const PlayerState* tps = EntityPlayerState(target);
  if (tps) {
    const bool onlyHead = (brain->botFlags & BOT_FLAG_ONLY_HEADSHOTS) != 0;
    if (!onlyHead) {
      // A raised point is not used against a shield bearer, unless the bot carries a shield as
      // well, nor with a rocket launcher. The headshots-only flag skips both exceptions.
      if (HoldsRiotShield(target) && !HoldsRiotShield(brain->ent)) return;
      if (ActiveClass(brain) == WEAPCLASS_ROCKETLAUNCHER) return;
    }
    if (!target->sentient) return;
    float sight[3];
    Sentient_GetHeadPosition(target->sentient, sight);
    const float d[3] = {sight[0] - target->currentOrigin[0], sight[1] - target->currentOrigin[1],
                        sight[2] - target->currentOrigin[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len <= 0.0f) return;
    float w = 0.0f;
    // w is the share of the way to the head that headAimReduction cannot take away. It is 0 out of
    // range, a third in range, and two thirds for a crouched or prone bot within melee reach.
    if (Bot_TargetInRange(brain)) {
      w = 1.0f / 3.0f;
      const bool low = brain->ps && (brain->ps->moveFlags & (PMF_DUCKED | PMF_PRONE));
      if (low && SV_BotMeleeReach(brain) > brain->combat.engageDist) w = 2.0f / 3.0f;
    }
    if (onlyHead) w = 1.0f;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    const float a = brain->combat.headAimReduction;
    // With a head offset of 60 units, a reduction of 0.5 and w at 1/3, the move is (0.5 * 2/3 +
    // 1/3) * 60 = 40 units. With w at 0 it is 30, and with w at 1 the full 60.
    const float move = ((1.0f - a) * (1.0f - w) + w) * len;
    for (int i = 0; i < 3; i++) point[i] += d[i] / len * move;
    return;
  }
  // Sources in order of choice: the aim tag on the model, the sentient's head, then the entity's
  // origin. Both the tag name and its bone have to exist before the tag is read.
  const uint32_t tag = SL_FindString("tag_ai_aim_target");
  if (!(tag && SV_GetEntityBoneIndex(target, tag) >= 0 && G_GetEntityTagOrigin(target, tag, point))) {
    if (target->sentient) {
      Sentient_GetHeadPosition(target->sentient, point);
    } else {
      EntityPosition(target, point);
    }
  }
  // While rushing, the height is the target's base plus the bot's own view height, which replaces
  // the height found above.
  if (Bot_CanRushTarget(brain) && brain->ps) {
    point[2] = brain->combat.aimBase[2] + brain->ps->viewHeightCurrent;
  }
}

// Tells whether the view points at something closely enough, with minDot as the cosine of the
// allowed angle. An explicit point wins over ent. The current enemy is measured with the full aim
// point and aim error, so the test matches where the bot means to shoot; another sentient is
// measured at its eye. With neither a point nor an entity it returns false and leaves outDot
// unwritten.
bool Bot_AimDot(BotBrain* brain, GameEntity* ent, const float* point, float minDot, float* outDot) {
  float aim[3];
  if (point) {
    std::memcpy(aim, point, sizeof(aim));
  } else if (ent && ent == Brain_GetEnemyEntity(brain)) {
    std::memcpy(aim, brain->combat.aimBase, sizeof(aim));
    Bot_GetAimPoint(brain, ent, aim);
    for (int i = 0; i < 3; i++) aim[i] += brain->combat.aimError[i];
  } else if (ent && ent->sentient) {
    Sentient_GetEyePosition(ent->sentient, aim);
  } else if (ent) {
    EntityPosition(ent, aim);
  } else {
    return false;
  }
  const float* eye = Brain_GetEyePosition(brain);
  const float* fwd = Brain_GetForward(brain);
  float d[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A point exactly at the eye has no direction and counts as perfectly aimed, which also avoids
  // dividing by zero.
  const float dot = len > 0.0f ? (fwd[0] * d[0] + fwd[1] * d[1] + fwd[2] * d[2]) / len : 1.0f;
  if (outDot) *outDot = dot;
  return dot >= minDot;
}

// The view turns toward the wanted change at most at the turn rates for one tick; what is left
// of the wanted change carries no momentum into the next tick.
void Bot_ApplyTurn(BotBrain* brain, UserCmd* cmd) {
  BotCombatState& c = brain->combat;
  // The rates are stored in the opposite order to the angles: turnRates[1] limits angle 0 and
  // turnRates[0] limits angle 1. A rate of 200 degrees a second allows 10 degrees in one tick of
  // 0.05 seconds. A rate of zero on either of these two means no limit, while the third angle is
  // held at zero change.
  const float limits[3] = {c.turnRates[1] * BOT_TURN_SECONDS, c.turnRates[0] * BOT_TURN_SECONDS, 0.0f};
  float delta[3];
  for (int i = 0; i < 3; i++) {
    float want = c.wantedChange[i] + c.turnVelocity[i] * BOT_TURN_SECONDS;
    if (limits[i] > 0.0f) {
      if (want > limits[i]) want = limits[i];
      if (want < -limits[i]) want = -limits[i];
    } else if (i == 2) {
      want = 0.0f;
    }
    delta[i] = want;
  }
  // The mask wraps the sum within one full turn, so turning past 65535 goes on from 0.
  for (int i = 0; i < 3; i++) cmd->angles[i] = (cmd->angles[i] + Bot_AngleToShort(delta[i])) & 0xFFFF;
  // Both inputs are used up here, so the wanted change has to be set again before the next call or
  // the view stays still.
  for (int i = 0; i < 3; i++) c.turnVelocity[i] = c.wantedChange[i] = 0.0f;
}

// A planned or running throw outranks a scripted throw order, which outranks a timed look. When
// none applies, out is zeroed and false is returned, so the zero vector must not be taken for a
// place to look at.
bool Bot_LookPoint(BotBrain* brain, float* out) {
  const BotCombatState& c = brain->combat;
  if (c.grenadeFlags & (BOT_GRENADE_PLANNED | BOT_GRENADE_THROWING)) {
    std::memcpy(out, c.grenadeTarget, sizeof(float) * 3);
    return true;
  }
  if (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) {
    std::memcpy(out, c.orderPos, sizeof(float) * 3);
    return true;
  }
  if (brain->lookUntil - Now() > 0 && Bot_LookAllowed(brain)) {
    std::memcpy(out, brain->lookPoint, sizeof(float) * 3);
    return true;
  }
  out[0] = out[1] = out[2] = 0.0f;
  return false;
}

bool Bot_LookAllowed(BotBrain* brain) {
  // Priority 5 and above passes every test below, so such a look holds even with the enemy in view
  // or during a throw.
  if (brain->lookPriority >= 5) return true;
  if (Bot_TargetSeen(brain)) return false;
  if (brain->combat.grenadeFlags & BOT_GRENADE_THROWING) return false;
  if (brain->ps && (brain->ps->moveFlags & PMF_MANTLE)) return false;
  return !(brain->stateFlags & BOT_STATE_CORNER_FIRE);
}

void Bot_LookAtPoint(BotBrain* brain, const float* point, int32_t durationMs, int32_t priority) {
  // Only a strictly higher priority protects the running look; an equal one is replaced, which
  // lets the same caller refresh its point. Once the time has run out the old priority no longer
  // counts.
  if (brain->lookUntil - Now() > 0 && brain->lookPriority > priority) return;
  std::memcpy(brain->lookPoint, point, sizeof(brain->lookPoint));
  brain->lookUntil = Now() + durationMs;
  brain->lookPriority = priority;
  if (priority >= 3) brain->traversal &= ~1u;
}

// A sentient is looked at where the bot last knew it to be, not where it now stands, so the view
// gives away nothing the bot has not learned. Knowledge that was never gained or is older than 30
// seconds starts no look. An entity without a sentient is looked at by its present origin.
void Bot_LookAtEntity(BotBrain* brain, GameEntity* ent, int32_t durationMs, int32_t priority) {
  if (!ent) return;
  if (!ent->sentient) {
    Bot_LookAtPoint(brain, ent->currentOrigin, durationMs, priority);
    return;
  }
  const SentientInfo& info = brain->infos[Sentient_GetIndex(ent->sentient)];
  if (info.lastKnownTime == 0 || Now() - info.lastKnownTime > BOT_LOOK_KNOWLEDGE_MS) return;
  float eye[3], origin[3];
  Sentient_GetEyePosition(ent->sentient, eye);
  Sentient_GetOrigin(ent->sentient, origin);
  // The last known position is at the origin's height, so the target's present eye height is
  // added: a known z of 100 with the eye 60 above the origin gives 160.
  const float p[3] = {info.lastKnownPos[0], info.lastKnownPos[1], info.lastKnownPos[2] + (eye[2] - origin[2])};
  Bot_LookAtPoint(brain, p, durationMs, priority);
}

// Without a player state the entity's origin stands in for the eye, and without an entity the
// result is the zero vector.
void Bot_EyePoint(BotBrain* brain, float* out) {
  if (!brain->ps) {
    out[0] = out[1] = out[2] = 0.0f;
    if (brain->ent) EntityPosition(brain->ent, out);
    return;
  }
  std::memcpy(out, brain->ps->origin, sizeof(float) * 3);
  out[2] += brain->ps->viewHeightCurrent;
}

bool Bot_DynamicSurfaceAhead(BotBrain* brain, float distance) {
  if (!brain->ent) return false;
  float eye[3];
  Bot_EyePoint(brain, eye);
  const float* f = Brain_GetForward(brain);
  const float end[3] = {eye[0] + f[0] * distance, eye[1] + f[1] * distance, eye[2] + f[2] * distance};
  TraceResult tr;
  G_PointTrace(&tr, eye, end, brain->ent->s.number, BOT_DYNAMIC_CONTENTS, nullptr);
  // A full fraction means nothing was hit, and ids from ENTITYNUM_WORLD up are not ordinary
  // entities. Only a hit on an entity goes on to the surface test.
  if (tr.fraction >= 1.0f || Trace_GetEntityHitId(&tr) >= ENTITYNUM_WORLD) return false;
  return (tr.surfaceFlags & BOT_SURFACE_MASK) == BOT_SURFACE_DYNAMIC;
}

// ---- fire ----

int32_t Bot_NextShotTime(BotBrain* brain, uint32_t fireType, uint32_t weaponClass, bool dual) {
  // An automatic weapon gets its old time back, so no gap between shots is added for it.
  if (fireType == BOT_FIRE_AUTOMATIC) return brain->combat.nextShotTime;
  const int32_t lo = static_cast<int32_t>(Value(brain, BOT_DV_MIN_NON_AUTO_FIRE_DELAY));
  const int32_t hi = static_cast<int32_t>(Value(brain, BOT_DV_MAX_NON_AUTO_FIRE_DELAY));
  // A draw of 400 ms becomes 300 for one pistol and 225 for a pair. With the limits equal or
  // reversed the lower one is used, so the random call gets a valid range.
  float d = static_cast<float>(hi > lo ? G_RandomIntRange(lo, hi) : lo);
  if (weaponClass == WEAPCLASS_PISTOL) d *= BOT_QUICK_FIRE_FACTOR;
  if (dual) d *= BOT_QUICK_FIRE_FACTOR;
  // The floor comes after both factors: a fast pistol pair never fires quicker than 200 ms.
  return Now() + (d > BOT_MIN_SHOT_DELAY_MS ? static_cast<int32_t>(d) : BOT_MIN_SHOT_DELAY_MS);
}

bool Bot_FiringAtDead(BotBrain* brain) { return brain->fireAtDeadUntil - Now() > 0; }

// The previous command counts as well, so attack is still held on the tick after its release. The
// second trigger is looked at only for a dual-wielded weapon.
bool Bot_AttackHeld(BotBrain* brain, const UserCmd* cmd) {
  const uint32_t prev = brain->prevCmd ? brain->prevCmd->buttons : 0;
  if ((prev | cmd->buttons) & BUTTON_ATTACK) return true;
  if (brain->ps && DualWielding(brain->ps, ActiveWeapon(brain))) {
    return ((prev | cmd->buttons) & BUTTON_ATTACK2) != 0;
  }
  return false;
}

bool Bot_TargetInRange(BotBrain* brain) {
  const WeaponValue w = ActiveWeapon(brain);
  if (!w) return false;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  // A platform at least 300 units above its nearest node, or without one, is judged by weapon
  // suitability and not by distance.
  if (target && target->sentient && IsPlatform(target)) {
    PathNode* node = target->sentient->nearestNode;
    if (!node || target->currentOrigin[2] - node->origin[2] >= 300.0f) return Bot_PlatformTargetWeaponOk(brain);
  }
  float range = Bot_WeaponEngageRange(brain->ps, w);
  // Melee reach sets a lower bound, so an enemy within striking distance is in range whatever the
  // weapon's engage range. The comparison is strict: an enemy exactly at the range is outside it.
  const float melee = SV_BotMeleeReach(brain);
  if (melee > range) range = melee;
  return range > brain->combat.engageDist;
}

// The smaller of the weapon's or perk's reach and the difficulty's cap. The perk gives 125 units,
// so a cap of 100 leaves 100. Without the perk and without a weapon the reach is 0.
float SV_BotMeleeReach(BotBrain* brain) {
  if (!brain->ps) return 0.0f;
  const WeaponValue w = ActiveWeapon(brain);
  const float reach = (brain->ps->perks[0] & BOT_PERK_LONG_MELEE)
                          ? BOT_PERK_MELEE_REACH
                          : (w ? BG_GetWeaponMeleeRange(brain->ps->perks, w, AltMode(brain->ps)) : 0.0f);
  const float cap = Value(brain, BOT_DV_MELEE_DIST);
  return cap < reach ? cap : reach;
}

// Gathers the conditions on target, range and ammunition; burst timing, sights and weapon state
// are tested in SV_BotFireDecision. For an enemy that faces away the weapon test takes the place
// of the range test. An enemy that can be rushed is not shot at.
bool SV_BotMayFireNow(BotBrain* brain) {
  if (brain->botFlags & BOT_FLAG_DISABLE_ATTACK) return false;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!target || !Bot_TargetSeen(brain)) return false;
  if (Bot_TargetFacingAway(brain, target)) {
    if (!Bot_FacingAwayWeaponOk(brain)) return false;
  } else if (!Bot_TargetInRange(brain)) {
    return false;
  }
  if (!IsAlive(target) || !Bot_WeaponHasAmmo(brain->ps, ActiveWeapon(brain))) return false;
  if (Bot_CanRushTarget(brain)) return false;
  if (ActiveClass(brain) != WEAPCLASS_ROCKETLAUNCHER) return true;
  // A launcher only where its blast cannot come back: a platform, no nearest node, or an open
  // view of 500 units ahead.
  if (IsPlatform(target) || !target->sentient || !target->sentient->nearestNode) return true;
  PathNode* own = brain->sentient ? brain->sentient->nearestNode : nullptr;
  if (!own || !brain->ps) return true;
  return Path_NodeViewDistanceAt(own, brain->ps->viewAngles[1], 1u << (brain->team & 3)) >= BOT_LAUNCHER_VIEW_OPEN;
}

// The order of the tests decides the outcome. No ammunition always gives the weapon up, and a
// recent hip shot then keeps it even if it is a pistol. After that a pistol is given up, and so is
// any weapon once the bot has been at its goal for 150 ms, unless a state flag keeps it. Range
// matters only while the enemy is seen.
bool Bot_KeepWeapon(BotBrain* brain, WeaponValue weapon) {
  if (!weapon || !brain->ps || !Bot_WeaponHasAmmo(brain->ps, weapon)) return false;
  if (HipRecent(brain)) return true;
  if (BG_GetWeaponClass(weapon, AltMode(brain->ps)) == WEAPCLASS_PISTOL) return false;
  if (Bot_AtGoal(brain) && Now() - Bot_GoalArrivalTime(brain) >= 150 && !(brain->stateFlags & BOT_STATE_KEEP_AT_GOAL)) {
    return false;
  }
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!target || !target->sentient || !Bot_TargetSeen(brain)) return true;
  return Bot_WeaponEngageRange(brain->ps, weapon) >= brain->combat.engageDist;
}

bool Bot_WantsAds(BotBrain* brain, const PlayerState* ps) {
  if (!ps || !(ps->statusFlags & PSF_ADS_ALLOWED) || (ps->weapFlags & WEAPFLAG_NO_ADS)) return false;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  if (!w) return false;
  const uint32_t cls = BG_GetWeaponClass(w, AltMode(ps));
  // When the difficulty does not allow sights in general, a sniper weapon or a stay goal still
  // does.
  if (!DiffFlag(brain, BOT_DIFF_ADS_ALLOWED) && cls != WEAPCLASS_SNIPER && brain->goalKind != BOT_GOAL_STAY) {
    return false;
  }
  if (DualWielding(ps, w) || Bot_GrenadeInHand(ps) || !Bot_WeaponHasSights(ps, w)) return false;
  // Comes before the charge, rush and hip-fire refusals, so a weapon that has to be aimed through
  // its sights is not held back by them.
  if (Bot_WeaponMustAds(ps, w)) return true;
  if (SV_BotShouldCharge(brain) || Bot_CanRushTarget(brain)) return false;
  if (HipRecent(brain)) return false;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  // With an enemy, sights go up only if it is not facing away. A bot settled at its stay goal, or
  // one without an enemy, raises them regardless.
  if (target && !Bot_SettledAtStayGoal(brain)) return !Bot_TargetFacingAway(brain, target);
  return true;
}

void SV_BotClearThrow(BotBrain* brain) {
  BotCombatState& c = brain->combat;
  // Only the scripted order is withdrawn. The planned, throwing and cooking flags stay as they
  // are, so a throw already begun goes on.
  c.grenadeFlags &= ~BOT_GRENADE_SCRIPT_TARGET;
  c.orderPos[0] = c.orderPos[1] = c.orderPos[2] = 0.0f;
  c.orderTime = 0;
  c.orderKind = BOT_GRENADE_KIND_NONE;
}

// Three signs of a running throw: the throwing flag, a grenade weapon in an offhand state early in
// its cook, and a cookable grenade held while fireHoldTime is ahead. The early part is half the
// reaction time, so a value of 400 covers the first 200 ms; a cookStart of 0 counts as early.
bool SV_BotThrowUnderway(BotBrain* brain) {
  const BotCombatState& c = brain->combat;
  if (c.grenadeFlags & BOT_GRENADE_THROWING) return true;
  if (!brain->ps) return false;
  const WeaponValue w = ActiveWeapon(brain);
  if (StateIsOffhand(HandState(brain, 0)) && w && BG_GetWeaponClass(w, AltMode(brain->ps)) == WEAPCLASS_GRENADE) {
    if (c.cookStart == 0 || static_cast<float>(Now() - c.cookStart) < Value(brain, BOT_DV_REACTION_TIME) * 0.5f) {
      return true;
    }
  }
  return c.fireHoldTime - Now() > 0 && Bot_CookableGrenadeHeld(brain->ps);
}

bool Bot_ReloadState(BotBrain* brain) { return StateIsReload(HandState(brain, 0)); }

bool SV_BotFireDecision(BotBrain* brain, PlayerState* ps, UserCmd* cmd) {
  BotCombatState& c = brain->combat;
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  if (!w) return false;
  const bool alt = AltMode(ps);
  const bool dual = DualWielding(ps, w);
  const uint32_t fireType = BG_GetWeaponFireType(w, alt);
  const bool automatic = fireType == BOT_FIRE_AUTOMATIC;
  const int32_t now = Now();
  // Stamped before the refusals below, so the wish for sights is remembered for 500 ms even on
  // ticks that do not fire. This keeps it from flickering when the wish comes and goes.
  if (Bot_WantsAds(brain, ps)) c.adsWantedTime = now;
  const bool sightsAllowed = (ps->statusFlags & PSF_ADS_ALLOWED) != 0;
  const bool wanted = sightsAllowed && (brain->adsUntil - now > 0 || (c.adsWantedTime != 0 && now - c.adsWantedTime <= 500));
  // Bursts only when both the longest burst and the longest pause are set.
  const int32_t maxBurst = static_cast<int32_t>(Value(brain, BOT_DV_MAX_BURST_FIRE_TIME));
  const int32_t maxPause = static_cast<int32_t>(Value(brain, BOT_DV_MAX_TIME_BETWEEN_BURSTS));
  if (maxBurst != 0 && maxPause != 0) {
    if (now - c.burstStart < 0) return false;
    // The last burst is over, so a new pause and burst are drawn together. At time 10000 a pause
    // of 300 and a burst of 600 allow fire from 10300 up to but not including 10900. With a pause
    // of 0 the new burst can begin in this same call.
    if (now - c.burstEnd >= 0) {
      const int32_t minPause = static_cast<int32_t>(Value(brain, BOT_DV_MIN_TIME_BETWEEN_BURSTS));
      const int32_t minBurst = static_cast<int32_t>(Value(brain, BOT_DV_MIN_BURST_FIRE_TIME));
      const int32_t pause = maxPause > minPause ? G_RandomIntRange(minPause, maxPause) : minPause;
      const int32_t burst = maxBurst > minBurst ? G_RandomIntRange(minBurst, maxBurst) : minBurst;
      c.burstStart = now + pause;
      c.burstEnd = c.burstStart + burst;
    }
    if (now - c.burstStart < 0 || now - c.burstEnd >= 0) return false;
  }
  if (c.fireHoldTime - now > 0) return false;
  bool skipSightsDelay = false;
  if (automatic) {
    // An automatic weapon waits for its sights only if the difficulty flag asks for it, and not
    // when dual-wielded. Other weapons go through the sights wait once their next shot is due.
    skipSightsDelay = !DiffFlag(brain, BOT_DIFF_ADS_DELAY_FULL_AUTO) || dual;
  } else if (c.nextShotTime - now > 0) {
    return false;
  }
  if (Bot_FiringAtDead(brain)) skipSightsDelay = true;
  // The wait starts once, while the sights are still moving, and is dropped when they arrive. The
  // delay is therefore a longest wait: a bot fires as soon as the sights are up, or with them
  // partly up when the time has passed. Raising and lowering are switched on by separate
  // difficulty flags.
  if (!skipSightsDelay) {
    const float s = ps->adsFraction;
    bool start = false;
    if (wanted && s < 1.0f) start = DiffFlag(brain, BOT_DIFF_ADS_DELAY_IN);
    if (!wanted && s > 0.0f && s < 1.0f) start = DiffFlag(brain, BOT_DIFF_ADS_DELAY_OUT);
    if (start) {
      if (c.adsDelayStart == 0) c.adsDelayStart = now;
    } else {
      c.adsDelayStart = 0;
    }
    const float delay = Bot_WeaponScoped(ps, w) ? Value(brain, BOT_DV_ADS_DELAY_FIRE_TIME_SCOPED)
                                                : Value(brain, BOT_DV_ADS_DELAY_FIRE_TIME);
    if (c.adsDelayStart != 0 && static_cast<float>(now - c.adsDelayStart) < delay) return false;
  }
  if (!StateAllowsFire(static_cast<int>(ps->hands[0].weaponState))) return false;
  if (Bot_WeaponNeedsLock(ps, w) && !Bot_WeaponLocked(ps)) return false;
  // A single weapon uses the attack button, and an automatic pair presses both. A pair that is not
  // automatic fires one hand per shot, since each hand has its own button and clip.
  if (!dual) {
    cmd->buttons |= BUTTON_ATTACK;
  } else if (automatic) {
    cmd->buttons |= BUTTON_ATTACK | BUTTON_ATTACK2;
  } else {
    const bool rightEmpty = BG_GetPlayerClipAmmo(ps, w, alt, 0) <= 0;
    const bool leftEmpty = BG_GetPlayerClipAmmo(ps, w, alt, 1) <= 0;
    // A hand with an empty clip is passed over and the order flag is left alone, so alternation
    // goes on from the same hand when both clips are in the same condition again.
    if (rightEmpty && !leftEmpty) {
      cmd->buttons |= BUTTON_ATTACK2;
    } else if (leftEmpty && !rightEmpty) {
      cmd->buttons |= BUTTON_ATTACK;
    } else {
      // The flag marks that the last shot was the left hand's.
      const bool leftWasLast = (brain->stateFlags & BOT_STATE_DUAL_LEFT_LAST) != 0;
      cmd->buttons |= leftWasLast ? BUTTON_ATTACK : BUTTON_ATTACK2;
      brain->stateFlags ^= BOT_STATE_DUAL_LEFT_LAST;
    }
  }
  c.nextShotTime = Bot_NextShotTime(brain, fireType, BG_GetWeaponClass(w, alt), dual);
  brain->lastShotTime = now;
  return true;
}

// ---- command output ----

void Bot_PublishCommand(ServerClient* client, const UserCmd* cmd) {
  client->lastUsercmd.buttons = cmd->buttons;
  if (client->state != CS_ACTIVE || !client->gentity || !client->gentity->client) return;
  GameClient* gc = client->gentity->client;
  const uint32_t before = gc->buttons;
  gc->cmd = client->lastUsercmd;
  gc->oldButtons = before;
  gc->buttons = cmd->buttons;
  // Adds only newly pressed bits, which is why the earlier buttons are read first: 0x1 before and
  // 0x3 now latches 0x2. Bits already latched remain, so a short press is not lost.
  gc->latchedButtons |= cmd->buttons & ~before;
}

// ---- closing in ----

bool Bot_WantsToAdvance(BotBrain* brain) {
  if (Bot_CanRushTarget(brain)) return true;
  if (Bot_SettledAtStayGoal(brain)) return false;
  if (!(brain->combat.advanceModes & (BOT_ADVANCE_RUN | BOT_ADVANCE_CLOSE))) return false;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!IsHardware(target)) return true;
  return !Bot_TargetInRange(brain);
}

bool Bot_RunAndGun(BotBrain* brain) {
  if (brain->botFlags & BOT_FLAG_DISABLE_MOVEMENT) return false;
  if (!Bot_WantsToAdvance(brain)) return false;
  const uint32_t cls = ActiveClass(brain);
  if (cls != WEAPCLASS_SMG && cls != WEAPCLASS_PISTOL) return false;
  return (brain->combat.advanceModes & BOT_ADVANCE_RUN) != 0;
}

// The tests run from strongest to weakest and the first that applies decides. A reload comes first
// and returns true, so the bot keeps closing in while it cannot shoot.
bool Bot_ShouldCloseIn(BotBrain* brain) {
  if (!Bot_WantsToAdvance(brain) || !Bot_TargetSeen(brain)) return false;
  if (Bot_ReloadState(brain)) return true;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  // An enemy that is not facing away must stand at a node visible from the bot's own node. A
  // missing node on either side counts as not visible, so the bot does not close in.
  if (target && Bot_TargetFacingAway(brain, target) == false && target->sentient &&
      !(brain->sentient && brain->sentient->nearestNode && target->sentient->nearestNode &&
        Path_NodesVisible(brain->sentient->nearestNode, target->sentient->nearestNode))) {
    return false;
  }
  const WeaponValue w = ActiveWeapon(brain);
  const float dist = brain->combat.engageDist;
  // With a far range of 2000 the bot does not close in beyond 1500 units. While aiming down
  // sights, a near range of 400 makes it close in below 500 units, without looking at the enemy's
  // weapon.
  if (dist > 0.75f * Bot_WeaponFarRange(brain->ps, w)) return false;
  if (ActiveClass(brain) == WEAPCLASS_SNIPER && !HipRecent(brain)) return false;
  if (SV_BotIsAimingDownSight(brain) && 1.25f * Bot_WeaponNearRange(brain->ps, w) > dist) return true;
  if (const PlayerState* tps = EntityPlayerState(target)) {
    const WeaponValue tw = BG_GetPlayerActiveWeapon(tps);
    // An enemy whose own weapon does not reach this distance is not approached, as moving nearer
    // would bring the bot into its range.
    if (Bot_WeaponEngageRange(tps, tw) < dist) return false;
  }
  return true;
}

// ---- corner fire and corner jump ----

bool SV_BotAimSettled(BotBrain* brain, const PlayerState* ps, const float* cornerPoint) {
  BotCombatState& c = brain->combat;
  if (c.cornerAim == 0.0f || !(brain->stateFlags & BOT_STATE_CORNER_AIM_CHOSEN)) {
    c.cornerAim = Bot_WeaponCornerAim(ps, BG_GetPlayerActiveWeapon(ps)) - G_RandomFloat() * BOT_CORNER_AIM_JITTER;
    brain->stateFlags |= BOT_STATE_CORNER_AIM_CHOSEN | BOT_STATE_CORNER_AIM_TURNING;
  }
  if (!(brain->stateFlags & BOT_STATE_CORNER_AIM_TURNING)) return true;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  float min = c.cornerAim;
  const float* eye = Brain_GetEyePosition(brain);
  const float* ref = target ? target->currentOrigin : cornerPoint;
  // A near corner allows a much looser aim: a needed cosine of 0.98, about 11 degrees, drops to
  // 0.78, about 39 degrees.
  if (ref && Dist(eye, ref) < BOT_CORNER_NEAR) min -= BOT_CORNER_NEAR_DROP;
  if (!Bot_AimDot(brain, target, target ? nullptr : cornerPoint, min, nullptr)) return false;
  brain->stateFlags &= ~BOT_STATE_CORNER_AIM_TURNING;
  return true;
}

// Prepares for an enemy that is out of sight but whose node can be seen from the bot's node.
// Chances are rolled now and then, while the fire decision is asked for on each call as long as
// the corner-fire flag is set. The result is true only when a shot was ordered; a jump alone
// returns false.
bool SV_BotCornerAction(BotBrain* brain, UserCmd* cmd) {
  const float jumpChance = Value(brain, BOT_DV_CORNER_JUMP_CHANCE);
  const float fireChance = Value(brain, BOT_DV_CORNER_FIRE_CHANCE);
  if (jumpChance <= 0.0f && fireChance <= 0.0f) return false;
  if (!(brain->stateFlags & (BOT_STATE_CORNER_APPROACH | BOT_STATE_CORNER_FIRE))) return false;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!target || !target->sentient || Bot_TargetSeen(brain)) return false;
  PathNode* own = brain->sentient ? brain->sentient->nearestNode : nullptr;
  PathNode* theirs = target->sentient->nearestNode;
  if (!own || !theirs || !Path_NodesVisible(own, theirs)) return false;
  BotCombatState& c = brain->combat;
  const int32_t now = Now();
  if (now - c.lastCornerCheck >= BOT_CORNER_PERIOD_MS) {
    // Stamped before the rolls, so an unlucky roll or a blocked line also waits 1500 ms. Rolling
    // on each tick would turn a small chance into near certainty.
    c.lastCornerCheck = now;
    const WeaponValue w = ActiveWeapon(brain);
    const bool jump = G_RandomFloat() < jumpChance && Bot_RunAndGun(brain);
    const bool fire = G_RandomFloat() < fireChance && w && BG_GetWeaponFireType(w, AltMode(brain->ps)) == BOT_FIRE_AUTOMATIC &&
                      BG_GetWeaponType(w, AltMode(brain->ps)) != BOT_WEAPTYPE_PROJECTILE &&
                      Bot_WeaponAllowsCornerFire(brain->ps, w);
    if (jump || fire) {
      float eye[3];
      Sentient_GetEyePosition(target->sentient, eye);
      // The line is tested from 64 units above the corner, where the bot's eye will roughly be,
      // and not from where it stands now.
      const float from[3] = {c.cornerPos[0], c.cornerPos[1], c.cornerPos[2] + BOT_CORNER_EYE_RISE};
      if (SightClear(brain, from, eye, target->s.number)) {
        if (jump) brain->actionFlags |= 4;
        if (fire) brain->stateFlags |= BOT_STATE_CORNER_FIRE;
      }
    }
  }
  if ((brain->stateFlags & BOT_STATE_CORNER_FIRE) && brain->ps && SV_BotAimSettled(brain, brain->ps, c.cornerPos)) {
    return SV_BotFireDecision(brain, brain->ps, cmd);
  }
  return false;
}

// ---- melee ----

bool SV_BotMeleeAction(BotBrain* brain, const PlayerState* ps, UserCmd* cmd) {
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (ps && target && Bot_TargetSeen(brain) && Bot_TargetMeleeNoticed(brain) && !IsHardware(target) &&
      !StateRefusesMelee(static_cast<int>(ps->hands[0].weaponState))) {
    if (SV_BotMeleeReach(brain) > brain->combat.engageDist) {
      const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
      const float chance = SV_BotWeaponFlagA(ps, w) ? 1.0f : 0.75f;
      // With a loaded clip a swing is passed up on about a quarter of the ticks, unless the weapon
      // flag or a rush rules that out. An empty clip skips the roll, so the bot then always
      // strikes.
      if (Bot_ClipHasAmmo(ps, w, 0) && !(G_RandomFloat() < chance) && !Bot_CanRushTarget(brain)) {
        cmd->buttons &= ~BUTTON_MELEE;
        return false;
      }
      // Released every other tick, so that each press is a new swing.
      const uint32_t prev = brain->prevCmd ? brain->prevCmd->buttons : 0;
      if (prev & BUTTON_MELEE) {
        cmd->buttons &= ~BUTTON_MELEE;
      } else {
        cmd->buttons |= BUTTON_MELEE;
      }
      return true;
    }
  }
  cmd->buttons &= ~BUTTON_MELEE;
  return false;
}

// Without ammunition the bot charges at any distance, even at a shield. That test must stay ahead
// of the shield and perk test, which refuses the charge otherwise. After those come the charge
// distance and a sniper weapon that has just been fired from the hip.
bool SV_BotShouldCharge(BotBrain* brain) {
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!target || !Bot_TargetSeen(brain) || !Bot_TargetMeleeNoticed(brain) || IsHardware(target)) return false;
  if (!Bot_WeaponHasAmmo(brain->ps, ActiveWeapon(brain))) return true;
  const PlayerState* tps = EntityPlayerState(target);
  if ((tps && (tps->perks[0] & BOT_PERK_MELEE_PROOF)) || HoldsRiotShield(target)) return false;
  if (brain->combat.engageDist < Value(brain, BOT_DV_MELEE_CHARGE_DIST)) return true;
  return ActiveClass(brain) == WEAPCLASS_SNIPER && HipRecent(brain);
}

bool SV_BotPendingThrow(BotBrain* brain, PlayerState* ps, UserCmd* cmd) {
  if (!ps || Bot_PendingLethalThrows(ps) < 1) return false;
  if ((ps->moveFlags & PMF_MANTLE) || (brain->traversal & 0x1FF)) return false;
  // Each call has a chance of one in ten to drop the pending throws, so a bot does not make them
  // every time. Otherwise attack and sprint are taken off, leaving the lethal button to work
  // alone.
  if (G_RandomFloat() < 0.1f) {
    Bot_ClearPendingLethalThrows(ps);
    return false;
  }
  cmd->buttons &= ~(BUTTON_ATTACK | BUTTON_SPRINT | BUTTON_ATTACK2);
  cmd->buttons |= BOT_BUTTON_LETHAL;
  return true;
}

// ---- grenades ----

bool Bot_GrenadeAimPoint(BotBrain* brain, WeaponValue grenade, const float* target) {
  BotCombatState& c = brain->combat;
  const int32_t now = Now();
  // Within 500 ms of the last choice the stored grenadeTarget is kept, so the view does not jump
  // between points during a throw.
  if (c.grenadeAimTime != 0 && now - c.grenadeAimTime < BOT_GRENADE_AIM_PERIOD_MS) return true;
  c.grenadeAimTime = now;
  float p[3];
  // A direct hit aims 32 units above the target position. Otherwise a node within 500 units of it
  // serves as the landing place.
  if (Bot_GrenadeHitsDirectly(brain, grenade, target)) {
    p[0] = target[0];
    p[1] = target[1];
    p[2] = target[2] + BOT_GRENADE_AIM_RISE;
  } else {
    PathNode* node = nullptr;
    if (!Bot_ChooseNodeNear(brain, target, BOT_GRENADE_NODE_RADIUS, &node) || !node) return false;
    std::memcpy(p, node->origin, sizeof(p));
  }
  float eye[3];
  Bot_EyePoint(brain, eye);
  float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len > 0.0f) {
    // Moves the point 30 units farther along the line from the eye, so that the throw carries
    // slightly beyond the chosen place. A point at the eye has no direction and is not moved.
    for (int i = 0; i < 3; i++) p[i] += d[i] / len * BOT_GRENADE_AIM_PUSH;
  }
  if (!Bot_ThrowSpaceClear(brain, p)) return false;
  std::memcpy(c.grenadeTarget, p, sizeof(p));
  return true;
}

// Decides whether the enemy is worth a grenade and where it is expected to be. out may already be
// written when the answer is false, so only the return value tells whether to use it.
bool Bot_GrenadeTargetAt(BotBrain* brain, WeaponValue grenade, float* out) {
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (!target || !Bot_TargetContactLongEnough(brain) || !IsAlive(target) || IsPlatform(target) || IsHardware(target)) {
    return false;
  }
  GameEntity* companion = nullptr;
  if (target->client && target->sentient) {
    GameEntity* near = Bot_FindNearestEntity(target, target->currentOrigin, BOT_GRENADE_COMPANION_RANGE, false, true,
                                             false, 1u << target->sentient->team);
    if (near && Dist(near->currentOrigin, target->currentOrigin) <= BOT_GRENADE_COMPANION_RANGE) companion = near;
  }
  // A loaded weapon just fired from the hip means a close fight, and the gun is preferred to a
  // throw.
  if (brain->ps && Bot_ClipHasAmmo(brain->ps, ActiveWeapon(brain), 0) && HipRecent(brain)) return false;
  const bool facing = Bot_TargetAttackedMeWithin(brain, 5000) ||
                      (companion && Bot_EntitySeen(brain, companion) && Bot_TargetFacingAway(brain, companion));
  const bool seen = Bot_TargetSeen(brain);
  const PlayerState* tps = EntityPlayerState(target);
  // A shield held up in view by a fighting-ready enemy makes a grenade worthwhile by itself. It
  // skips the facing test and, once the position and range tests pass, the remaining conditions.
  const bool shieldRaised = seen && HoldsRiotShield(target) && tps && StateAllowsFire(static_cast<int>(tps->hands[0].weaponState));
  if (!shieldRaised && facing && !Bot_FacingTargetGrenadeOk(target, brain->ps, grenade)) return false;
  float p[3];
  if (!Bot_TargetPredictedPosition(brain, target, p)) return false;
  float eye[3];
  Bot_EyePoint(brain, eye);
  if (Dist(eye, p) > BOT_GRENADE_RANGE) return false;
  std::memcpy(out, p, sizeof(p));
  if (shieldRaised) return true;
  const bool encouraged = (brain->botFlags & (BOT_FLAG_ENCOURAGE_GRENADES | BOT_FLAG_ENCOURAGE_EXPLOSIVE_USE)) != 0;
  // An enemy in view can usually be shot, so a grenade needs a further reason: one chance in ten
  // when the gun does not reach, a fitting answer about a moving target, or for a still one a
  // visible companion or a grenade already in hand. An enemy out of view needs none of these.
  if (seen && (!encouraged || facing)) {
    if (!Bot_TargetInRange(brain) && G_RandomFloat() < 0.1f) return true;
    const float speed2 = target->client ? target->client->ps.velocity[0] * target->client->ps.velocity[0] +
                                              target->client->ps.velocity[1] * target->client->ps.velocity[1]
                                        : 0.0f;
    if (speed2 > 1.0f) return !Bot_MovingTargetWeapon(brain->ps, ActiveWeapon(brain));
    return (companion && Bot_EntitySeen(brain, companion)) || Bot_CookableGrenadeHeld(brain->ps);
  }
  return true;
}

// The base angle and fuse speed give the arc's peak; each pitch offset is tried in order and the
// first whose peak both traces reach is kept.
bool Bot_GrenadeTrajectory(BotBrain* brain) {
  BotCombatState& c = brain->combat;
  float eye[3];
  Bot_EyePoint(brain, eye);
  // An ordered target within 100 units needs no arc, so it is accepted without tracing and without
  // using up the trace interval.
  if ((c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) && Dist(eye, c.orderPos) <= BOT_GRENADE_SCRIPT_NEAR) {
    c.grenadeFlags |= BOT_GRENADE_CLEAR;
    c.pitchOffset = 0.0f;
    return true;
  }
  const int32_t now = Now();
  // The traces are costly, so between checks the last result is repeated from the clear flag.
  if (c.lastTrajectoryCheck != 0 && now - c.lastTrajectoryCheck < BOT_GRENADE_TRAJECTORY_PERIOD_MS) {
    return (c.grenadeFlags & BOT_GRENADE_CLEAR) != 0;
  }
  c.lastTrajectoryCheck = now;
  const float* t = c.grenadeTarget;
  const float dx = t[0] - eye[0], dy = t[1] - eye[1];
  const float horiz = std::sqrt(dx * dx + dy * dy);
  const float half = horiz * 0.5f;
  // The base pitch reaches D^2/1600 above the start (and half the climb to the target) halfway.
  const float peak = horiz * horiz / BOT_GRENADE_ARC_DIVISOR + (t[2] - eye[2]) * 0.5f;
  const float base = std::atan2(peak, half > 0.0f ? half : 1.0f);
  for (float off : kPitchOffsets) {
    const float pitch = base + off * base;
    const float mid[3] = {eye[0] + dx * 0.5f, eye[1] + dy * 0.5f, eye[2] + std::tan(pitch) * half};
    // The arc is tested as two straight lines, from the eye to its middle and from there to the
    // target. Both must be clear, so a ceiling or a wall on either half moves the search on to the
    // next offset.
    if (SightClear(brain, eye, mid, ENTITYNUM_NONE) && SightClear(brain, mid, t, ENTITYNUM_NONE)) {
      c.grenadeFlags |= BOT_GRENADE_CLEAR;
      c.pitchOffset = off;
      return true;
    }
  }
  c.grenadeFlags &= ~BOT_GRENADE_CLEAR;
  return false;
}

// Runs the cheap gates first and then looks for a target. An ordered throw returns true without
// choosing an aim point, so the caller has to copy the ordered position itself.
bool Bot_ConsiderGrenade(BotBrain* brain) {
  BotCombatState& c = brain->combat;
  const int32_t now = Now();
  if (c.fireHoldTime - now > 0 || !DiffFlag(brain, BOT_DIFF_ALLOW_GRENADES) || !brain->ps) return false;
  if ((brain->ps->moveFlags & (PMF_MANTLE | PMF_LADDER)) || (brain->traversal & 0x1FF)) return false;
  if (c.grenadeHoldTime - now > 0) return false;
  if (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) return true;
  if (now - c.nextGrenadeTry < 0 || (brain->stateFlags & 0x800)) return false;
  WeaponValue grenade = 0;
  if (!SV_BotChooseThrowWeapon(brain, brain->ps, &grenade)) return false;
  // Unless throws are encouraged, the weapon must be ready or reloading and the bot must not be
  // busy with its sights.
  if (!(brain->botFlags & (BOT_FLAG_ENCOURAGE_GRENADES | BOT_FLAG_ENCOURAGE_EXPLOSIVE_USE))) {
    const int s = HandState(brain, 0);
    if (!(s == WEAPON_READY || StateIsReload(s))) return false;
    if (SV_BotIsAimingDownSight(brain) && !Bot_GrenadeInHand(brain->ps)) return false;
  }
  float p[3];
  if (Bot_GrenadeTargetAt(brain, grenade, p) && Bot_GrenadeAimPoint(brain, grenade, p)) {
    // The planned flag marks a throw at the enemy, which SV_BotGrenadeAction keeps aiming at the
    // predicted position. A throw toward the goal clears it, so that target stays where it was
    // chosen.
    c.grenadeFlags |= BOT_GRENADE_PLANNED;
    return true;
  }
  if (Bot_GoalFarForGrenade(brain, p) && Bot_GrenadeAimPoint(brain, grenade, p)) {
    c.grenadeFlags &= ~BOT_GRENADE_PLANNED;
    return true;
  }
  return false;
}

// Works in two parts: a throw already under way is corrected and held, otherwise a new one is
// considered and begun. True means the grenade step has claimed this tick, which also happens when
// the geometry or the arc fails and no button is pressed.
bool SV_BotGrenadeAction(BotBrain* brain, UserCmd* cmd) {
  BotCombatState& c = brain->combat;
  PlayerState* ps = brain->ps;
  if (!ps) return false;
  const int32_t now = Now();
  if (Bot_GrenadeInHand(ps)) c.grenadeInHand = 0;
  float eye[3];
  Bot_EyePoint(brain, eye);
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (SV_BotThrowUnderway(brain)) {
    const bool ordered = (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) && Bot_TargetSeen(brain);
    // The bot stands still to throw, except when it carries out an order with the enemy in view.
    if (!ordered) cmd->forwardmove = cmd->rightmove = 0;
    brain->stateFlags &= ~BOT_STATE_CORNER_FIRE;
    c.nextGrenadeTry = now + BOT_GRENADE_RETRY_MS;
    // The throwing flag lasts only until this first follow-up tick. From then on
    // SV_BotThrowUnderway has to recognize the throw by the hand state or the held grenade.
    c.grenadeFlags &= ~BOT_GRENADE_THROWING;
    c.grenadeHoldTime = now + BOT_GRENADE_DECIDE_MS;
    float p[3];
    if ((c.grenadeFlags & BOT_GRENADE_PLANNED) && target && Bot_TargetPredictedPosition(brain, target, p) &&
        Dist(eye, p) <= BOT_GRENADE_RANGE) {
      Bot_GrenadeAimPoint(brain, c.grenadeWeapon, p);
    }
    const float d = Dist(eye, c.grenadeTarget);
    if (Bot_ThrowGeometry(brain, d, c.grenadeTarget[2] - eye[2], ps->viewAngles, c.grenadeWeapon, &c.pitchOffset,
                          &c.cookTime, c.throwDir)) {
      Bot_GrenadeTrajectory(brain);
    } else {
      // Without a workable throw the cook time means nothing, and a zero cookStart makes
      // Bot_NextActionTime leave the fuse out.
      c.cookStart = 0;
    }
    if (target && Bot_TargetFacingAway(brain, target) && !HoldsRiotShield(target)) c.cookStart = 0;
    if (Bot_CookableGrenadeHeld(ps)) {
      c.grenadeInHand = 1;
      // The hold is set once per second at most. It stops normal fire through fireHoldTime while
      // the attack button handles the grenade.
      if (StateIsOffhand(HandState(brain, 0)) && c.fireHoldTime - now <= 0) {
        c.fireHoldTime = now + BOT_GRENADE_HOLD_MS;
        if (!Bot_ReloadState(brain)) {
          cmd->buttons |= BUTTON_ATTACK;
          c.nextShotTime = now + BOT_GRENADE_REFIRE_MS;
        }
      }
    }
    return true;
  }
  if (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) {
    // An order given at 10000 with no hold time set is dropped once the clock passes 10500. A hold
    // time that is still ahead keeps the order, and one that has passed ends it.
    const int32_t later = c.orderTime > c.grenadeHoldTime ? c.orderTime : c.grenadeHoldTime;
    if (now - c.grenadeHoldTime >= 0 && c.grenadeHoldTime != 0) {
      SV_BotClearThrow(brain);
    } else if (now - later > BOT_GRENADE_DECIDE_MS) {
      SV_BotClearThrow(brain);
    }
  }
  if (!Bot_ConsiderGrenade(brain)) return false;
  if (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) std::memcpy(c.grenadeTarget, c.orderPos, sizeof(c.orderPos));
  WeaponValue grenade = 0;
  if (!SV_BotChooseThrowWeapon(brain, ps, &grenade)) {
    c.nextGrenadeTry = now + BOT_GRENADE_RETRY_MS;
    SV_BotClearThrow(brain);
    return false;
  }
  c.grenadeWeapon = grenade;
  const float d = Dist(eye, c.grenadeTarget);
  if (Bot_ThrowGeometry(brain, d, c.grenadeTarget[2] - eye[2], ps->viewAngles, grenade, &c.pitchOffset, &c.cookTime,
                        c.throwDir) &&
      Bot_GrenadeTrajectory(brain)) {
    // cookStart is taken at the moment the throw begins, because the fuse is counted from it. A
    // grenade not yet in hand needs its own button first; one already held only gets the fire hold
    // and the refire time.
    c.grenadeFlags &= ~BOT_GRENADE_COOKING;
    c.cookStart = now;
    c.grenadeFlags |= BOT_GRENADE_THROWING;
    if (!Bot_CookableGrenadeHeld(ps)) {
      cmd->buttons |= Bot_GrenadeButton(ps, grenade);
      c.grenadeFlags |= BOT_GRENADE_COOKING;
    } else {
      c.grenadeInHand = 1;
      c.fireHoldTime = now + BOT_GRENADE_HOLD_MS;
      c.nextShotTime = now + BOT_GRENADE_REFIRE_MS;
    }
  }
  return true;
}

// The earliest time for the next action, which for a cooking grenade is its release. A visible
// enemy that faces away and has no shield gets no cook wait.
int32_t Bot_NextActionTime(BotBrain* brain) {
  const BotCombatState& c = brain->combat;
  GameEntity* target = Brain_GetEnemyEntity(brain);
  if (target && Bot_TargetSeen(brain) && Bot_TargetFacingAway(brain, target) && !HoldsRiotShield(target)) {
    return c.fireHoldTime;
  }
  int32_t t = c.fireHoldTime;
  if (brain->ps && Bot_CookableGrenadeHeld(brain->ps) && c.cookStart != 0) {
    const int32_t fuse = BG_GetGrenadeFuseTime(c.grenadeWeapon, AltMode(brain->ps), false);
    // Leaves just enough fuse for cookTime plus the precision margin. A cook begun at 10000 with a
    // cookTime of 1200, a margin of 100 and a fuse of 3500 gives 12200, when 1300 ms of fuse
    // remain. The fire hold still wins if it ends later.
    const int32_t cooked = c.cookStart - c.cookTime - static_cast<int32_t>(Value(brain, BOT_DV_GRENADE_COOK_PRECISION)) + fuse;
    if (cooked - t > 0) t = cooked;
  }
  return t;
}

