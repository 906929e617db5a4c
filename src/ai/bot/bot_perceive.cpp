// The bot's perception tests, field of view, nearest combatants, hearing filter, blinding and
// target bookkeeping.
#include "ai/bot/bot_perceive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_map.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_state.h"
#include "bgame/bg_view_rules.h"
#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_bounds.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "vehicles/veh_record.h"

namespace {

constexpr float BOT_FOV_SCREEN_WIDEN = 1.2566371f;  // the bot's view is as wide as a 16:10 screen's
constexpr float BOT_FOV_SPECIAL_MOVE = 90.0f;
constexpr float BOT_FOV_THIRD_PERSON_SCALE = 0.9f;
constexpr float BOT_PI = 3.14159265358979f;
constexpr uint8_t BOT_PM_TYPE_HELICOPTER_RIDE = 1;
constexpr uint8_t BOT_PM_TYPE_WIDE_VIEW = 6;
constexpr uint32_t BOT_PMF_ADS = 0x10;
constexpr uint32_t BOT_PMF_TURRET_MOUNT = 0x80000;
constexpr uint32_t BOT_WEAPFLAG_OFFHAND = 0x2;
constexpr uint32_t BOT_STATUS_USING_TURRET = 0x2;
constexpr uint32_t BOT_STATE_RUSH = 0x20000;
constexpr uint32_t BOT_DIFF_MELEE_REACT_ALLOWED = 0x80;
constexpr uint32_t BOT_PERK_HARDWARE_REACH = 0x20;
constexpr uint32_t BOT_PERK_RADAR_HIDDEN = 1u << 20;  // second perk word
constexpr uint32_t BOT_PERK_RADAR_SEES_HIDDEN = 0x800;  // third perk word
constexpr uint32_t BOT_EF_IN_VEHICLE = 0x200000;
constexpr uint32_t BOT_EF_REMOTE_CONTROL = 0x80000;
// The entity marks the level script sets (and flags for the bots) on jammers and radars.
constexpr uint32_t BOT_ENT_FLAG_JAMMER = 0x400000;
constexpr uint32_t BOT_ENT_FLAG_RADAR = 0x1000000;
constexpr int32_t BOT_SMALL_OBJECT_ROLL_MS = 1001;
constexpr float BOT_SMALL_OBJECT_SIZE = 12.0f;
constexpr float BOT_HARDWARE_SIZE = 10.0f;
constexpr float BOT_HARDWARE_NEAR = 300.0f;
constexpr float BOT_HARDWARE_REACH = 720.0f;
constexpr float BOT_NEAR_NODE_HEIGHT = 300.0f;
constexpr float BOT_NEAR_NODE_HEIGHT_MOVER = 600.0f;
// A cosine: -0.1 is an angle of about 96 degrees, so the two directions must be a little more than
// square to each other.
constexpr float BOT_FACING_AWAY_DOT = -0.1f;
constexpr int32_t BOT_PREDICT_MS = 2501;
constexpr int32_t BOT_LONG_LOST_MS = 30000;
constexpr int32_t BOT_MEMORY_MS = 30000;
constexpr float BOT_OTHER_THREAT_NEWER_MS = 3000.0f;
constexpr int32_t BOT_CLIENT_EVAL_MS = 100;
constexpr float BOT_DANGER_NEAR = 800.0f;
constexpr float BOT_LOUD_RADIUS = 500.0f;
constexpr float BOT_HEAR_NEAR = 500.0f;
constexpr float BOT_LOUD_QUIET_MS = 500.0f;
constexpr float BOT_FRIENDLY_DANGER_RADIUS = 700.0f;
constexpr float BOT_THERMAL_COS = 0.34202014f;  // cos 70 degrees
constexpr float BOT_THERMAL_RANGE = 7000.0f;
constexpr int32_t BOT_DEAD_SHOT_MS = 500;
constexpr int32_t BOT_DEAD_RECORD_MS = 250;
constexpr int32_t BOT_DEAD_LOOK_PRIORITY = 5;
constexpr float BOT_CLEAR_TARGET_FAR = 500.0f;
constexpr float BOT_NODE_TOUCH_RADIUS = 166.4f;
// Stands for "no time recorded". It is one above the lowest int32 value, so any real level time
// counts as later.
constexpr int32_t BOT_TIME_NEVER = -2147483647;

// Level time of the last touch of each path node, indexed by Path_NodeIndex. One table serves all
// bots, and 0 means not touched since the last clear.
int32_t s_nodeTouched[PATH_MAX_NODES];

int32_t Now() { return G_GetLevel()->time; }

// Checks the range only. A number in range gives a pointer even when the slot is free, so callers
// test inUse themselves.
GameEntity* EntityAt(int n) { return n >= 0 && n < MAX_GENTITIES ? &G_GetEntities()[n] : nullptr; }

GameEntity* Target(const BotBrain* brain) { return Brain_GetEnemyEntity(brain); }

float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }

// The brain keeps one record per slot of the sentient pool, so the pool index finds it. The result
// is null for a null sentient or an index out of range, and callers must check for that.
BotSentientRecord* RecordOf(BotBrain* brain, const Sentient* s) {
  const int i = s ? Sentient_GetIndex(s) : -1;
  return i >= 0 && i < AI_MAX_SENTIENTS ? &brain->botRecords[i] : nullptr;
}

float Dist2(const float* a, const float* b) { return Vec3_DistanceSquared(a, b); }

// The contact-time test: seen less than 1000 ms ago and in sight for the reaction time.
bool Seen(BotBrain* brain, const Sentient* s) {
  if (!s) return false;
  const SentientInfo* info = Brain_GetRecord(brain, s);
  const int64_t now = Now();
  // A zero time means the sentient was never visible. The subtraction is done in 64 bits so that
  // it can't overflow.
  if (info->lastVisibleTime == 0 || now - info->lastVisibleTime >= BOT_SEEN_WINDOW_MS) return false;
  // With a reaction time of 250, a sighting that began at 9700 counts from 9950 on, as long as the
  // last visible time stays fresh.
  return static_cast<float>(now - info->sightingStartTime) >= Value(brain, BOT_DV_REACTION_TIME);
}

// Half extents of 10, 10 and 20 average 13.3. The result is compared with BOT_HARDWARE_SIZE to
// part small aerial things from large ones.
float AverageHalfExtent(const GameEntity* ent) { return (ent->box.half[0] + ent->box.half[1] + ent->box.half[2]) / 3.0f; }

// Despite the name, the test is whether the entity's sentient is aerial. An entity without a
// sentient fails it.
bool OnPlatform(const GameEntity* ent) { return ent->sentient && Sentient_IsAerial(ent->sentient); }

bool IsHardware(const GameEntity* ent) { return Bot_IsHardware(ent); }

