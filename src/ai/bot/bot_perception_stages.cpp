// The stages that open a brain step: radar-like knowledge, enemy equipment in view, the view
// cone and inaccuracy, enemy upkeep and the start of hiding, the target distance, the shield
// stamp, and the lock-on candidates.
#include "ai/bot/bot_perception_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_events.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"

namespace {

// Added to a stored stamp that already lies 50 to 200 ms after the last pass. A pass at 10000 that
// draws 100 stores 10100, so the next one needs a time above 12100.
constexpr int32_t BOT_RADAR_DELAY_MS = 2000;
constexpr int32_t BOT_RADAR_RESCHEDULE_MIN = 50;
constexpr int32_t BOT_RADAR_RESCHEDULE_MAX = 200;
constexpr uint32_t BOT_PERK_RADAR_ALWAYS = 1u << 31;  // second perk word
constexpr float BOT_RADAR_SETTING_RADIUS = 9999.0f;
constexpr uint32_t BOT_RADAR_SETTING_HASH = 0x016422B6;
constexpr int32_t BOT_HARDWARE_SCAN_MS = 200;
constexpr int32_t BOT_HARDWARE_RESCHEDULE = 100;
constexpr float BOT_PI = 3.14159265358979f;
// Scale and bias add up to 1, so a cosine of 1 stays 1 and a smaller one moves toward 1, which
// means a narrower cone. For a 65 degree view the half-angle cosine 0.843 becomes 0.912, about 24
// degrees to either side instead of 32.5.
constexpr float BOT_PERIPHERAL_SCALE = 0.56f;
constexpr float BOT_PERIPHERAL_BIAS = 0.44f;
constexpr float BOT_INACCURACY_REROLL = 0.05f;
// Shorter than the 550 ms an escape look lasts, so a bot that stays in hiding can renew the look
// before the old one runs out.
constexpr int32_t BOT_ESCAPE_LOOK_EVERY = 450;
constexpr int32_t BOT_ESCAPE_LOOK_MS = 550;
constexpr float BOT_ESCAPE_LOOK_DIST = 1000.0f;
constexpr int32_t BOT_ESCAPE_LOOK_PRIORITY = 3;
// A running look of this priority or higher is left alone. The escape look has priority 3, so it
// may replace itself.
constexpr int32_t BOT_LOOK_STRONGER = 4;
constexpr uint32_t BOT_TRAVERSE_WANTED = 0x1;
constexpr int32_t BOT_SENSED_MS = 500;
constexpr int32_t BOT_HIDE_GAP_MS = 2000;
constexpr float BOT_HIDE_RADIUS = 300.0f;
constexpr int32_t BOT_HIDE_MS = 700;
constexpr uint8_t BOT_REASON_ATTACK = 16;
constexpr uint8_t BOT_REASON_SEEN = 24;
constexpr uint8_t BOT_REASON_SEEN_CLOSE = 12;
constexpr uint32_t BOT_ENT_FLAG_EQUIPMENT_MEMORY = 0x2000000;
constexpr int32_t BOT_EQUIPMENT_MEMORY_MS = 10000;
constexpr int32_t BOT_PRUNE_EVENTS_MS = 30000;
constexpr float BOT_PRUNE_VIEW_SLACK = 0.1f;
// Compared with the dot of the enemy's forward and the direction from bot to enemy, which is
// negative when the enemy looks toward the bot. Below -0.1 means the bot lies within about 84
// degrees of where the enemy looks.
constexpr float BOT_FACING_DOT = -0.1f;
constexpr uint32_t BOT_WEAPON_RELOAD_FIRST = 9;
constexpr uint32_t BOT_WEAPON_RELOAD_LAST = 13;
constexpr int32_t BOT_HEALTH_TOUGH = 100;
constexpr uint32_t BOT_FLAG_PREFER_SHIELD_OUT = 0x400;
constexpr uint32_t BOT_PLAYER_FLAG_UNTARGETABLE = 0x20;
constexpr int32_t BOT_HARDWARE_ROLL_MS = 1000;
constexpr float BOT_HARDWARE_ALWAYS_SEEN = 12.0f;

int32_t Now() { return G_GetLevel()->time; }

// A number out of range gives null. The slot returned may be free, so a caller that needs a live
// entity must also test inUse.
GameEntity* EntityAt(int n) { return n >= 0 && n < MAX_GENTITIES ? &G_GetEntities()[n] : nullptr; }

const PlayerState* StateOf(const GameEntity* ent) { return ent ? G_GetClientOrAgentState(ent) : nullptr; }

// The enemy, or null when its entity is gone.
GameEntity* Enemy(const BotBrain* brain) {
  GameEntity* e = brain->sentient ? Brain_GetEnemyEntity(brain) : nullptr;
  return e && e->inUse ? e : nullptr;
}

// False also when either side has no sentient, so a false result does not by itself mean hostile;
// SV_BotIsHostile demands both sentients first.
bool Friendly(const BotBrain* brain, const Sentient* s) {
  return s && brain->sentient && Sentient_IsFriendly(brain->sentient, s);
}


void NoteAll(BotBrain* brain, const float* centre, float radius, uint8_t reason) {
  Bot_PerceiveInSphere(brain, centre, radius, reason);
}

// Every enemy in sight this step adds to the brain's awareness of it.
void UpdateAwareness(BotBrain* brain) {
  // Read without a null test: the caller must have checked brain->sentient, as
  // SV_BotUpdatePerception does.
  Sentient* own = brain->sentient;
  const uint32_t now = static_cast<uint32_t>(Now());
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(own->team));
  for (Sentient* s = Sentient_FirstInTeamMask(mask); s; s = Sentient_NextInTeamMask(s, mask)) {
    const SentientInfo* info = Brain_GetRecord(brain, s);
    // The time must equal the present level time, so a record still marked visible from an earlier
    // moment adds nothing.
    if (s != own && s->ent && info->visible && info->lastVisibleTime == now) SV_BotGainAwareness(own, s);
  }
}

}  // namespace

