// The brain's per-sentient record and the perception helpers the sentient layer asks a bot or
// brain agent.
#include "ai/bot/bot_awareness.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_dynent.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t BOT_AGENT_AWARENESS_RATE_HASH = 0x7925425C;
constexpr float BOT_CLIENT_AWARENESS_RATE = 100.0f;
// Awareness not refreshed within this time is thrown away and built up again from zero.
constexpr int32_t BOT_AWARE_KEEP_MS = 5001;
constexpr float BOT_AWARE_MOVED_FAR = 500.0f;
// Turns the sight-time setting into the units that awareness is summed in: a setting of 500 needs
// 3425.
constexpr float BOT_AWARE_THRESHOLD_SCALE = 6.85f;
constexpr float BOT_SPYGAME_SIGHT_TIME = 100.0f;
constexpr float BOT_HIGH_POINT = 40.0f;
constexpr float BOT_LOW_POINT = 11.0f;
constexpr float BOT_MOVING_SPEED_SQ = 10.0f;
constexpr int32_t BOT_EVENT_FRESH_MS = 4000;
constexpr int32_t BOT_EVENT_VERY_FRESH_MS = 1000;
constexpr float BOT_NEAR_MEMORY = 500.0f;
constexpr int32_t BOT_KNOWN_ENEMY_MEMORY_MS = 15000;
constexpr uint32_t BOT_STATUS_NO_LOW_POINTS = 0x1000;
constexpr uint32_t BOT_ENT_FLAG_CLOAKED = 1u << 27;
constexpr uint8_t BOT_REASON_SWEEP = 25;
constexpr uint8_t BOT_REASON_ATTACKED = 12;
constexpr uint8_t BOT_REASON_SIGHT = 24;
constexpr int32_t BOT_NOTICE_GAP_MS = 4000;
constexpr int32_t BOT_TURN_YAW2_MS = 10000;
constexpr int32_t BOT_REACTED_MS = 1000;
constexpr uint32_t BOT_STATUS_THERMAL_VIEW = 0x8;
constexpr float BOT_ADS_SIGHTED = 0.01f;
constexpr float BOT_PUSH_LOOKAHEAD = 0.1f;
constexpr uint32_t BOT_PUSH_CONTENTS = 16;
constexpr float BOT_PUSH_STRENGTH = 100000.0f;
constexpr float BOT_ROUTE_HEIGHT_SCALE = 0.1f;
constexpr float BOT_PI = 3.14159265358979f;
constexpr uint32_t BOT_PMF_HOLD_USE = 0x80000;
constexpr uint32_t BOT_FLAG_UNTARGETABLE = 0x20;
constexpr uint32_t BOT_FLAG_ALWAYS_AERIAL = 0x2000;
constexpr uint32_t BOT_ENT_FLAG_SHOOT_CHECK = 1u << 25;
constexpr float BOT_HARDWARE_TOO_CLOSE_SQ = 4096.0f;
constexpr float BOT_HARDWARE_NEAR_GOAL = 300.0f;
constexpr int32_t BOT_TARGET_ROLL_MS = 5001;

// Null until SV_BotRegisterAwarenessDvars has run; AwarenessRate then falls back to 500, the same
// as the registered default.
Dvar* s_agentAwarenessRate;

int32_t Now() { return G_GetLevel()->time; }

float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }

const PlayerState* StateOf(const GameEntity* ent) { return ent ? G_GetClientOrAgentState(ent) : nullptr; }

// A missing player state or an unknown perk name counts as not having the perk.
bool HasPerk(const PlayerState* ps, const char* name) {
  if (!ps) return false;
  const int perk = BG_GetPerkIndexForName(name);
  return perk >= 0 && BG_HasPerk(ps->perks, perk);
}

float AwarenessRate(const BotBrain* brain) {
  if (brain->ent && brain->ent->client) return BOT_CLIENT_AWARENESS_RATE;
  return s_agentAwarenessRate ? static_cast<float>(s_agentAwarenessRate->current.integer) : 500.0f;
}