// In sights with a main weapon, not an offhand one.
bool InSights(const PlayerState* ps) { return (ps->moveFlags & BOT_PMF_ADS) && !(ps->weapFlags & BOT_WEAPFLAG_OFFHAND); }

bool Jammed(const BotBrain* brain) { return brain->ps && BG_IsPlayerEmpJammed(brain->ps); }

bool Friendly(const BotBrain* brain, const GameEntity* ent) {
  return ent && ent->sentient && brain->sentient && Sentient_IsFriendly(brain->sentient, ent->sentient);
}

// The brain's nearest node sees the node (bots' node-visibility view of a point).
bool NodeVisibleFromMe(BotBrain* brain, const PathNode* node) {
  // A missing nearest node on either side counts as not visible.
  PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  return mine && node && Path_NodesVisible(mine, node);
}

PathNode* NearestNodeAt(const float* point) { return Bot_NearestNodeAt(point); }

}  // namespace

// Gathers candidate nodes around the point and keeps the one with the smallest squared distance,
// the first one on a tie. Returns null when the radius holds no node, so callers must be ready for
// that.
PathNode* Bot_NearestNodeAt(const float* point) {
  NodeHit hits[PATH_NEAREST_CANDIDATES];
  const uint32_t n = Path_NodesInRadius2D(point, PATH_NEAREST_RADIUS, hits, PATH_NEAREST_CANDIDATES,
                                          static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  PathNode* best = nullptr;
  float bestSq = FLT_MAX;
  for (uint32_t i = 0; i < n; i++) {
    if (hits[i].distSq < bestSq) {
      bestSq = hits[i].distSq;
      best = hits[i].node;
    }
  }
  return best;
}

namespace {

// A sentient has its own nearest-node lookup; only entities without one need the radius search
// around their origin.
PathNode* NearestNodeOf(GameEntity* ent) {
  if (ent->sentient) return Sentient_GetNearestNode(ent->sentient);
  return NearestNodeAt(ent->currentOrigin);
}

// The node tests behind "facing away": can the bot see where the entity is?
bool VisibilityPreTest(BotBrain* brain, GameEntity* ent) {
  Sentient* s = ent->sentient;
  // Node visibility says little about something high above its node, so an aerial sentient that is
  // far up is judged by the airborne-visible flag in the bot's record instead. Without a record it
  // counts as not visible.
  if (!s || !Sentient_IsAerial(s) || Bot_SentientNearNode(s)) return NodeVisibleFromMe(brain, NearestNodeOf(ent));
  const BotSentientRecord* r = RecordOf(brain, s);
  return r && (r->flags & BOT_RECORD_AIRBORNE_VISIBLE);
}

// A connected, active client that follows no one, or an active agent; team 1 or 2.
bool ActiveCombatant(const GameEntity* ent) {
  if (!BotBrain_IsAIEntity(ent)) return false;
  // For an entity without a client the AI check alone decides. A client must also have reached the
  // active connection state.
  if (!ent->client) return true;
  const int n = ent->s.number;
  return n >= 0 && n < SV_MAX_CLIENTS && g_svs.clients[n].state >= CS_ACTIVE;
}

const PlayerState* StateOf(const GameEntity* ent) { return G_GetClientOrAgentState(ent); }

// The entity flags the marks live in: a player's or agent's player state, else the entity's state.
uint32_t MarkFlags(const GameEntity* ent) {
  const PlayerState* ps = StateOf(ent);
  return static_cast<uint32_t>(ps ? ps->eFlags : ent->s.eFlags);
}

// The flagged entity in entry i, when it is in use and carries the mark.
const GameEntity* FlaggedWith(int i, uint32_t mark) {
  const uint16_t n = SV_BotFlaggedEntities()[i];
  const GameEntity* e = n == BOT_FLAGGED_FREE ? nullptr : EntityAt(n);
  return e && e->inUse && (MarkFlags(e) & mark) ? e : nullptr;
}

// Without a sentient there is no eye position to ask for, so the origin takes its place.
void EyeOf(const GameEntity* ent, float* out) {
  if (ent->sentient) {
    Sentient_GetEyePosition(ent->sentient, out);
  } else {
    Vec3_Copy(ent->currentOrigin, out);
  }
}

// The player (or entity) is hidden from radar pings unless the bot sees hidden players.
bool HiddenFromPing(const BotBrain* brain, const GameEntity* ent, uint8_t reason) {
  // Only radar events are filtered here; a hidden player can still be perceived for any other
  // reason.
  if (reason != BOT_REASON_RADAR) return false;
  const PlayerState* ps = StateOf(ent);
  // The perk is read from the player state, so an entity without one can't be hidden.
  if (!ps || !(ps->perks[1] & BOT_PERK_RADAR_HIDDEN)) return false;
  return !(brain->ps && (brain->ps->perks[2] & BOT_PERK_RADAR_SEES_HIDDEN));
}

// Shared loop of the segment and sphere variants: walks the sentient pool and raises one event for
// each enemy combatant whose origin passes the given test. The callers differ only in that test.
template <typename Within>
void PerceiveWhere(BotBrain* brain, uint8_t reason, Within within) {
  Sentient* own = brain->sentient;
  if (!own) return;
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    // Sentients of teams other than 1 and 2 are left out, as are slots without an entity, whose
    // origin is read below.
    if (!s->inUse || !s->ent || (s->team != 1 && s->team != 2)) continue;
    if (!ActiveCombatant(s->ent) || Sentient_IsFriendly(own, s)) continue;
    if (HiddenFromPing(brain, s->ent, reason)) continue;
    if (within(s->ent->currentOrigin)) AI_SentientEvent(brain, s, reason);
  }
}


}  // namespace

// ---- target tests ----

bool Bot_TargetSeen(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  return t && Seen(brain, t->sentient);
}

bool Bot_EntitySeen(BotBrain* brain, const GameEntity* ent) { return ent && Seen(brain, ent->sentient); }

// Measures from the contact start in the bot's own record, not from the sighting start that Seen
// uses, and does not ask whether the target is visible now.
bool Bot_TargetContactLongEnough(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  const BotSentientRecord* r = t ? RecordOf(brain, t->sentient) : nullptr;
  return r && static_cast<float>(static_cast<int64_t>(Now()) - r->contactStart) >= Value(brain, BOT_DV_REACTION_TIME);
}