// No trace runs here: both positions are reduced to path nodes and the answer comes from the
// visibility between those nodes, so it is a coarse one.
bool SV_BotNodeSeesPoint(BotBrain* brain, const float* point) {
  PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  PathNode* theirs = Bot_NearestNodeAt(point);
  return mine && theirs && Path_NodesVisible(mine, theirs);
}

// A null sentient gives false, which lets SV_BotUpdateEnemy pass its enemy's sentient without
// testing it.
bool SV_BotNodeSeesSentient(BotBrain* brain, Sentient* s) {
  PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  PathNode* theirs = s ? Sentient_GetNearestNode(s) : nullptr;
  return mine && theirs && Path_NodesVisible(mine, theirs);
}

bool SV_BotEnemyInSight(BotBrain* brain, const GameEntity* ent) { return Bot_EntitySeen(brain, ent); }

bool SV_BotNoticedEnemy(BotBrain* brain) { return Bot_TargetContactLongEnough(brain); }

// Goes by the last knowledge of any kind, not by sight alone. A time of 0 counts as not known, and
// the limit is exclusive: with 500 ms, knowledge 499 ms old passes and 500 ms old fails.
bool SV_BotEnemySensedWithin(BotBrain* brain, int32_t ms) {
  const GameEntity* enemy = Enemy(brain);
  const SentientInfo* known = enemy && enemy->sentient ? Brain_GetRecord(brain, enemy->sentient) : nullptr;
  return known && known->lastKnownTime > 0 && Now() - known->lastKnownTime < ms;
}

bool SV_BotAtCampGoal(const BotBrain* brain) { return Bot_SettledAtStayGoal(brain); }

void SV_BotDropEnemy(BotBrain* brain) {
  if (brain->sentient) Sentient_SetEnemy(brain->sentient, nullptr, true);
}

