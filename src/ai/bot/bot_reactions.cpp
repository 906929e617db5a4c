/*
 * Turns game events into changes on the AI brains: a remembered threat, a hide order, a repath
 * request or dropped knowledge. The death and link notices walk the first 42 entities themselves,
 * while the other entries act on the one entity or brain passed in. The hide fields on the brain
 * hold one source at a time and are shared by the threat and missile reactions. Routes are not
 * planned here: repathFlags is raised and the planning is left to whoever reads it. Most entries
 * return quietly on a null brain or argument, so callers need not test for a bot first.
 */
#include "ai/bot/bot_reactions.h"

#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goal_choice.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_move.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_settings.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_level.h"
#include "game/g_utils.h"

namespace {

constexpr int BOT_NOTIFY_ENTITIES = 42;  // the AI entity numbers
// Bits 1 and 2, so the sentient walks that use this mask cover team numbers 1 and 2 and leave out
// team 0.
constexpr uint32_t BOT_TEAMS_PLAYING = 0x6;

int32_t Now() { return G_GetLevel()->time; }
GameEntity* Entity(int number) { return &G_GetEntities()[number]; }

// The living AI brains that may be told about the entity, the entity's own excepted.
template <typename Tell>
void ForEachLivingBrainBut(const GameEntity* except, Tell tell) {
  // Dead entities and those without a brain are passed over, so the callback can use the brain it
  // gets without a null test.
  for (int n = 0; n < BOT_NOTIFY_ENTITIES; n++) {
    GameEntity* ent = Entity(n);
    if (ent == except || !SV_IsActiveCombatant(ent) || ent->health < 1) continue;
    if (BotBrain* brain = BotBrain_ForEntity(ent)) tell(brain);
  }
}

// There is one hide slot per brain, and a new hide overwrites the running one. Callers that must
// not lose a better hide ask HidingFromRealDanger first. The last position is zeroed so that none
// is carried over from the former source.
void HideFrom(BotBrain* brain, const GameEntity* ent, float radius, int32_t ms) {
  brain->hideFromEnt = ent->s.number;
  brain->hideRadius = radius;
  brain->hideUntil = Now() + ms;
  std::memset(brain->hideFromLastPos, 0, sizeof(brain->hideFromLastPos));
}

// A hide that lasts and is worth keeping: from a missile, or from a living sentient.
bool HidingFromRealDanger(const BotBrain* brain) {
  // The number is checked before it indexes the entity array, as a negative one means no source. A
  // hide with hideUntil 5000 still counts at time 5000 and has run out at 5001.
  if (brain->hideFromEnt < 0 || brain->hideFromEnt >= MAX_GENTITIES || Now() > brain->hideUntil) return false;
  const GameEntity* from = Entity(brain->hideFromEnt);
  if (!from->inUse) return false;
  return from->s.eType == ET_MISSILE || (from->health > 0 && from->sentient);
}

// The remembered threat of the kind from the entity within the window, to be moved.
BotMemory* RecentThreat(BotBrain* brain, uint32_t kind, int entNum) {
  // Memories store the entity number in 16 bits, so the number sought is cut to the same width
  // before the comparison. The iterator hands out const records; the const is cast away because
  // the caller moves the found record in place.
  const int32_t now = Now();
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  while (const BotMemory* m = SV_BotMemoryNext(brain, now, now - BOT_THREAT_MEMORY_MS, &it)) {
    if (m->kind == kind && m->entNum == static_cast<uint16_t>(entNum)) return const_cast<BotMemory*>(m);
  }
  return nullptr;
}

// The modulo keeps the index inside botRecords. The entries below that reach into sentientInfos
// use the same index, so a sentient has the same slot in both arrays.
BotSentientRecord* RecordOf(BotBrain* brain, const Sentient* s) {
  return &brain->botRecords[Sentient_GetIndex(s) % AI_MAX_SENTIENTS];
}

}  // namespace