bool InCone(const float* eye, const float* forward, const float* point, float coneCos) {
  float d[3];
  Vec3_Sub(point, eye, d);
  Math_NormalizeVec3(d);
  return Vec3_Dot(forward, d) >= coneCos;
}

// Passes the peripheral cone and a sight trace; *direct says whether it is in the view cone too.
bool PointSeen(BotBrain* brain, const GameEntity* target, const float* point, bool* direct) {
  const float* eye = brain->eyePos;
  *direct = false;
  // The cone test comes first, as it can spare the trace. *direct stays false unless both the cone
  // and the trace pass.
  if (!InCone(eye, brain->eyeForward, point, SV_BotPeripheralConeCos(brain, target))) return false;
  if (!Brain_SightTrace(brain, eye, point, target->s.number, 2)) return false;
  *direct = InCone(eye, brain->eyeForward, point, SV_BotViewConeCos(brain, target));
  return true;
}

// The brain's newest memory of the kind is younger than maxAgeMs (when positive) and lies within
// the radius.
bool MemoryNear(BotBrain* brain, uint32_t kind, int32_t maxAgeMs, const float* point, float radius) {
  const BotMemory* m = SV_BotMemoryFind(brain, 1u << kind, 0, 0);
  if (!m || (maxAgeMs > 0 && Now() - m->time >= maxAgeMs)) return false;
  return Vec3_DistanceSquared(m->pos, point) <= radius * radius;
}

bool IsLargeAerial(const GameEntity* ent) {
  return ent->sentient && Sentient_IsAerial(ent->sentient) && !Bot_IsHardware(ent);
}

float YawOf(const float* d) { return std::atan2(d[1], d[0]) * (180.0f / BOT_PI); }

// The 5000 ms target-chance roll, kept in the record's flag 0x1 once it succeeded.
bool TargetRoll(BotSentientInfo* r, float chance) {
  if (r->flags & BOT_INFO_TARGET_ROLLED) return true;
  const int32_t now = Now();
  // A failed roll blocks the next one for the whole interval, so frequent calls do not raise the
  // odds. A rollTime of zero means never rolled.
  if (r->rollTime != 0 && now - r->rollTime < BOT_TARGET_ROLL_MS) return false;
  r->rollTime = now;
  // The strict comparison means a chance of zero can never succeed.
  if (chance > G_RandomFloat()) r->flags |= BOT_INFO_TARGET_ROLLED;
  return (r->flags & BOT_INFO_TARGET_ROLLED) != 0;
}

bool CarriesRifleOrMg(const PlayerState* ps) {
  for (WeaponValue w : ps->weapons) {
    if (Bot_WeaponClassIs(ps, w, WEAPCLASS_RIFLE) || Bot_WeaponClassIs(ps, w, WEAPCLASS_MG)) return true;
  }
  return false;
}

}  // namespace

// Returns null for a null target or an index outside the table, so callers have to test it.
BotSentientInfo* SV_BotSentientInfo(BotBrain* brain, const Sentient* target) {
  const int i = target ? Sentient_GetIndex(target) : -1;
  return i >= 0 && i < AI_MAX_SENTIENTS ? &brain->sentientInfos[i] : nullptr;
}

// Zero is not a neutral value for each field, so some are set again after the wipe: an eyeTime of
// -1 makes the next SV_BotUpdateEyes do its work, and the entity fields need a "none" value
// because zero is a valid entity number.
void SV_BotClearSentientInfos(BotBrain* brain) {
  std::memset(brain->sentientInfos, 0, sizeof(brain->sentientInfos));
  for (BotSentientInfo& info : brain->sentientInfos) info.eventTime = BOT_EVENT_TIME_NEVER;
  brain->awarenessScale = 1.0f;
  brain->eyeTime = -1;
  brain->hideFromEnt = -1;
  brain->lockTarget = ENTITYNUM_NONE;
  brain->lockOnCount = 0;
}

void SV_BotRegisterAwarenessDvars() {
  s_agentAwarenessRate = Dvar_RegisterInt(BOT_AGENT_AWARENESS_RATE_HASH, "", 500, 0, 0x7fffffff, 0);
}