void SV_BotRadarAwareness(BotBrain* brain) {
  const int32_t now = Now();
  if (!brain->ent || now <= brain->nextRadarScan + BOT_RADAR_DELAY_MS) return;
  // Set before the tests below, so a bot that is jammed or lacks the perk still waits the whole
  // interval before it tries again.
  brain->nextRadarScan = now + G_RandomIntRange(BOT_RADAR_RESCHEDULE_MIN, BOT_RADAR_RESCHEDULE_MAX);
  const PlayerState* ps = brain->ps;
  // Stands ahead of the sensor step, so a jammed bot gains neither thermal nor radar knowledge
  // from this pass.
  if (!ps || BG_IsPlayerEmpJammed(ps)) return;
  SV_BotHeartbeatSensor(brain);
  // The player state keeps no radar words (blocked, expiry, active): the perk alone opens the
  // radar, which no jammer then closes.
  if (!(ps->perks[1] & BOT_PERK_RADAR_ALWAYS)) return;
  // Every friendly radar entity shows the enemies within 700 units of it.
  Bot_PerceiveNearFriendlyDanger(brain);
  // With this setting on, the bot itself is the centre of a 9999 unit sphere, in addition to what
  // the friendly radar entities gave.
  if (Dvar_GetBoolByHash(BOT_RADAR_SETTING_HASH)) {
    NoteAll(brain, brain->ent->currentOrigin, BOT_RADAR_SETTING_RADIUS, BOT_REASON_RADAR);
  }
}

void SV_BotScanHardware(BotBrain* brain) {
  const int32_t now = Now();
  if (!brain->ent || !brain->sentient || now <= brain->nextHardwareScan + BOT_HARDWARE_SCAN_MS) return;
  // The random part is added to the fixed 200 ms, so scans lie a little over 200 to 300 ms apart
  // and bots that started together drift out of step.
  brain->nextHardwareScan = now + G_RandomIntRange(0, BOT_HARDWARE_RESCHEDULE);
  const uint32_t mask = G_EnemyTeamMask(static_cast<int>(brain->sentient->team));
  for (Sentient* s = Sentient_FirstInTeamMask(mask); s; s = Sentient_NextInTeamMask(s, mask)) {
    GameEntity* e = s->ent;
    if (!e || !Bot_IsHardware(e) || !SV_BotDetectsExplosive(brain, e) || !SV_BotCanSeeEntity(brain->ent, e)) continue;
    // Sent on each scan that sees the equipment, whether or not its place gets remembered below.
    AI_SentientEvent(brain, s, BOT_REASON_SEEN);
    // Equipment that marks a place to keep off is remembered once per spot and 10 s.
    if (!(e->flags & BOT_ENT_FLAG_EQUIPMENT_MEMORY)) continue;
    if (SV_BotHasMemory(brain, BOT_MEMORY_AVOID_RADIUS_LOS, e->s.number, e->currentOrigin, now,
                        now - BOT_EQUIPMENT_MEMORY_MS)) {
      continue;
    }
    SV_BotAddMemory(brain, BOT_MEMORY_AVOID_RADIUS_LOS, 0, e->currentOrigin, brain->ent->currentOrigin, e->s.number);
    // Asked for only when a new memory was added; doing it on each scan would request a new path
    // several times a second.
    brain->repathFlags |= BOT_REPATH_REQUESTED;
  }
}