bool Bot_TargetMeleeNoticed(BotBrain* brain) {
  GameEntity* t = Target(brain);
  if (!t || !t->sentient) return false;
  // A bot that may neither rush nor react by difficulty goes on only when BG_WeaponClipAllEmpty
  // holds for it. Without a player state this gate is passed.
  const bool mayReact = Bot_CanRushTarget(brain) || (brain->settings.difficultyFlags & BOT_DIFF_MELEE_REACT_ALLOWED);
  if (!mayReact && brain->ps && !BG_WeaponClipAllEmpty(brain->ps)) return false;
  if (!Seen(brain, t->sentient) || !Bot_InFov(brain, t, nullptr, nullptr)) return false;
  const SentientInfo* info = Brain_GetRecord(brain, t->sentient);
  // Seen has already required the normal reaction time, so the longer of the two delays decides.
  // With 200 normal and 350 melee the answer turns true after 350 ms; with 200 and 100, after 200
  // ms.
  return static_cast<float>(static_cast<int64_t>(Now()) - info->sightingStartTime) >= Value(brain, BOT_DV_MELEE_REACTION_TIME);
}

bool Bot_TargetAttackedMeWithin(BotBrain* brain, int32_t ms) {
  const GameEntity* t = Target(brain);
  if (!t || !t->sentient) return false;
  const SentientInfo* info = Brain_GetRecord(brain, t->sentient);
  // Zero means no threat is recorded. Bot_TargetDied writes that zero for a dead entity that isn't
  // the target, which turns this test off for it.
  return info->lastThreatTime != 0 && static_cast<int64_t>(Now()) - info->lastThreatTime < ms;
}

// Aerial targets and hardware are ruled out first. After that either a riot shield in hand or the
// rush state is enough.
bool Bot_CanRushTarget(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  if (!t || OnPlatform(t) || IsHardware(t)) return false;
  const bool shield = brain->ps && BG_IsRiotShieldWeapon(brain->ps->weapon, false);
  return shield || (brain->stateFlags & BOT_STATE_RUSH);
}

// Compares the entity's view direction with the direction from the bot to the entity. The dot
// product is negative when the entity looks back towards the bot: -1 for straight at it, +1 for
// the same way the bot would look at it.
bool Bot_TargetFacingAway(BotBrain* brain, GameEntity* ent) {
  if (!ent || !brain->ent || !VisibilityPreTest(brain, ent)) return false;
  float to[3];
  Vec3_Sub(ent->currentOrigin, brain->ent->currentOrigin, to);
  // With both origins at the same point there is no direction to compare, so the answer is no.
  if (Math_NormalizeVec3(to) == 0.0f) return false;
  float forward[3];
  const PlayerState* ps = StateOf(ent);
  // A player's or agent's view angles can differ from the angles of its body, so they are used
  // when there is a player state.
  Math_AngleVectors(ps ? ps->viewAngles : ent->currentAngles, forward, nullptr, nullptr);
  return Vec3_Dot(forward, to) < BOT_FACING_AWAY_DOT;
}

// A height test only, with the horizontal distance left out. At z 600 over a node at z 250 the
// difference is 350: too high for the usual limit of 300, but near for a script mover with its
// limit of 600.
bool Bot_SentientNearNode(Sentient* sentient) {
  PathNode* node = Sentient_GetNearestNode(sentient);
  if (!node || !sentient->ent) return false;
  float at[3];
  Path_GetNodeOrigin(node, at);
  const float limit = sentient->ent->s.eType == ET_SCRIPTMOVER ? BOT_NEAR_NODE_HEIGHT_MOVER : BOT_NEAR_NODE_HEIGHT;
  // The difference is signed, so a sentient below its node counts as near.
  return sentient->ent->currentOrigin[2] - at[2] < limit;
}

// An aerial sentient without a nearest node fails the near-node test and so counts as airborne
// too.
bool Bot_IsAirborneVehicle(Sentient* sentient) {
  return Sentient_IsAerial(sentient) && !Bot_SentientNearNode(sentient);
}

bool Bot_IsAirborneMover(Sentient* sentient) {
  return sentient->ent && sentient->ent->s.eType == ET_SCRIPTMOVER && Bot_IsAirborneVehicle(sentient);
}

// Large objects are noticed at once; small ones depend on a random roll whose success is kept in
// the bot's record, so that a bot does not lose an object it has already spotted.
bool Bot_NoticesSmallObject(BotBrain* brain, const GameEntity* ent) {
  if (!ent) return false;
  const float* h = ent->box.half;
  // These are half extents, so one side longer than 24 units is enough to skip the roll.
  if (h[0] > BOT_SMALL_OBJECT_SIZE || h[1] > BOT_SMALL_OBJECT_SIZE || h[2] > BOT_SMALL_OBJECT_SIZE) return true;
  BotSentientRecord* r = RecordOf(brain, ent->sentient);
  // Without a sentient there is no roll to keep: the object is in plain view.
  if (!r) return true;
  if (r->smallObjectNoticed) return true;
  const int32_t now = Now();
  // Until the next roll is due the answer stays no. Without this, calling the function more often
  // would raise the odds of noticing.
  if (static_cast<int64_t>(now) - r->smallObjectRollTime < BOT_SMALL_OBJECT_ROLL_MS) return false;
  r->smallObjectRollTime = now;
  // With a chance of 0.25 the object is noticed on the first roll in a quarter of cases, and by
  // the second in about 44 percent (1 - 0.75 * 0.75).
  r->smallObjectNoticed = G_RandomFloat() < Value(brain, BOT_DV_SEE_HARDWARE_CHANCE) ? 1 : 0;
  return r->smallObjectNoticed != 0;
}

// Any missile entity counts, whatever its size. Something aerial counts when it is small: half
// extents of 8, 8 and 4 average 6.7, below the limit of 10.
bool Bot_IsHardware(const GameEntity* ent) {
  return ent->s.eType == ET_MISSILE || (OnPlatform(ent) && AverageHalfExtent(ent) < BOT_HARDWARE_SIZE);
}

bool Bot_HardwareNear(const GameEntity* ent, const float* point) {
  // Hardware whose sentient is set to be ignored is left out, even right beside the point.
  if (!ent || !IsHardware(ent) || (ent->sentient && ent->sentient->ignoreme)) return false;
  return Dist2(ent->currentOrigin, point) <= BOT_HARDWARE_NEAR * BOT_HARDWARE_NEAR;
}

// Needs the bot's own perk on top of the distance, and is measured from the bot, not from a given
// point as in Bot_HardwareNear.
bool Bot_HardwareInReach(BotBrain* brain, const GameEntity* ent) {
  if (!ent || !brain->ent || !brain->ps || !IsHardware(ent)) return false;
  if (!(brain->ps->perks[0] & BOT_PERK_HARDWARE_REACH)) return false;
  return Dist2(ent->currentOrigin, brain->ent->currentOrigin) <= BOT_HARDWARE_REACH * BOT_HARDWARE_REACH;
}

// Bot_MemoryDirection relies on this: the remembered direction to such an entity does not expire.
bool Bot_IsFixedHardware(const GameEntity* ent) {
  return (ent->s.eType == ET_MISSILE && !OnPlatform(ent)) || ent->s.eType == ET_TURRET;
}