// Adds one call's worth of evidence that the observer has noticed the target. The evidence g is
// summed, then scaled by the factors at the end. For a client with an awarenessScale of 1, a g of
// 5 adds 500 a call, so a threshold of 3425 is reached on the seventh.
void SV_BotGainAwareness(Sentient* observer, Sentient* target) {
  BotBrain* b = observer ? observer->brain : nullptr;
  BotSentientInfo* r = b ? SV_BotSentientInfo(b, target) : nullptr;
  GameEntity* t = target ? target->ent : nullptr;
  if (!r || !t || !b->ent) return;
  const int32_t now = Now();
  const PlayerState* tps = StateOf(t);
  const bool fresh = r->awareStartTime != 0 && now - r->awareStartTime < BOT_AWARE_KEEP_MS;
  // A target more than 500 units from where it was last recorded has to be noticed anew; a zero
  // start time sends it through the reset below.
  if (fresh && Vec3_DistanceSquared(t->currentOrigin, r->lastPos) > BOT_AWARE_MOVED_FAR * BOT_AWARE_MOVED_FAR) {
    r->awareStartTime = 0;
  }
  if (r->awareStartTime == 0 || now - r->awareStartTime >= BOT_AWARE_KEEP_MS) {
    r->awareness = 0.0f;
    std::memset(r->lastPos, 0, sizeof(r->lastPos));
    float sight = std::trunc(Value(b, BOT_DV_AVERAGE_ENEMY_SIGHT_TIME));
    if (HasPerk(tps, "specialty_spygame")) sight += BOT_SPYGAME_SIGHT_TIME;
    r->awareThreshold = sight * BOT_AWARE_THRESHOLD_SCALE;
  }
  // Already noticed: only the time and place are refreshed and the traces are skipped. Awareness
  // then holds for as long as calls keep coming within the keep time.
  if (r->awareness >= r->awareThreshold) {
    r->awareStartTime = now;
    Vec3_Copy(t->currentOrigin, r->lastPos);
    return;
  }
  // PointSeen reads the eye position and forward from the brain, so they have to be current before
  // the first test.
  SV_BotUpdateEyes(b->ent);
  bool testLow = false, testHigh = false;
  // Picks body points that fit the stance: a standing player gets both, a ducked one only the low
  // point, a prone one neither. Of the targets without a player state, only turrets get the low
  // point.
  if (!tps) {
    testLow = t->s.eType == ET_TURRET;
  } else if (!(tps->moveFlags & PMF_PRONE) && !(tps->statusFlags & BOT_STATUS_NO_LOW_POINTS)) {
    testLow = true;
    testHigh = !(tps->moveFlags & PMF_DUCKED);
  }
  float head[3];
  Sentient_GetEyePosition(target, head);
  bool direct = false;
  float g = PointSeen(b, t, head, &direct) && direct ? 0.9f : 0.225f;
  const struct {
    bool test;
    float height, seen, glimpsed;
  } parts[] = {{testHigh, BOT_HIGH_POINT, 1.1f, 0.275f}, {testLow, BOT_LOW_POINT, 1.0f, 0.25f}};
  for (const auto& part : parts) {
    if (!part.test) continue;
    const float p[3] = {t->currentOrigin[0], t->currentOrigin[1], t->currentOrigin[2] + part.height};
    // A point seen only in the peripheral cone is worth a quarter of one in the view cone. A
    // standing player in full view gets 0.9 + 1.1 + 1.0 = 3.0.
    if (PointSeen(b, t, p, &direct)) g += direct ? part.seen : part.glimpsed;
  }
  if (g > 0.0f) {
    float v[3];
    Sentient_GetVelocity(target, v);
    // The limit is a squared speed, so movement counts from about 3.2 units a second.
    if (Vec3_Dot(v, v) > BOT_MOVING_SPEED_SQ) g += 0.85f;
    float d[3];
    Vec3_Sub(head, b->eyePos, d);
    Math_NormalizeVec3(d);
    // Rewards a target near the centre of the view: 0 at the edge of the view cone, rising to 1
    // within an eighth of the field of view from the centre, which is 10 degrees for a field of
    // 80. Equal cosines are skipped, as they would divide by zero.
    const float c = std::cos(Bot_GetFovDegrees(b) * 0.25f * (BOT_PI / 180.0f) * 0.5f);
    const float k = SV_BotViewConeCos(b, t);
    if (c != k) g += std::clamp((Vec3_Dot(b->eyeForward, d) - k) / (c - k), 0.0f, 1.0f);
  }
  const SentientInfo* known = Brain_GetRecord(b, target);
  // Fresh knowledge outweighs the sight terms: 10 within the first second, 5 up to four seconds. A
  // time of zero or less means the target was never known.
  if (known->lastKnownTime > 0 && now - known->lastKnownTime < BOT_EVENT_FRESH_MS) {
    g += now - known->lastKnownTime < BOT_EVENT_VERY_FRESH_MS ? 10.0f : 5.0f;
  }
  const float dist = std::sqrt(Vec3_DistanceSquared(b->eyePos, head));
  // Nearness adds up to 4 and fades out with distance: 2 at 600 units, nothing from 1200 on.
  if (dist > 0.0f) g += 2.0f * std::clamp(2.0f - dist / 600.0f, 0.0f, 2.0f);
  // A death nearby counts at any age, because an age limit of 0 switches that test off. Both
  // memories together still add 10 only once.
  if (MemoryNear(b, BOT_MEMORY_DEATH, 0, t->currentOrigin, BOT_NEAR_MEMORY) ||
      MemoryNear(b, BOT_MEMORY_KNOWN_ENEMY, BOT_KNOWN_ENEMY_MEMORY_MS, t->currentOrigin, BOT_NEAR_MEMORY)) {
    g += 10.0f;
  }
  float blind = 0.0f, deaf = 0.0f;
  Bot_ShellshockAmount(b, &blind, &deaf);
  // Can make g negative, in which case this call lowers the awareness already gained.
  g -= 10.0f * blind;
  // The factors come after the sums, so they scale the whole evidence, the blindness penalty
  // included.
  if (Bot_SettledAtStayGoal(b)) g *= 1.5f;
  if (static_cast<uint32_t>(t->flags) & BOT_ENT_FLAG_CLOAKED) g *= 1.0f - Value(b, BOT_DV_SIGHT_CLOAK_PENALTY);
  r->awareness += g * b->awarenessScale * AwarenessRate(b);
  Vec3_Copy(t->currentOrigin, r->lastPos);
  // Despite its name this moves on every call, so the keep time runs from the latest call and not
  // from the first.
  r->awareStartTime = now;
}