void SV_BotPruneEvents(BotBrain* brain) {
  if (!brain->ent) return;
  const int32_t now = Now();
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  constexpr uint8_t settled = BOT_MEMORY_INVESTIGATED;
  // The walk hands its records out to read; these are the brain's own to mark.
  while (BotMemory* m = const_cast<BotMemory*>(SV_BotMemoryNext(brain, now, now - BOT_PRUNE_EVENTS_MS, &it))) {
    // Only deaths with a real entity as killer go on. The bound also keeps the entity index below
    // within the array.
    if (m->kind != BOT_MEMORY_DEATH || m->entNum >= ENTITYNUM_WORLD) continue;
    const GameEntity* who = &G_GetEntities()[m->entNum];
    // A killer whose slot is free or whose health is gone settles the death at once, camper or
    // not; the next test then ends the work on this record.
    if (!who->inUse || who->health <= 0) m->flags |= BOT_MEMORY_KILLER_DIED | settled;
    if ((m->flags & settled) || !(m->flags & BOT_MEMORY_KILLER_CAMPER) || !who->inUse || !who->sentient) continue;
    const SentientInfo* info = Brain_GetRecord(brain, who->sentient);
    // The knowledge must be newer than the death and come from one of the two sight reasons. A
    // killer that was merely heard, or seen before the death, does not settle it.
    if (info && info->lastKnownTime > m->time &&
        (info->lastKnownReason == BOT_REASON_SEEN_CLOSE || info->lastKnownReason == BOT_REASON_SEEN)) {
      m->flags |= settled;
      continue;
    }
    // The eye position and forward are read through pointers into the brain, so they are brought
    // up to date before any direction is taken from them.
    SV_BotUpdateEyes(brain->ent);
    const float* eye = brain->eyePos;
    const float* f = brain->eyeForward;
    float d[3] = {m->pos[0] - eye[0], m->pos[1] - eye[1], m->pos[2] - eye[2]};
    float flat[3] = {d[0], d[1], 0.0f};
    float flatForward[3] = {f[0], f[1], 0.0f};
    Math_NormalizeVec3(d);
    Math_NormalizeVec3(flat);
    Math_NormalizeVec3(flatForward);
    const float cone = brain->viewConeCos;
    // Two tests: the level directions must lie within the view cone, and the full directions
    // within a cone looser by 0.1, which leaves room for a difference in height. For a cone of
    // 0.843 that is 32.5 degrees sideways and about 42 degrees overall.
    if (Vec3_Dot(flat, flatForward) <= cone || Vec3_Dot(d, f) <= cone - BOT_PRUNE_VIEW_SLACK) continue;
    // The record holds the node index plus one, with 0 for none: a stored 1 is node 0. The zero
    // test comes first, and the range test rejects an index beyond the nodes in use.
    const bool nodeGone = m->node == 0 || static_cast<uint32_t>(m->node - 1) >= Path_NodesInUse();
    PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
    // Without a usable node the view cone alone decides. With one, the bot's nearest node must
    // also see it, and a bot that has no node leaves the death unsettled.
    if (nodeGone || (mine && Path_NodesVisible(mine, Path_NodeFromIndex(m->node - 1)))) m->flags |= settled;
  }
}

void SV_BotUpdatePerception(BotBrain* brain, UserCmd*) {
  if (!brain->ent || !brain->sentient) return;
  const float f = SV_BotFieldOfView(brain);
  // The field of view is the full angle, so half of it is used: 65 degrees gives cos 32.5, about
  // 0.843. As the angle is clamped to 170 at most, the cosine stays above 0.
  const float cone = std::cos(f * 0.5f * (BOT_PI / 180.0f));
  brain->viewConeCos = brain->viewConeCosEngaged = cone;
  brain->peripheralConeCos = BOT_PERIPHERAL_SCALE * cone + BOT_PERIPHERAL_BIAS;
  AI_UpdateAwareness(brain);
  UpdateAwareness(brain);
  // Rolled while there is no enemy, so the value holds steady through a fight. A 0 means not
  // rolled yet; after that each step has a 5 percent chance of a new value.
  if (!Enemy(brain) && (brain->inaccuracy == 0.0f || G_RandomFloat() < BOT_INACCURACY_REROLL)) {
    brain->inaccuracy = G_RandomFloatRange(brain->settings.difficultyValues[BOT_DV_MIN_INACCURACY],
                                           brain->settings.difficultyValues[BOT_DV_MAX_INACCURACY]);
  }
  const int32_t now = Now();
  const GameEntity* from = EntityAt(brain->hideFromEnt);
  // From here on the bot turns its eyes from a missile it hides from. SV_BotUpdateEnemy puts an
  // enemy in the same hide fields, and the type test keeps such a hide from turning the view.
  if (now > brain->hideUntil || !from || !from->inUse || from->s.eType != ET_MISSILE) return;
  if (brain->escapeLookTime != 0 && now - brain->escapeLookTime < BOT_ESCAPE_LOOK_EVERY) return;
  // Stamped before the visibility and priority tests, so a refused attempt also waits 450 ms and
  // the node lookups are not repeated each step.
  brain->escapeLookTime = now;
  if (!SV_BotNodeSeesPoint(brain, from->currentOrigin)) return;
  if (brain->lookUntil > now && brain->lookPriority >= BOT_LOOK_STRONGER) return;
  SV_BotUpdateEyes(brain->ent);
  // Points from the missile to the eye with the height left out, so the bot looks level. An eye at
  // (100, 0, 60) and a missile at the origin give the look point (1100, 0, 60).
  float away[3] = {brain->eyePos[0] - from->currentOrigin[0], brain->eyePos[1] - from->currentOrigin[1], 0.0f};
  Math_NormalizeVec3(away);
  for (int i = 0; i < 3; i++) brain->lookPoint[i] = brain->eyePos[i] + BOT_ESCAPE_LOOK_DIST * away[i];
  brain->lookUntil = now + BOT_ESCAPE_LOOK_MS;
  brain->lookPriority = BOT_ESCAPE_LOOK_PRIORITY;
  brain->traversal &= ~BOT_TRAVERSE_WANTED;
}