// The no-target mark counts only while botTargetSet is also on.
bool SV_BotVehicleUntargeted(const GameEntity* ent) {
  return ent->vehicle && ent->vehicle->botTargetSet && ent->vehicle->botNoTarget;
}

bool SV_BotSeesEnemyHardware(BotBrain* brain) {
  GameEntity* t = Target(brain);
  return t && brain->ent && SV_BotDetectsExplosive(brain, t) && SV_BotCanSeeEntity(brain->ent, t);
}

// Two separate cases: a client whose flags say it is in a vehicle or controls something remotely,
// and an aerial entity too large to be hardware. An agent has no client, so only the second can
// apply to it.
bool Bot_IsVehicleTarget(const GameEntity* ent) {
  if (const PlayerState* ps = ent->client ? &ent->client->ps : nullptr) {
    if (static_cast<uint32_t>(ps->eFlags) & (BOT_EF_IN_VEHICLE | BOT_EF_REMOTE_CONTROL)) return true;
  }
  return OnPlatform(ent) && !IsHardware(ent);
}

// Goes by the difference at the end: true when the current target's threat time is more than 3000
// ms later than the latest one among the other enemies. 10000 against 6000 gives true, 10000
// against 8000 gives false.
bool Bot_OtherThreatNewer(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  Sentient* own = brain->sentient;
  if (!own) return false;
  // Without a target the first value stays at "never" and the result is false. With a target but
  // no other enemy the second one does, and the result is true.
  int32_t mine = BOT_TIME_NEVER, others = BOT_TIME_NEVER;
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    if (!s->inUse || (s->team != 1 && s->team != 2) || Sentient_IsFriendly(own, s)) continue;
    if (t && s->ent == t) {
      // threatTimes uses the same index as the sentient pool.
      mine = brain->threatTimes[i];
    } else {
      others = std::max(others, brain->threatTimes[i]);
    }
  }
  // Subtracting as floats matters: with one side at BOT_TIME_NEVER the integer difference could
  // overflow.
  return static_cast<float>(mine) - static_cast<float>(others) > BOT_OTHER_THREAT_NEWER_MS;
}

// Reuses the scores stored in the bot's record while they are fresh and has them computed again
// otherwise. An observer without a brain, or a target without a record, gives false.
bool Bot_TargetStillAcceptable(Sentient* observer, Sentient* target) {
  BotBrain* brain = observer->brain;
  BotSentientRecord* r = brain ? RecordOf(brain, target) : nullptr;
  if (!r) return false;
  int32_t interval = BOT_CLIENT_EVAL_MS;
  if (!(observer->ent && observer->ent->client)) {
    // Observers that aren't clients take their refresh interval from a dvar instead of the fixed
    // 100 ms.
    interval = Dvar_GetIntAnyByHash(Dvar_HashName("ai_threatUpdateInterval"));
  }
  // A zero time means never evaluated and forces an evaluation. Scores from 5000 with an interval
  // of 100 are reused at 5099 and renewed at 5100.
  if (!(r->evalTime && static_cast<int64_t>(r->evalTime) + interval > Now())) Bot_EvaluateTarget(observer->ent, target);
  // Read only after the possible evaluation above, through the same record pointer. Equal scores
  // still count as acceptable.
  return r->evalScores[0] >= r->evalScores[1];
}

bool Bot_SearchedSinceKnown(BotBrain* brain, const GameEntity* ent) {
  const BotSentientRecord* r = ent ? RecordOf(brain, ent->sentient) : nullptr;
  if (!r) return false;
  // Fresh news of the entity moves lastKnownTime past the search time and makes this false again,
  // until Bot_UpdateSearch stamps a new search.
  return r->lastSearchTime >= Brain_GetRecord(brain, ent->sentient)->lastKnownTime;
}

// An entity without a sentient has no perception record, so its real origin is given with the
// current time, and callers that check the age see it as fresh.
int32_t Bot_TargetLastKnown(BotBrain* brain, const GameEntity* ent, float* out) {
  if (!ent->sentient) {
    Vec3_Copy(ent->currentOrigin, out);
    return Now();
  }
  const SentientInfo* info = Brain_GetRecord(brain, ent->sentient);
  Vec3_Copy(info->lastKnownPos, out);
  return info->lastKnownTime;
}

PathNode* Bot_TargetLastKnownNode(BotBrain* brain, GameEntity* ent) {
  if (!ent->sentient) return NearestNodeOf(ent);
  return Brain_GetRecord(brain, ent->sentient)->lastKnownNode;
}

// The position is written to out even when the result is false; the result only tells whether it
// is at most 2500 ms old.
bool Bot_TargetPredictedPosition(BotBrain* brain, const GameEntity* ent, float* out) {
  const int32_t t = Bot_TargetLastKnown(brain, ent, out);
  return static_cast<int64_t>(Now()) - t < BOT_PREDICT_MS;
}

bool SV_BotEnemyNewsStale(BotBrain* brain, const GameEntity* ent) {
  if (!ent || !ent->sentient) return false;
  // The limit itself is not stale yet: news from 10000 becomes stale at 40001. Entities without a
  // sentient are not reported as stale.
  return static_cast<int64_t>(Now()) - Brain_GetRecord(brain, ent->sentient)->lastKnownTime > BOT_LONG_LOST_MS;
}

GameEntity* Bot_ForcedTarget(BotBrain* brain) {
  // The order still holds at the exact end time and lapses one millisecond later.
  if (brain->scriptForcedTarget == ENTITYNUM_NONE || Now() > brain->scriptForcedTargetUntil) return nullptr;
  GameEntity* ent = EntityAt(brain->scriptForcedTarget);
  if (!ent || !ent->inUse) return nullptr;
  // A missile needs neither health nor a sentient. Anything else must be alive and have one, so a
  // forced target that dies drops out at once.
  if (ent->s.eType == ET_MISSILE || (ent->health > 0 && ent->sentient)) return ent;
  return nullptr;
}

// Turns the remembered yaw into a level unit vector. Returns false, with forward left untouched,
// when nothing is remembered or the memory is too old.
bool Bot_MemoryDirection(BotBrain* brain, const GameEntity* ent, float* forward) {
  const BotSentientRecord* r = ent ? RecordOf(brain, ent->sentient) : nullptr;
  if (!r || r->memoryTime == 0) return false;
  if (!Bot_IsFixedHardware(ent) && static_cast<int64_t>(Now()) - r->memoryTime >= BOT_MEMORY_MS) return false;
  // The yaw is stored as a 65536th part of a turn: 16384 becomes 90 degrees, which gives the
  // direction (0, 1, 0).
  const float yaw = static_cast<float>(r->memoryYaw) * (360.0f / 65536.0f) * (BOT_PI / 180.0f);
  forward[0] = std::cos(yaw);
  forward[1] = std::sin(yaw);
  forward[2] = 0.0f;
  return true;
}