// Returns false only to refuse the event: the target is dead, or a jammed bot got it from a sweep.
// True does not promise that a turn was recorded, since several paths accept the event and store
// nothing.
bool SV_BotTakeSentientEvent(GameEntity* ai, Sentient* target, uint8_t reason) {
  BotBrain* b = BotBrain_ForEntity(ai);
  GameEntity* t = target ? target->ent : nullptr;
  if (!b || !t) return true;
  if (t->health <= 0) return false;
  if (reason == BOT_REASON_SWEEP && b->ps && BG_IsPlayerEmpJammed(b->ps)) return false;
  BotSentientInfo* r = SV_BotSentientInfo(b, target);
  if (!r) return true;
  const int32_t now = Now();
  const SentientInfo* known = Brain_GetRecord(b, target);
  // Moves only when the target had not been known for 4 seconds, so it marks the start of a
  // stretch of contact and not the latest event.
  if (known->lastKnownTime <= 0 || now - known->lastKnownTime >= BOT_NOTICE_GAP_MS) r->noticeTime = now;
  const PlayerState* tps = StateOf(t);
  // The target was visible within the last second, and the sighting has lasted at least the bot's
  // reaction time.
  const bool reacted = known->lastVisibleTime != 0 && now - static_cast<int64_t>(known->lastVisibleTime) < BOT_REACTED_MS &&
                       static_cast<float>(now - static_cast<int64_t>(known->sightingStartTime)) >= Value(b, BOT_DV_REACTION_TIME);
  float yaw;
  // Two sources for the yaw: the way the target itself faces when the bot could have seen that,
  // or, for an attack, the direction from the target to the bot. With neither, the stored yaw is
  // left alone.
  if (((reacted || reason == BOT_REASON_SIGHT) && t->s.eType != ET_VEHICLE && !IsLargeAerial(t)) ||
      HasPerk(tps, "specialty_radararrow")) {
    yaw = t->currentAngles[1];
  } else if (reason == BOT_REASON_ATTACKED) {
    float d[3];
    Vec3_Sub(ai->currentOrigin, t->currentOrigin, d);
    yaw = YawOf(d);
  } else {
    return true;
  }
  // Brought into [0, 360) before the unsigned cast, which cannot hold a negative yaw: -90 becomes
  // 270. The fraction is dropped.
  const float wrapped = yaw - 360.0f * std::floor(yaw / 360.0f);
  r->turnYaw = static_cast<uint16_t>(wrapped);
  // Has to be tested before lastTurnTime is overwritten, or the gap would always be zero.
  if (now - r->lastTurnTime > BOT_TURN_YAW2_MS) r->turnYaw2 = static_cast<uint16_t>(r->turnYaw + 180);
  r->lastTurnTime = now;
  return true;
}