void SV_BotUpdateEnemy(BotBrain* brain) {
  Sentient* own = brain->sentient;
  if (!own || !brain->ent) return;
  SV_BotPruneEvents(brain);
  GameEntity* enemy = Enemy(brain);
  // Asks whether the bot's team bit is in the mask of teams hostile to the enemy's team. An enemy
  // that fails is dropped before AI_UpdateEnemy, so the choice does not start from it.
  if (enemy && enemy->sentient && !(G_EnemyTeamMask(static_cast<int>(enemy->sentient->team)) & (1u << own->team))) {
    SV_BotDropEnemy(brain);
  }
  AI_UpdateEnemy(brain);
  // Read again because the update may have chosen another enemy or none.
  enemy = Enemy(brain);
  if (!enemy) return;
  if (brain->scriptForcedTarget != ENTITYNUM_NONE) {
    GameEntity* forced = EntityAt(brain->scriptForcedTarget);
    if (forced && forced->inUse && forced->health > 0 && forced->sentient) {
      // Repeated each step while the forced target lives, which keeps the brain's knowledge of it
      // fresh. Once it is dead, gone or without a sentient, the order is cancelled.
      AI_SentientEvent(brain, forced->sentient, BOT_REASON_ATTACK);
    } else {
      brain->scriptForcedTarget = ENTITYNUM_NONE;
    }
  }
  // Hiding is for an enemy that was noticed but is now out of sight, and not for a bot settled at
  // its camp goal.
  if (!SV_BotNoticedEnemy(brain) || SV_BotEnemyInSight(brain, enemy) || SV_BotAtCampGoal(brain)) return;
  const int32_t now = Now();
  const bool sensed = SV_BotEnemySensedWithin(brain, BOT_SENSED_MS);
  // True from the end of a hide until 2000 ms later. With hideUntil at 5000, a step at 4900 may
  // prolong the hide, steps from 5000 to 6999 may not start one, and 7000 may again.
  const bool hidRecently = brain->hideUntil != 0 && brain->hideUntil <= now && now - brain->hideUntil < BOT_HIDE_GAP_MS;
  if (!sensed || hidRecently || !SV_BotNodeSeesSentient(brain, enemy->sentient)) return;
  brain->hideFromEnt = enemy->s.number;
  brain->hideRadius = BOT_HIDE_RADIUS;
  brain->hideUntil = now + BOT_HIDE_MS;
  std::memset(brain->hideFromLastPos, 0, sizeof(brain->hideFromLastPos));
}

void SV_BotUpdateTargetDist(BotBrain* brain) {
  const GameEntity* enemy = Enemy(brain);
  // Keeps the last distance when there is no enemy. SV_BotUpdateShieldTime compares weapon ranges
  // with this value, so it needs a distance from the current enemy.
  if (enemy && brain->ent) brain->combat.engageDist = std::sqrt(Vec3_DistanceSquared(brain->ent->currentOrigin, enemy->currentOrigin));
}