bool Bot_IsLiveCombatant(const GameEntity* ent) { return ent && ActiveCombatant(ent); }

bool Bot_TargetHardwareInReach(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  return t && Bot_HardwareInReach(brain, t) && Bot_TargetAcceptable(brain, t);
}

bool Bot_TargetAcceptable(BotBrain* brain, const GameEntity* ent) {
  // The cast only fits the pointer to the parameter of SV_BotCanTarget.
  return SV_BotCanTarget(brain, const_cast<GameEntity*>(ent));
}

// Uses the same size limit as Bot_IsHardware from the other side, so an aerial entity that isn't a
// missile is one or the other. An average of exactly 10 is large.
bool Bot_IsLargeVehicle(const GameEntity* ent) {
  if (ent->s.eType == ET_MISSILE) return false;
  return ent->s.eType == ET_VEHICLE || (OnPlatform(ent) && AverageHalfExtent(ent) >= BOT_HARDWARE_SIZE);
}

bool Bot_UsingTurret(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  if (!ps || !(ps->statusFlags & BOT_STATUS_USING_TURRET)) return false;
  // The status flag alone is not enough; the entity in use must also be a valid slot that is
  // taken.
  const GameEntity* used = EntityAt(ps->usedEntityNum);
  return used && used->inUse;
}

// Bot_UsingTurret must come first: it proves that there is a player state and that the used entity
// number is in range, and both are dereferenced below without another check.
bool SV_BotHoldUseTest(const BotBrain* brain) {
  if (!Bot_UsingTurret(brain) || !(brain->ps->moveFlags & BOT_PMF_TURRET_MOUNT)) return false;
  return EntityAt(brain->ps->usedEntityNum)->turret != nullptr;
}

bool Bot_RidingHelicopter(const BotBrain* brain) {
  if (!brain->ps || brain->ps->pm_type != BOT_PM_TYPE_HELICOPTER_RIDE || !brain->ent) return false;
  // The rider is recognised by the entity it is linked to, so the movement type without a
  // helicopter as parent gives false.
  const GameEntity* parent = brain->ent->tagLink ? brain->ent->tagLink->parent : nullptr;
  return parent && parent->s.eType == ET_HELICOPTER;
}

bool Bot_OnGround(const BotBrain* brain) { return brain->ps && brain->ps->groundEntityNum != ENTITYNUM_NONE; }

// Reads the same bit number from two places: the player state's eFlags for players and agents, the
// entity's own flags for the rest.
bool SV_BotTargetFlagged(const GameEntity* ent) {
  if (const PlayerState* ps = StateOf(ent)) return (static_cast<uint32_t>(ps->eFlags) >> 27) & 1;
  return (ent->flags >> 27) & 1;
}

bool Bot_PlayerFlag1000(const GameEntity* ent) {
  const PlayerState* ps = StateOf(ent);
  return ps && (ps->statusFlags & 0x1000);
}

// ---- field of view ----

float Bot_GetFovDegrees(const BotBrain* brain) {
  // A mounted turret has a fixed view, so the zoom, third-person scale, widening and clamp below
  // don't apply to it.
  if (SV_BotHoldUseTest(brain)) return BOT_FOV_TURRET;
  const PlayerState* ps = brain->ps;
  float f = BOT_FOV_DEFAULT;
  if (ps && ps->pm_type == BOT_PM_TYPE_WIDE_VIEW) {
    f = BOT_FOV_SPECIAL_MOVE;
  } else if (ps && InSights(ps)) {
    // Blends by how far the weapon is raised: at 0.5 the result is midway between the default view
    // and the zoom view, so the cone narrows smoothly.
    const float s = ps->adsFraction;
    // The minimum keeps a weapon's zoom view from being wider than the default one.
    float g = std::min(BOT_FOV_DEFAULT, BG_GetWeaponZoomFov(ps->weapon, false));
    const WeaponDef* def = BG_GetWeaponDefForMode(ps->weapon, false);
    // A sniper rifle with a scope overlay sees half of its zoom angle: 30 degrees becomes 15.
    if (def && def->weapClass == WEAPCLASS_SNIPER && def->scopeOverlay) g *= 0.5f;
    f = s * g + (1.0f - s) * BOT_FOV_DEFAULT;
  }
  if (ps && BG_IsThirdPerson(ps)) f *= BOT_FOV_THIRD_PERSON_SCALE;
  // Widening works on the tangent of the half angle, as a screen's width does, not on the angle
  // itself. For 90 degrees, tan 45 is 1, scaled to 1.257, whose arctangent is 51.5 degrees, so the
  // view becomes about 103.
  const float widened = 2.0f * std::atan(std::tan(f * BOT_PI / 360.0f) * BOT_FOV_SCREEN_WIDEN) * (180.0f / BOT_PI);
  return std::clamp(widened, BOT_FOV_MIN, BOT_FOV_MAX);
}

// A given point takes precedence over the entity, which may then be null. Without a point the
// entity's eye is tested.
bool Bot_InFov(BotBrain* brain, const GameEntity* ent, const float* point, float* outDot) {
  if (!brain->ent) return false;
  const float* eye = Brain_GetEyePosition(brain);
  float aim[3];
  if (point) {
    Vec3_Copy(point, aim);
  } else {
    EyeOf(ent, aim);
  }
  float d[3];
  Vec3_Sub(aim, eye, d);
  Math_NormalizeVec3(d);
  const float dot = Vec3_Dot(Brain_GetForward(brain), d);
  // Written before the cone test, so the caller gets the cosine even when the answer is no. It
  // stays unset when the bot has no entity.
  if (outDot) *outDot = dot;
  return dot >= brain->viewConeCos;
}

// The results are cosines of a half angle: 0.25 is about 75.5 degrees, 0.5 is 60, and -1 admits
// every direction. Distances of exactly 100 and 150 still belong to the nearer band.
float Bot_CloseRangeFovCos(const GameEntity* ent, const GameEntity* other) {
  if (!other) return -1.0f;
  const float d2 = Dist2(ent->currentOrigin, other->currentOrigin);
  if (d2 <= 100.0f * 100.0f) return 0.25f;
  if (d2 <= 150.0f * 150.0f) return 0.5f;
  return -1.0f;
}