// A close-range cosine of zero or more replaces the brain's own cone; a negative one means no
// override. SV_BotPeripheralConeCos applies the same override, so at close range the two cones are
// equal and a point that passes PointSeen is always direct.
float SV_BotViewConeCos(const BotBrain* brain, const GameEntity* target) {
  const float close = brain->ent && target ? Bot_CloseRangeFovCos(brain->ent, target) : -1.0f;
  return close >= 0.0f ? close : brain->viewConeCos;
}

float SV_BotPeripheralConeCos(const BotBrain* brain, const GameEntity* target) {
  const float close = brain->ent && target ? Bot_CloseRangeFovCos(brain->ent, target) : -1.0f;
  return close >= 0.0f ? close : brain->peripheralConeCos;
}

void SV_BotUpdateEyes(GameEntity* ent) {
  BotBrain* b = BotBrain_ForEntity(ent);
  if (!b || !b->ent) return;
  const int32_t now = Now();
  // The work is done once per level time, so callers can ask freely before each use. Angles that
  // change later in the same level time are not picked up.
  if (b->eyeTime == now) return;
  b->eyeTime = now;
  Brain_UpdateEye(b);
  const PlayerState* ps = b->ps;
  float angles[3];
  if (Bot_UsingTurret(b)) {
    // ps is used without a test here, so Bot_UsingTurret must be true only for a brain that has a
    // player state.
    GameEntity* turret = &G_GetEntities()[ps->usedEntityNum];
    // The turret's own view tag, else its origin tag, else the turret's angles.
    Mat43 tag;
    if (G_GetEntityTagTransform(turret, SL_FindString("tag_player"), tag) ||
        G_GetEntityTagTransform(turret, SL_FindString("tag_origin"), tag)) {
      const float axis[3][3] = {{tag[0][0], tag[0][1], tag[0][2]},
                                {tag[1][0], tag[1][1], tag[1][2]},
                                {tag[2][0], tag[2][1], tag[2][2]}};
      Math_AxisToAngles(axis, angles);
    } else {
      Vec3_Copy(turret->currentAngles, angles);
    }
  } else if (ps) {
    Vec3_Copy(ps->viewAngles, angles);
  } else {
    Vec3_Copy(ent->currentAngles, angles);
  }
  float forward[3], right[3], up[3];
  Math_AngleVectors(angles, forward, right, up);
  Vec3_Copy(forward, b->eyeForward);
  const float axis[3][3] = {{forward[0], forward[1], forward[2]},
                            {-right[0], -right[1], -right[2]},
                            {-up[0], -up[1], -up[2]}};
  Math_AxisToAngles(axis, b->eyeAngles);
  // Runs after Brain_UpdateEye, so for a player the position found here is the one that remains.
  if (ps) G_GetPlayerEyePosition(ps, b->eyePos);
}