void SV_BotUpdateShieldTime(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  if (!ps || !brain->ent || !SV_BotCarriesShield(ps)) return;
  GameEntity* enemy = Enemy(brain);
  bool stamp;
  if (enemy && SV_BotEnemyInSight(brain, enemy)) {
    const PlayerState* eps = StateOf(enemy);
    // Against another bot that carries a shield the old stamp is left to age; neither the facing
    // test nor the range test is made.
    if (BotBrain_ForEntity(enemy) && eps && SV_BotCarriesShield(eps)) return;
    bool anyGun = false;
    float longest = 0.0f;
    for (WeaponValue w : ps->weapons) {
      // A gun counts when it is no shield and has ammunition. If none is left, longest stays 0 and
      // anyGun false, and every case below that reads anyGun then asks for the shield.
      if (!w || BG_IsRiotShieldWeapon(w, false) || !Bot_WeaponHasAmmo(ps, w)) continue;
      anyGun = true;
      longest = std::max(longest, Bot_WeaponFarRange(ps, w));
    }
    const bool reloading = eps && eps->hands[0].weaponState >= BOT_WEAPON_RELOAD_FIRST &&
                           eps->hands[0].weaponState <= BOT_WEAPON_RELOAD_LAST;
    float forward[3], toEnemy[3];
    // An enemy without a player state has no view angles, so its body angles stand in for them.
    Math_AngleVectors(eps ? eps->viewAngles : enemy->currentAngles, forward, nullptr, nullptr);
    Vec3_Sub(enemy->currentOrigin, brain->ent->currentOrigin, toEnemy);
    Math_NormalizeVec3(toEnemy);
    const bool facing = Vec3_Dot(forward, toEnemy) < BOT_FACING_DOT;
    if (facing && !reloading) {
      // The enemy faces the bot and can fire. With no gun, or with health at 100 or less, the
      // shield is wanted whatever the ranges are.
      if (!anyGun || brain->ent->health <= BOT_HEALTH_TOUGH) {
        stamp = true;
      } else {
        const WeaponValue held = eps ? eps->weapon : 0;
        // Otherwise the shield is wanted only when the bot is outranged. At 1500 units, an enemy
        // reach of 2000 against the bot's 1000 stamps; at 900 units the bot can shoot back and
        // nothing is stamped.
        stamp = held && Bot_WeaponFarRange(eps, held) >= brain->combat.engageDist && brain->combat.engageDist > longest;
      }
    } else {
      // The enemy looks away or reloads, which is a chance to shoot, so the shield is wanted only
      // if there is no gun to use.
      stamp = !anyGun;
    }
  } else {
    stamp = (brain->botFlags & BOT_FLAG_PREFER_SHIELD_OUT) != 0;
  }
  if (stamp) brain->shieldWantedTime = Now();
}

void SV_BotUpdateLockCandidates(BotBrain* brain) {
  int kept = -1;
  for (int i = 0; i < brain->lockOnCount; i++) {
    if (brain->lockOn[i].entNum == brain->lockTarget) kept = i;
  }
  if (kept >= 0) {
    // The entry of the held target survives the rebuild in slot 0. The walk below skips that
    // entity, so it is not listed twice.
    brain->lockOn[0] = brain->lockOn[kept];
    brain->lockOnCount = 1;
  } else {
    brain->lockOnCount = 0;
  }
  if (!brain->ent || !brain->sentient) return;
  SV_BotUpdateEyes(brain->ent);
  for (Sentient* s = Sentient_FirstInTeamMask(BOT_TEAM_MASK_PLAYING); s;
       s = Sentient_NextInTeamMask(s, BOT_TEAM_MASK_PLAYING)) {
    GameEntity* e = s->ent;
    if (!e || !e->inUse || e->s.eType == ET_INVISIBLE || (s->team != 1 && s->team != 2)) continue;
    if (!Bot_IsLiveCombatant(e) && !e->agent) continue;
    if (e->client && e->client->sessionstate != 0) continue;
    if (Friendly(brain, s) || e->s.number == brain->lockTarget || !SV_BotEnemyInSight(brain, e)) continue;
    BotLockCandidate c{};
    c.entNum = static_cast<uint16_t>(e->s.number);
    Sentient_GetHeadPosition(s, c.aimPos);
    float d[3];
    Vec3_Sub(c.aimPos, brain->eyePos, d);
    Math_NormalizeVec3(d);
    if (Vec3_Dot(brain->eyeForward, d) < brain->viewConeCos) continue;
    if (brain->lockOnCount >= BOT_LOCK_CANDIDATES) break;
    c.distSq = Vec3_DistanceSquared(c.aimPos, brain->eyePos);
    int at = brain->lockOnCount;
    // Insertion from the back keeps the list in rising distance. With 100 and 400 listed, a new
    // 225 moves 400 up and takes slot 1; an equal distance goes after the earlier entry. The held
    // target can be moved out of slot 0 this way.
    while (at > 0 && brain->lockOn[at - 1].distSq > c.distSq) {
      brain->lockOn[at] = brain->lockOn[at - 1];
      at--;
    }
    brain->lockOn[at] = c;
    brain->lockOnCount++;
  }
}