bool Bot_InFovPoint(BotBrain* brain, const float* point) {
  if (!brain->ent) return false;
  const float* eye = Brain_GetEyePosition(brain);
  const float* fwd = Brain_GetForward(brain);
  float d[3];
  Vec3_Sub(point, eye, d);
  // The horizontal direction is tested by itself first, so a difference in height can't make up
  // for a point that is off to the side.
  float flat[2] = {d[0], d[1]}, fflat[2] = {fwd[0], fwd[1]};
  Vec2_Normalize(flat);
  Vec2_Normalize(fflat);
  if (flat[0] * fflat[0] + flat[1] * fflat[1] < brain->viewConeCos) return false;
  Math_NormalizeVec3(d);
  // The full direction gets a slack of 0.1 in the cosine. With a cone cosine of 0.7 the point
  // needs 0.7 on the flat but only 0.6 with its height counted.
  return Vec3_Dot(fwd, d) >= brain->viewConeCos - 0.1f;
}

// ---- nearest entities ----

int Bot_FindNearestEntities(const GameEntity* self, const float* point, float radius, bool onlyAI, bool skipSelf,
                            bool visibleOnly, uint32_t teamMask, GameEntity** out, int max) {
  // The cap matches the size of the kept array below, and the scan can't find more entries than
  // that anyway.
  max = std::min(max, BOT_NEAREST_SCAN_ENTITIES);
  if (max <= 0) return 0;
  // The brain and its node are needed only for the visibility filter. If that filter is asked for
  // and self has no bot brain, no entity passes.
  BotBrain* selfBrain = visibleOnly && self ? BotBrain_ForEntity(self) : nullptr;
  PathNode* selfNode = selfBrain && selfBrain->sentient ? Sentient_GetNearestNode(selfBrain->sentient) : nullptr;
  const float r2 = radius * radius;
  float kept[BOT_NEAREST_SCAN_ENTITIES];
  int count = 0;
  // When full: the farthest kept entry (the later one of equals) and its distance.
  int worst = 0;
  float worstD2 = 0.0f;
  GameEntity* ents = G_GetEntities();
  // A single pass keeps the nearest entries found so far. The result is not sorted by distance.
  // The team limit of 31 in the test below keeps the shift of the mask bit defined.
  for (int i = 0; i < BOT_NEAREST_SCAN_ENTITIES; i++) {
    GameEntity* e = &ents[i];
    // The cheap tests first: most slots are free or of the other team.
    if (!e->inUse || !e->sentient || e->sentient->team > 31 || !(teamMask & (1u << e->sentient->team)) ||
        e->health <= 0) {
      continue;
    }
    const float d2 = Dist2(point, e->currentOrigin);
    // A radius of 0 or less means no limit. Once the list is full, a candidate must be strictly
    // nearer than the farthest kept one, so on a tie the earlier entity stays.
    if ((radius > 0.0f && d2 > r2) || (count == max && worstD2 <= d2)) continue;
    // The remaining tests come after the distance, so they run only for candidates that could
    // still be kept.
    if (!ActiveCombatant(e)) continue;
    if (onlyAI && !SV_IsBotOrAgent(e)) continue;
    if (skipSelf && e == self) continue;
    if (visibleOnly) {
      if (!selfBrain || !Bot_TargetAcceptable(selfBrain, e)) continue;
      PathNode* node = Sentient_GetNearestNode(e->sentient);
      if (!selfNode || !node || !Path_NodesVisible(selfNode, node)) continue;
    }
    // Free places are filled first; after that the farthest entry is overwritten.
    const int slot = count < max ? count++ : worst;
    out[slot] = e;
    kept[slot] = d2;
    // The farthest entry matters only when the list is full, and each insertion can change it.
    // With room for two and squared distances 100 and 400, a candidate at 225 replaces the 400 and
    // becomes the farthest itself.
    if (count < max) continue;
    worst = 0;
    worstD2 = kept[0];
    for (int k = 1; k < count; k++) {
      const bool farther = kept[k] >= worstD2;
      worst = farther ? k : worst;
      worstD2 = farther ? kept[k] : worstD2;
    }
  }
  return count;
}

GameEntity* Bot_FindNearestEntity(const GameEntity* self, const float* point, float radius, bool onlyAI, bool skipSelf,
                                  bool visibleOnly, uint32_t teamMask) {
  GameEntity* found = nullptr;
  return Bot_FindNearestEntities(self, point, radius, onlyAI, skipSelf, visibleOnly, teamMask, &found, 1) ? found
                                                                                                          : nullptr;
}

bool Bot_EnemiesNear(BotBrain* brain, float radius, bool useOwnTeam) {
  if (!brain->ent) return false;
  // Without useOwnTeam the mask covers all playing teams, so teammates count as well. The bot
  // itself is skipped in both cases.
  const uint32_t mask = useOwnTeam ? G_EnemyTeamMask(static_cast<int>(brain->team)) : BOT_TEAM_MASK_PLAYING;
  return Bot_FindNearestEntity(brain->ent, brain->ent->currentOrigin, radius, false, true, false, mask) != nullptr;
}

// Distance to the nearest jammer that isn't owned by a friend, or 0 when there is none. A jammer
// without an owner counts.
float Bot_NearestDanger(BotBrain* brain) {
  if (!brain->ent) return 0.0f;
  float best = FLT_MAX;
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) {
    const GameEntity* e = FlaggedWith(i, BOT_ENT_FLAG_JAMMER);
    if (!e) continue;
    if (Friendly(brain, EntHandle_GetEnt(&e->owner))) continue;
    best = std::min(best, Dist2(e->currentOrigin, brain->ent->currentOrigin));
  }
  // The small addition keeps a jammer exactly at the bot's origin apart from the 0 that means
  // none.
  return best == FLT_MAX ? 0.0f : std::sqrt(best) + 0.001f;
}

bool Bot_DangerNear(BotBrain* brain) {
  // A bot that is jammed itself is in danger however far the nearest jammer is.
  if (Jammed(brain)) return true;
  const float d = Bot_NearestDanger(brain);
  return d > 0.0f && d <= BOT_DANGER_NEAR;
}

// ---- blinding and deafness ----