// The victim is left out of the walk, and a brain for which Bot_EntitySeen is false does not hear
// of the death.
void SV_BotsNotifyDeathSeen(GameEntity* dead) {
  if (!dead) return;
  ForEachLivingBrainBut(dead, [&](BotBrain* brain) {
    if (Bot_EntitySeen(brain, dead)) Bot_TargetDied(brain, dead);
  });
}

// Works in two parts: first the place of the source is remembered, for ground and aerial sources
// alike, then an aerial source may also start a hide. A script mover without a child entity is
// ignored altogether.
void SV_BotReactToThreat(bool enabled, GameEntity* ai, Sentient* source) {
  GameEntity* from = source ? source->ent : nullptr;
  BotBrain* brain = BotBrain_ForEntity(ai);
  if (!enabled || !from || !brain) return;
  if (from->s.eType == ET_SCRIPTMOVER && !from->firstChild) return;
  const bool aerial = Sentient_IsAerial(source);
  const uint32_t kind = aerial ? BOT_MEMORY_AVOID_LOCATION : BOT_MEMORY_AVOID_RADIUS_LOS;
  // A repeated threat from the same source moves the memory found instead of adding another, and
  // asks for no new route. With the 10000 ms window, a source remembered at 2000 is moved at 9000,
  // but gets a new memory and a repath at 13000.
  if (BotMemory* m = RecentThreat(brain, kind, from->s.number)) {
    std::memcpy(m->pos, from->currentOrigin, sizeof(m->pos));
  } else {
    SV_BotAddMemory(brain, kind, 0, from->currentOrigin, ai->currentOrigin, from->s.number);
    brain->repathFlags |= BOT_REPATH_REQUESTED;
  }
  // A running hide from a missile or a living sentient is kept. Without this test each further
  // aerial threat would replace it and start its time again.
  if (HidingFromRealDanger(brain) || !aerial) return;
  if (!Bot_EntitySeen(brain, from) && !SV_BotRadarVisible(from)) return;
  // An airborne vehicle counts as visible by the flag already kept on the bot's record, while
  // other aerial sources are tested by sight now.
  const bool hide = Bot_IsAirborneVehicle(source) ? (RecordOf(brain, source)->flags & BOT_RECORD_AIRBORNE_VISIBLE) != 0
                                                 : SV_BotCanSeeEntity(ai, from);
  if (hide) HideFrom(brain, from, BOT_THREAT_HIDE_RADIUS, BOT_THREAT_HIDE_MS);
}

// The missile time is noted for whatever missile is passed, but only the one weapon type starts a
// hide and delays the next missile check. This hide replaces a running one without asking.
void SV_BotAvoidMissile(GameEntity* ent, GameEntity* missile) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  if (!brain || !missile) return;
  brain->missileTime = Now();
  if (BG_GetWeaponType(missile->s.weapon, missile->weaponAlt != 0) != BOT_MISSILE_HIDE_WEAPON_TYPE) return;
  HideFrom(brain, missile, BOT_MISSILE_HIDE_RADIUS, BOT_MISSILE_HIDE_MS);
  brain->nextMissileCheck = Now() + BOT_MISSILE_CHECK_MS;
}

// Must run while the link is still in place, since the far node is read from the node's link
// array. A route that touches just one of the two nodes is left alone.
void SV_BotsReplanOnLinkChange(const PathNode* node, int linkIndex) {
  if (!node || linkIndex < 0 || linkIndex >= node->totalLinkCount) return;
  const PathNode* to = Path_NodeFromIndex(node->links[linkIndex].nodeNum);
  for (int n = 0; n < BOT_NOTIFY_ENTITIES; n++) {
    GameEntity* ent = Entity(n);
    if (!SV_IsActiveCombatant(ent)) continue;
    BotBrain* brain = BotBrain_ForEntity(ent);
    if (brain && SV_BotOnRoute(brain, node) && SV_BotOnRoute(brain, to)) brain->repathFlags |= BOT_REPATH_REQUESTED;
  }
}