// A target with a sentient is tested at its eyes, any other at its origin. Only this one point is
// tested, unlike the several body points of SV_BotGainAwareness.
bool SV_BotCanSeeEntity(GameEntity* ai, GameEntity* target) {
  BotBrain* b = BotBrain_ForEntity(ai);
  if (!b || !target) return false;
  SV_BotUpdateEyes(ai);
  float point[3];
  if (target->sentient) {
    Sentient_GetEyePosition(target->sentient, point);
  } else {
    Vec3_Copy(target->currentOrigin, point);
  }
  return Brain_CanSeePoint(b, point, SV_BotViewConeCos(b, target), SV_BotPeripheralConeCos(b, target),
                           b->maxsightdistsqrd, target->s.number, 0);
}

bool SV_BotWillTarget(GameEntity* ai, Sentient* target, uint32_t* handled) {
  uint32_t settled = 0;
  // A caller may pass null: the pointer then goes to a local, so that the writes below need no
  // test.
  if (!handled) handled = &settled;
  *handled = 0;
  BotBrain* b = BotBrain_ForEntity(ai);
  GameEntity* t = target ? target->ent : nullptr;
  if (!b || !t) return false;
  const PlayerState* tps = StateOf(t);
  // The flag can sit on the player state or on the entity, and either one rules the target out
  // before the checks by kind.
  if ((tps && (static_cast<uint32_t>(tps->eFlags) & BOT_FLAG_UNTARGETABLE)) ||
      (static_cast<uint32_t>(t->flags) & BOT_FLAG_UNTARGETABLE)) {
    return false;
  }
  BotSentientInfo* r = SV_BotSentientInfo(b, target);
  const PlayerState* ps = b->ps;
  if (Bot_IsAirborneVehicle(target)) {
    if (!ps || !ps->weapon) {
      *handled = 1;
      return false;
    }
    if (Bot_UsingTurret(b) || (b->botFlags & BOT_FLAG_ALWAYS_AERIAL)) {
      *handled = 1;
      return true;
    }
    // Without a near path node the bot is turned down here, before any weapon is considered.
    if (SV_BotVehicleUntargeted(t) || !Sentient_GetNearestNode(target)) return false;
    if (!Bot_PlatformTargetWeaponOk(b)) {
      *handled = 1;
      // A bot without a suitable weapon may still take the target if it carries a rifle or machine
      // gun, the target is no airborne mover, and the roll succeeds. A won roll is kept in the
      // record, so the choice does not flicker between calls.
      if (!CarriesRifleOrMg(ps) || Bot_IsAirborneMover(target)) return false;
      if (!r || !TargetRoll(r, Value(b, BOT_DV_TARGET_VEHICLE_CHANCE))) return false;
    }
  } else if (Bot_IsHardware(t)) {
    // Unlike the target chance below, this setting is not rolled: zero or less turns hardware off
    // altogether, and a positive value lets it through.
    if (Value(b, BOT_DV_SEE_HARDWARE_CHANCE) <= 0.0f) return false;
    // The limit is squared: hardware closer than 64 units is refused.
    if (Vec3_DistanceSquared(t->currentOrigin, ai->currentOrigin) < BOT_HARDWARE_TOO_CLOSE_SQ) return false;
    const bool expendable = (target->flags & SENTIENT_FLAG_EXPENDABLE) != 0;
    const bool perk = ps && (ps->perks[0] & 0x20);
    // Hardware within 300 units of the bot's goal is taken without a roll, unless it is
    // expendable.
    const bool nearGoal = b->goalKind != BOT_GOAL_NONE && !expendable &&
                          Vec3_DistanceSquared(t->currentOrigin, b->goalPos) <= BOT_HARDWARE_NEAR_GOAL * BOT_HARDWARE_NEAR_GOAL;
    if (!perk && !nearGoal) {
      *handled = expendable ? 0 : 1;
      if (!r || !TargetRoll(r, Value(b, BOT_DV_TARGET_HARDWARE_CHANCE))) return false;
    }
  }
  // Comes last, so it applies only to targets that passed the checks by kind, and can still refuse
  // them when the bot has no weapon.
  if (static_cast<uint32_t>(t->flags) & BOT_ENT_FLAG_SHOOT_CHECK) {
    if (!ps || !ps->weapon) return false;
    *handled = 1;
    return true;
  }
  return true;
}