void Bot_ShellshockAmount(BotBrain* brain, float* blind, float* deaf) {
  *blind = *deaf = 0.0f;
  PlayerState* ps = brain->ps;
  if (!ps) return;
  const int32_t start = BG_ShellshockStartTime(ps);
  const int32_t duration = BG_ShellshockDuration(ps);
  const int64_t now = Now();
  // Past this point the duration is above 0 and the time lies within the effect, so the share
  // below divides by a positive number and is above 0 and at most 1.
  if (start == 0 || duration <= 0 || now < start || now >= static_cast<int64_t>(start) + duration) return;
  const ShellshockParms* p = BG_GetShellshockParms(ps->shellshockIndex);
  const float elapsed = static_cast<float>(now - start);
  const float remaining = static_cast<float>(static_cast<int64_t>(start) + duration - now);
  // Start 1000, duration 2000 and now 2500 leave 500 ms, a share of 0.25. A blurred screen then
  // gives 0.5 * (1 + cos 135 degrees), about 0.15.
  const float share = remaining / static_cast<float>(duration);
  if (p->screenType == SHELLSHOCK_SCREEN_FLASHED) {
    // Rises to 1 over the fade time, or is 1 at once when there is none. With the share at 0.25
    // and the fade complete, the flash blinds by 0.25 + 0.3 = 0.55.
    const float fade = p->screenFadeTime > 0 ? std::min(1.0f, elapsed / static_cast<float>(p->screenFadeTime)) : 1.0f;
    *blind = std::min(1.0f, share + 0.3f * fade);
  } else if (p->screenType == SHELLSHOCK_SCREEN_BLURRED) {
    *blind = 0.5f * (1.0f + std::cos(BOT_PI * (1.0f - share)));
  }
  if (p->soundFadeInTime > 0 && elapsed < static_cast<float>(p->soundFadeInTime)) {
    *deaf = 1.0f - elapsed / static_cast<float>(p->soundFadeInTime);
  } else {
    *deaf = p->soundFadeOutTime > 0 ? std::min(1.0f, remaining / static_cast<float>(p->soundFadeOutTime)) : 1.0f;
  }
}

// The amount is written in either case, as 0 when there is no effect. The deafness is dropped
// here.
bool SV_BotImpairment(BotBrain* brain, float* amount) {
  float deaf;
  Bot_ShellshockAmount(brain, amount, &deaf);
  return *amount > 0.0f;
}

bool Bot_Blinded(BotBrain* brain) {
  const float threshold = Value(brain, BOT_DV_VISION_BLINDED);
  float amount;
  // A threshold of 0 or less turns blinding off. The amount is filled in by the middle test, so
  // the order of the three matters.
  return threshold > 0.0f && SV_BotImpairment(brain, &amount) && amount >= threshold;
}

// ---- events and perception ----

bool Bot_IgnoreEvent(BotBrain* brain, GameEntity* source, const float* point, PathNode* node, int event) {
  // Each bit is an event number, and a true result means the bot drops the event. The loud and the
  // quieted sets split the filtered events between them; the jammable set takes one from each.
  static constexpr uint32_t kFiltered = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 9) | (1u << 10) |
                                        (1u << 11) | (1u << 12) | (1u << 13);
  static constexpr uint32_t kLoud = (1u << 6) | (1u << 9) | (1u << 10);
  static constexpr uint32_t kQuietedByLoud = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 11) | (1u << 12) | (1u << 13);
  static constexpr uint32_t kJammable = (1u << 9) | (1u << 11);
  // Events outside the filtered set are let through. The range check must come before the shift,
  // which is undefined for 32 and above.
  if (event < 0 || event >= 32 || !(kFiltered & (1u << event)) || !brain->ent) return false;
  const int32_t now = Now();
  const float* me = brain->ent->currentOrigin;
  const float near2 = BOT_HEAR_NEAR * BOT_HEAR_NEAR;
  // Noted before the deafness test, so a loud event close by quiets later ones even if it is
  // dropped itself.
  if ((kLoud & (1u << event)) && Dist2(point, me) < BOT_LOUD_RADIUS * BOT_LOUD_RADIUS) brain->loudSoundTime = now;
  float blind, deaf;
  Bot_ShellshockAmount(brain, &blind, &deaf);
  const float deafAt = Value(brain, BOT_DV_HEARING_DEAF);
  // A threshold of 0 or less turns the deafness test off. A hearing scale of 0 drops the event
  // here and so also keeps the division below from having a zero divisor.
  if ((deafAt > 0.0f && deaf >= deafAt) || brain->hearingScale <= 0.0f) return true;
  // Events from the current target skip all the filters below, but not deafness.
  if (source && source == Target(brain)) return false;
  if ((kQuietedByLoud & (1u << event)) && brain->loudSoundTime != 0 &&
      static_cast<float>(static_cast<int64_t>(now) - brain->loudSoundTime) < BOT_LOUD_QUIET_MS / brain->hearingScale) {
    return true;
  }
  const Sentient* ss = source ? source->sentient : nullptr;
  // The rest applies only to events caused by a player or an AI; others are let through.
  if (!ss || !ss->ent || (!source->client && !ss->brain)) return false;
  if (Dist2(point, me) < near2) return false;
  float seenFrom[3];
  // An event at a point the bot can see is kept, however far away it is.
  if (Bot_PointVisibleFromMe(brain, point, node, seenFrom)) return false;
  if ((kJammable & (1u << event)) && (Jammed(brain) || Bot_DangerNear(brain))) return true;
  const uint32_t notHostile = BOT_TEAM_MASK_PLAYING & ~G_EnemyTeamMask(static_cast<int>(brain->team));
  GameEntity* nearest[2];
  // Finds the two combatants nearest to the event that aren't enemies, at any distance and with
  // the bot itself included. Only if the bot is one of them does it react, so a far event does not
  // draw the whole team: with teammates at 600 and 900, a bot at 1200 ignores it.
  const int n = Bot_FindNearestEntities(brain->ent, point, 0.0f, false, false, false, notHostile, nearest, 2);
  for (int i = 0; i < n; i++) {
    if (nearest[i] == brain->ent) return false;
  }
  return true;
}

// The distance is taken to the nearest point of the segment, so its ends are rounded like a
// capsule's.
void Bot_PerceiveAlongSegment(BotBrain* brain, const float* start, const float* end, float radius, uint8_t reason) {
  const float r2 = radius * radius;
  PerceiveWhere(brain, reason, [&](const float* at) { return Math_PointSegmentDistSq(at, start, end) <= r2; });
}

void Bot_PerceiveInSphere(BotBrain* brain, const float* point, float radius, uint8_t reason) {
  const float r2 = radius * radius;
  PerceiveWhere(brain, reason, [&](const float* at) { return Dist2(at, point) <= r2; });
}

void SV_BotAlertAtPoint(GameEntity* ent, const float* point, float radius, uint8_t reason) {
  // An entity without a bot brain is left alone.
  if (BotBrain* brain = BotBrain_ForEntity(ent)) Bot_PerceiveInSphere(brain, point, radius, reason);
}

// For each radar owned by a friend, perceives the enemies within 700 units of it. The radar reason
// makes the hidden-from-radar perk count.
void Bot_PerceiveNearFriendlyDanger(BotBrain* brain) {
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) {
    const GameEntity* e = FlaggedWith(i, BOT_ENT_FLAG_RADAR);
    if (!e) continue;
    if (!Friendly(brain, EntHandle_GetEnt(&e->owner))) continue;
    Bot_PerceiveInSphere(brain, e->currentOrigin, BOT_FRIENDLY_DANGER_RADIUS, BOT_REASON_RADAR);
  }
}