void SV_BotResetAfterTeleport(GameEntity* ent) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  if (!brain) return;
  SV_BotDropEnemy(brain);
  SV_BotClearGoal(brain);
  SV_BotAbandonRoute(brain);
  SV_BotClearMemory(brain);
  // Knowledge is kept per sentient, so it is dropped by walking the sentients of both teams, the
  // bot's own side included.
  for (Sentient* s = Sentient_FirstInTeamMask(BOT_TEAMS_PLAYING); s; s = Sentient_NextInTeamMask(s, BOT_TEAMS_PLAYING)) {
    Brain_ForgetSentient(brain, s);
  }
}

// Clears the bot's own info slot and record flags, leaving the rest of the record and the general
// sentient record untouched.
void SV_BotForgetSentient(BotBrain* brain, const Sentient* sentient) {
  if (!brain || !sentient) return;
  brain->sentientInfos[Sentient_GetIndex(sentient) % AI_MAX_SENTIENTS] = BotSentientInfo{};
  RecordOf(brain, sentient)->flags = 0;
}

void SV_BotSetSentientEventTime(BotBrain* brain, const Sentient* sentient, int32_t time) {
  if (brain && sentient) brain->sentientInfos[Sentient_GetIndex(sentient) % AI_MAX_SENTIENTS].eventTime = time;
}

void SV_BotAddDangerZone(GameEntity* ai, GameEntity* source, const float* point) {
  if (!ai || !point || ai->health < 1 || !SV_IsBotOrAgent(ai)) return;
  Bot_MarkDangerArea(ai, source, point, BOT_DANGER_ZONE_RADIUS, BOT_DANGER_ZONE_MS);
}

// The shot is shared only if the AI sees the shooter and the nearest nodes of both see each other,
// so the search along the segment is not run for distant shots.
void SV_BotShareLineOfFire(GameEntity* ai, GameEntity* shooter, const float* point) {
  BotBrain* brain = BotBrain_ForEntity(ai);
  if (!brain || !ai->sentient || !shooter || !shooter->sentient || !point) return;
  if (!SV_BotCanSeeEntity(ai, shooter)) return;
  const PathNode* mine = Sentient_GetNearestNode(ai->sentient);
  const PathNode* theirs = Sentient_GetNearestNode(shooter->sentient);
  if (!mine || !theirs || !Path_NodesVisible(mine, theirs)) return;
  float eye[3];
  Sentient_GetEyePosition(shooter->sentient, eye);
  // A segment of zero length has no direction, so it is dropped before the perception call.
  if (eye[0] == point[0] && eye[1] == point[1] && eye[2] == point[2]) return;
  Bot_PerceiveAlongSegment(brain, eye, point, BOT_LINE_OF_FIRE_RADIUS, BRAIN_REASON_TEAM_SHOT);
}

bool SV_BotKeepSearch(const BotBrain* brain, int32_t score) {
  // With a last target score of 50, a score of 49 keeps the search and a score of 50 does not.
  return brain->search.count > 0 && score < brain->lastTargetScore;
}

// Zero withdraws the wish and succeeds. Another weapon must have a nonzero index and be among the
// carried ones; after a refusal the earlier wish still stands.
bool SV_BotSetWantedWeapon(GameEntity* ent, WeaponValue weapon) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!brain || !ps) return false;
  if (weapon == 0) {
    brain->wantedWeapon = 0;
    return true;
  }
  if (BG_GetWeaponIndex(weapon) == 0) return false;
  for (WeaponValue carried : ps->weapons) {
    if (carried == weapon) {
      brain->wantedWeapon = weapon;
      return true;
    }
  }
  return false;
}

void SV_BotUnawareEvent(BotBrain*, Sentient*, uint8_t) {}