bool SV_BotSpotsHighlighted(Sentient* ai, GameEntity* target) {
  BotBrain* b = ai ? ai->brain : nullptr;
  if (!b || !target) return false;
  const PlayerState* tps = StateOf(target);
  const PlayerState* ps = b->ps;
  if (tps && ps && !BG_IsPlayerEmpJammed(ps)) {
    const bool thermal = (ps->statusFlags & BOT_STATUS_THERMAL_VIEW) ||
                         (ps->adsFraction > BOT_ADS_SIGHTED && BG_WeaponHasThermalScope(ps->weapon, false));
    // With a thermal view the perk alone decides, and the reach test below is not tried. A jammed
    // bot, or a target that is no player, goes straight to that test.
    if (thermal) return !HasPerk(tps, "specialty_coldblooded");
  }
  return SV_BotDetectsExplosive(b, target);
}

bool SV_BotDetectsExplosive(BotBrain* brain, const GameEntity* target) { return Bot_HardwareInReach(brain, target); }

// Airborne targets get an estimate from the straight line to their nearest node plus a tenth of
// the height difference: 1000 units and 300 of height give 1030. Others get BOT_ROUTE_SEARCHED if
// the bot has searched since it last knew of them, else the caller's default.
float SV_BotRouteDistance(GameEntity* ai, Sentient* target, float defaultValue) {
  BotBrain* b = BotBrain_ForEntity(ai);
  if (!b || !target || !target->ent) return defaultValue;
  if (Bot_IsAirborneVehicle(target)) {
    const PathNode* node = Sentient_GetNearestNode(target);
    if (!node) return defaultValue;
    const float dist = std::sqrt(Vec3_DistanceSquared(ai->currentOrigin, node->origin));
    return dist + BOT_ROUTE_HEIGHT_SCALE * std::fabs(target->ent->currentOrigin[2] - ai->currentOrigin[2]);
  }
  return Bot_SearchedSinceKnown(b, target->ent) ? BOT_ROUTE_SEARCHED : defaultValue;
}

// Also answers false for an entity without a bot brain or a brain without a player state.
bool SV_BotIsHoldingUse(const GameEntity* ent) {
  const BotBrain* b = BotBrain_ForEntity(ent);
  return b && b->ps && (b->ps->moveFlags & BOT_PMF_HOLD_USE);
}

// Sweeps the box a tenth of a second ahead, so 200 units a second looks 20 units on. Returns true
// only when the first thing hit was a dynamic entity, which is then pushed.
bool SV_BotPushProps(GameEntity* ent, const float* velocity, const Bounds* box) {
  const float* from = ent->currentOrigin;
  float to[3];
  for (int i = 0; i < 3; i++) to[i] = from[i] + BOT_PUSH_LOOKAHEAD * velocity[i];
  TraceResult tr;
  G_TraceBox(&tr, from, to, box, static_cast<uint16_t>(ent->s.number), BOT_PUSH_CONTENTS);
  if (tr.hitType != TRACE_HIT_DYNENT_MODEL && tr.hitType != TRACE_HIT_DYNENT_BRUSH) return false;
  float at[3], dir[3];
  // The trace reports a fraction of the way, so the point of contact is worked out from it: a
  // fraction of 0.5 over 20 units is 10 units from the start.
  for (int i = 0; i < 3; i++) at[i] = from[i] + tr.fraction * (to[i] - from[i]);
  // Only the direction of the velocity is passed on, so the push is equally strong at any speed.
  Vec3NormalizeTo(velocity, dir);
  G_PushDynEnt(tr.hitId, tr.hitType == TRACE_HIT_DYNENT_BRUSH, at, dir, BOT_PUSH_STRENGTH);
  return true;
}