void Bot_ThermalSpot(BotBrain* brain) {
  Sentient* own = brain->sentient;
  const PlayerState* ps = brain->ps;
  if (!own || !ps || !brain->ent || Jammed(brain) || !BG_WeaponHasThermalScope(ps->weapon, false)) return;
  // The perk index is looked up once, on the first call that gets this far. If the name is unknown
  // the index is negative and no target is exempt.
  static const int coldBlooded = BG_GetPerkIndexForName("specialty_coldblooded");
  const float yaw = ps->viewAngles[1] * (BOT_PI / 180.0f);
  // Only the yaw is used, so looking up or down does not change which enemies are found.
  const float fwd[2] = {std::cos(yaw), std::sin(yaw)};
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(own->team));
  for (Sentient* s = Sentient_FirstInTeamMask(mask); s; s = Sentient_NextInTeamMask(s, mask)) {
    if (s == own || !s->ent || s->ent->health <= 0) continue;
    const PlayerState* tps = StateOf(s->ent);
    if (tps && coldBlooded >= 0 && BG_HasPerk(tps->perks, coldBlooded)) continue;
    float d[2] = {s->ent->currentOrigin[0] - brain->ent->currentOrigin[0],
                  s->ent->currentOrigin[1] - brain->ent->currentOrigin[1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // A zero length must be skipped before the division in the next test.
    if (len > BOT_THERMAL_RANGE || len == 0.0f) continue;
    // An enemy 1000 ahead and 2000 to the side has a cosine of 0.45 and passes; at 3000 to the
    // side it is 0.32 and fails.
    if ((d[0] * fwd[0] + d[1] * fwd[1]) / len < BOT_THERMAL_COS) continue;
    AI_SentientEvent(brain, s, BOT_REASON_THERMAL);
  }
}

void SV_BotHeartbeatSensor(BotBrain* brain) { Bot_ThermalSpot(brain); }

// ---- target bookkeeping ----

void Bot_TargetDied(BotBrain* brain, GameEntity* ent) {
  if (!ent) return;
  const int32_t now = Now();
  // The look and the fire time must be set before the enemy is cleared, because the tests for them
  // read the current target and its record.
  if (ent == Target(brain)) {
    const SentientInfo* info = ent->sentient ? Brain_GetRecord(brain, ent->sentient) : nullptr;
    // The bot lingers on the dead target only if it sees it, fired within the last 500 ms and has
    // news of it less than 250 ms old.
    if (info && Bot_TargetSeen(brain) && static_cast<int64_t>(now) - brain->lastShotTime < BOT_DEAD_SHOT_MS &&
        static_cast<int64_t>(now) - info->lastKnownTime < BOT_DEAD_RECORD_MS) {
      // A look of higher priority that is still running is kept.
      if (brain->lookUntil <= now || brain->lookPriority <= BOT_DEAD_LOOK_PRIORITY) {
        const float* eye = Brain_GetEyePosition(brain);
        float aim[3];
        Math_AngleVectors(brain->ps ? brain->ps->viewAngles : brain->ent->currentAngles, aim, nullptr, nullptr);
        // The point lies along the present aim at the distance of the dead target, so the view
        // holds still instead of following the body.
        Vec3_MA(eye, std::sqrt(Dist2(eye, ent->currentOrigin)), aim, brain->lookPoint);
        brain->lookUntil = now + static_cast<int32_t>(Value(brain, BOT_DV_LOOK_AT_DEAD_TIME));
        brain->lookPriority = BOT_DEAD_LOOK_PRIORITY;
      }
      brain->fireAtDeadUntil = now + static_cast<int32_t>(Value(brain, BOT_DV_FIRE_AT_DEAD_TIME));
    }
    SV_BotForgetUnseenEnemy(brain);
    return;
  }
  if (!ent->sentient) return;
  SentientInfo* info = Brain_GetRecord(brain, ent->sentient);
  // An entity that isn't the target loses its threat time even when the bot did not see it die.
  // The rest of the record goes only if the bot sees it, so an unseen death can leave the bot
  // acting on old news.
  info->lastThreatTime = 0;
  if (Bot_EntitySeen(brain, ent)) Brain_ForgetSentient(brain, ent->sentient);
}

void SV_BotForgetUnseenEnemy(BotBrain* brain) {
  GameEntity* t = Target(brain);
  if (!t || !brain->sentient) return;
  if (t->sentient && brain->ent && !Bot_TargetSeen(brain) && !Sentient_IsAerial(t->sentient)) {
    const float dist = std::sqrt(Dist2(t->currentOrigin, brain->ent->currentOrigin));
    // The score is kept only for an unseen, non-aerial target at least 500 units away, and is
    // taken while the target is still set.
    if (dist >= BOT_CLEAR_TARGET_FAR) brain->lastTargetScore = Brain_ScoreTarget(brain, t->sentient, dist);
  }
  // Reached for seen and unseen targets alike: both the record and the enemy are cleared.
  if (t->sentient) Brain_ForgetSentient(brain, t->sentient);
  Sentient_SetEnemy(brain->sentient, nullptr, false);
}

void Bot_UpdateSearch(BotBrain* brain) {
  const GameEntity* t = Target(brain);
  BotSentientRecord* r = t ? RecordOf(brain, t->sentient) : nullptr;
  if (!r) return;
  // The script is notified once per piece of news: the stamp below makes later calls skip this
  // until the target's last known time moves on.
  if (r->lastSearchTime < Brain_GetRecord(brain, t->sentient)->lastKnownTime && brain->ent && Scr_IsSystemActive()) {
    Scr_NotifyEntity(brain->ent, scr_const.search_end, 0);
  }
  r->lastSearchTime = Now();
}

void Bot_NodeTouched(const PathNode* node) {
  const int32_t index = node ? Path_NodeIndex(node) : -1;
  if (index < 0 || index >= static_cast<int32_t>(PATH_MAX_NODES)) return;
  const int32_t now = Now();
  s_nodeTouched[index] = now;
  for (int i = 0; i < node->linkCount; i++) {
    const PathLink& link = node->links[i];
    // The touch spreads to directly linked nodes closer than 166.4, one link deep and no further.
    if (link.dist >= BOT_NODE_TOUCH_RADIUS || link.nodeNum >= PATH_MAX_NODES) continue;
    s_nodeTouched[link.nodeNum] = now;
  }
}

// Gives 0 both for a node without a valid index and for one not touched since the last clear.
int32_t Bot_NodeTouchTime(const PathNode* node) {
  const int32_t index = node ? Path_NodeIndex(node) : -1;
  return index >= 0 && index < static_cast<int32_t>(PATH_MAX_NODES) ? s_nodeTouched[index] : 0;
}

// The table is static, so touches last until this is called.
void Bot_ClearNodeTouches() { std::memset(s_nodeTouched, 0, sizeof(s_nodeTouched)); }