void SV_BotLockOn(BotBrain* brain, UserCmd*) {
  const PlayerState* ps = brain->ps;
  // Only lock-on weapons hold a lock; the nearest candidate in the list is the one taken.
  if (!ps || !Bot_WeaponNeedsLock(ps, ps->weapon) || brain->lockOnCount == 0) {
    // With the target cleared, the next SV_BotUpdateLockCandidates finds no entry to keep and
    // starts from an empty list.
    brain->lockTarget = ENTITYNUM_NONE;
    brain->lockState = 0;
    brain->lockTargetDist = 0.0f;
    return;
  }
  int pick = 0;
  for (int i = 0; i < brain->lockOnCount; i++) {
    // A target still listed is kept even if another is nearer, so the lock does not jump between
    // enemies; slot 0, the nearest, serves when there is none to keep.
    if (brain->lockOn[i].entNum == brain->lockTarget) pick = i;
  }
  const BotLockCandidate& c = brain->lockOn[pick];
  brain->lockTarget = c.entNum;
  brain->lockTargetDist = std::sqrt(c.distSq);
  brain->lockState = Bot_WeaponLocked(ps) ? BOT_LOCK_LOCKED : 1;
  // Until the weapon reports its lock the state is 1 and the angles keep their old values. Pitch
  // and yaw are stored, roll is not.
  if (brain->lockState == BOT_LOCK_LOCKED) {
    float d[3], angles[3];
    Vec3_Sub(c.aimPos, brain->eyePos, d);
    Math_VectorToAngles(d, angles);
    brain->lockAngles[0] = angles[0];
    brain->lockAngles[1] = angles[1];
  }
}

void SV_BotClearEventListeners(GameEntity* ent) {
  if (!ent) return;
  const uint32_t n = static_cast<uint32_t>(ent->s.number);
  const uint32_t named[] = {scr_const.bulletwhizby,  scr_const.projectile_impact, scr_const.gunshot,
                            scr_const.gunshot_teammate, scr_const.silenced_shot, scr_const.explode,
                            scr_const.enemy,         scr_const.death,             scr_const.grenade_danger};
  for (uint32_t name : named) AI_RemoveEventListener(n, name);
  // These rows have no name to remove them by, so they go by row number; without this pass they
  // would stay registered for the entity.
  for (int row : BOT_UNNAMED_LISTENER_ROWS) AI_RemoveEventListenerRow(n, row);
}

// Looks through every carried weapon, so a shield that is not in hand counts too.
bool SV_BotCarriesShield(const PlayerState* ps) {
  for (WeaponValue w : ps->weapons) {
    if (w && BG_IsRiotShieldWeapon(w, false)) return true;
  }
  return false;
}

bool SV_BotIsHostile(const BotBrain* brain, const GameEntity* ent) {
  return ent && ent->sentient && brain->sentient && !Sentient_IsFriendly(brain->sentient, ent->sentient);
}

bool SV_BotHardwareRoll(BotBrain* brain, const GameEntity* ent) {
  BotSentientInfo* r = ent ? SV_BotSentientInfo(brain, ent->sentient) : nullptr;
  if (!r) return false;
  // A success is stored as a flag and answers all later calls without another draw.
  if (r->hardwareFlags & BOT_HARDWARE_ROLLED) return true;
  const int32_t now = Now();
  if (r->hardwareRollTime != 0 && now - r->hardwareRollTime < BOT_HARDWARE_ROLL_MS) return false;
  r->hardwareRollTime = now;
  // One draw per 1000 ms at most, so the chance builds up with time: at 0.3, three draws notice
  // the object in about 66 percent of cases.
  if (brain->settings.difficultyValues[BOT_DV_SEE_HARDWARE_CHANCE] > G_RandomFloat()) r->hardwareFlags |= BOT_HARDWARE_ROLLED;
  return (r->hardwareFlags & BOT_HARDWARE_ROLLED) != 0;
}

bool SV_BotCanTarget(BotBrain* brain, GameEntity* ent) {
  if (!ent || ent->s.eType == ET_INVISIBLE || ent->health < 1) return false;
  const PlayerState* eps = StateOf(ent);
  if (eps && (static_cast<uint32_t>(eps->eFlags) & BOT_PLAYER_FLAG_UNTARGETABLE)) return false;
  if (Bot_Blinded(brain)) return false;
  const bool aerial = ent->sentient && Sentient_IsAerial(ent->sentient);
  const bool hardware = Bot_IsHardware(ent);
  // Small hardware that also counts as aerial is kept out here, so it goes through the hardware
  // tests below, unless its entity type is vehicle.
  const bool vehicleLike = ent->s.eType == ET_VEHICLE || (aerial && !hardware);
  if (aerial && SV_BotVehicleUntargeted(ent)) return false;
  if (vehicleLike && !SV_BotTargetFlagged(ent)) return true;
  if (brain->sentient && SV_BotSpotsHighlighted(brain->sentient, ent)) return true;
  if (hardware && SV_BotDetectsExplosive(brain, ent)) return true;
  if (hardware) {
    const float* h = ent->box.half;
    const bool large = h[0] > BOT_HARDWARE_ALWAYS_SEEN || h[1] > BOT_HARDWARE_ALWAYS_SEEN || h[2] > BOT_HARDWARE_ALWAYS_SEEN;
    // One half extent above 12 is enough to count as large: (6, 6, 14) is, (12, 12, 12) is not.
    // Large hardware skips the roll and leaves its record untouched; a failed roll falls through
    // to the type test below.
    if (large || SV_BotHardwareRoll(brain, ent)) return SV_BotIsHostile(brain, ent);
  }
  // Players and agents are told apart by their records: a client or agent counts whatever the
  // type its entity state carries.
  const bool combatant = ent->client || ent->agent || ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT;
  if (combatant || ent->s.eType == ET_TURRET || vehicleLike) return SV_BotIsHostile(brain, ent);
  return false;
}

bool SV_BotEventKindAllowed(const BotBrain* brain, int kind) {
  return kind != 3 || brain->settings.difficultyValues[BOT_DV_STRATEGY_LEVEL] > 0.0f;
}

bool SV_BotTraceBlockedCloser(BotBrain* brain, const TraceResult* trace, const float* point, bool* outHostile) {
  *outHostile = false;
  if (!trace || trace->fraction >= 1.0f || trace->hitType != TRACE_HIT_ENTITY || trace->hitId == ENTITYNUM_NONE ||
      !brain->ent) {
    return false;
  }
  const GameEntity* hit = EntityAt(trace->hitId);
  if (!hit) return false;
  // Compares entity origins, not the place the trace struck. With the bot 200 units from the
  // point, an entity at 120 blocks, while one at 200 or 250 does not.
  if (Vec3_DistanceSquared(hit->currentOrigin, point) >= Vec3_DistanceSquared(brain->ent->currentOrigin, point)) {
    return false;
  }
  // An entity without a sentient still blocks, but leaves *outHostile false.
  if (hit->sentient) *outHostile = !Friendly(brain, hit->sentient);
  return true;
}
