/*
 * Keeps a fixed pool of sentient records and answers what other AIs ask of one: where it is, how
 * it moves, whom it fights and which path node is nearest. Sentient_InitLevel must run first,
 * since it empties the pool and hands it to the level. Sentient_Alloc then reserves a slot,
 * Sentient_Setup ties it to its entity, and Sentient_Free cuts the ties before the slot is
 * reusable. Sentient_SetEnemy keeps the target's attackerCount in step with the enemy handle. The
 * position and velocity queries read sentient->ent unchecked, so they need a record that has been
 * set up.
 */
#include "ai/ai_sentient.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_events.h"
#include "ai/ai_threatbias.h"
#include "ai/bot_behaviour.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "core/math/math_angles.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "vehicles/veh_record.h"

namespace {

// Milliseconds between taking a new enemy and the moment the team may be told of it.
constexpr int32_t SENTIENT_NEW_ENEMY_DELAY = 1000;
constexpr int32_t SENTIENT_NODE_REFRESH_MS = 1000;
constexpr int32_t SENTIENT_NODE_STAGGER_MS = 50;
constexpr uint32_t SENTIENT_WIDEN_CAPACITY = 256;
constexpr float SENTIENT_SAFE_ZONE_DANGER = 0.25f;
constexpr int16_t SENTIENT_LINKED = 0x2;

Sentient s_sentients[AI_MAX_SENTIENTS];

int32_t LevelTime() { return G_GetLevel()->time; }

// A record without an entity counts as scripted too, so a slot just handed out weighs on the
// script limit until Sentient_Setup gives it an entity.
bool IsScriptSentient(const Sentient& s) { return !s.brain && (!s.ent || !s.ent->client); }

// A handle the record still holds would later be cleared through the reused record.
void ReleaseOwnHandles(Sentient* s) {
  EntHandle_SetEnt(&s->lastattacker, nullptr);
  EntHandle_SetEnt(&s->syncedmeleetarget, nullptr);
}

// The first sentient in use from the slot on whose team the mask selects.
Sentient* InTeamMaskFrom(int slot, uint32_t mask) {
  for (int i = slot; i < AI_MAX_SENTIENTS; i++) {
    Sentient& s = s_sentients[i];
    // The team test comes before the shift because shifting a 32-bit mask by 32 or more is
    // undefined. A mask of 0x6 selects teams 1 and 2.
    if (s.inUse && s.team < 32 && (mask >> s.team) & 1) return &s;
  }
  return nullptr;
}

}  // namespace

Sentient* Sentient_GetPool() { return s_sentients; }

int Sentient_GetIndex(const Sentient* sentient) { return static_cast<int>(sentient - s_sentients); }

void Sentient_InitLevel() {
  // The handle pool is rebuilt with the level, so no handle of the old records is registered.
  std::memset(s_sentients, 0, sizeof(s_sentients));
  G_GetLevel()->sentients = s_sentients;
  ThreatBias_Reset();
}

// Script kinds are held to SENTIENT_SCRIPT_LIMIT, and at the limit the expendable sentient in the
// lowest slot is freed to make room. Other kinds skip that check and fail only when no slot is
// free. The caller still has to run Sentient_Setup on the result.
Sentient* Sentient_Alloc(int kind) {
  if (kind == SENTIENT_KIND_SCRIPT || kind == SENTIENT_KIND_EXPENDABLE) {
    int scripted = 0;
    for (const Sentient& s : s_sentients) scripted += s.inUse && IsScriptSentient(s);
    if (scripted >= SENTIENT_SCRIPT_LIMIT) {
      Sentient* victim = nullptr;
      for (Sentient& s : s_sentients) {
        if (s.inUse && (s.flags & SENTIENT_FLAG_EXPENDABLE)) {
          victim = &s;
          break;
        }
      }
      if (!victim) return nullptr;
      Sentient_Free(victim);
    }
  }
  for (Sentient& s : s_sentients) {
    if (s.inUse) continue;
    // Clears what the previous user of the slot left behind, such as a cached nearest node or a
    // pending enemy event.
    s = Sentient{};
    s.inUse = 1;
    s.flags = kind == SENTIENT_KIND_EXPENDABLE ? SENTIENT_FLAG_EXPENDABLE : 0;
    return &s;
  }
  return nullptr;
}

// Links record and entity in both directions, then sets the defaults. If a brain is to receive the
// team here, it must already be attached to the record.
void Sentient_Setup(Sentient* sentient, GameEntity* ent, uint32_t team) {
  sentient->ent = ent;
  ent->sentient = sentient;
  Sentient_SetTeam(sentient, team);
  sentient->maxvisibledist = 20000.0f;
  sentient->threatbias = 0;
  sentient->prevnode = nullptr;
  sentient->useorcaavoidance = 0;
  sentient->reciprocality = 0.0f;
  sentient->attackeraccuracy = 1.0f;
  sentient->avoidanceboundshalfsize[0] = 360.0f;
  sentient->avoidanceboundshalfsize[1] = 360.0f;
  sentient->avoidanceboundshalfsize[2] = 120.0f;
  std::memcpy(sentient->startOrigin, ent->currentOrigin, sizeof(sentient->startOrigin));
}

// The brain holds its own copy of the team, so a direct write to sentient->team would leave the
// two different.
void Sentient_SetTeam(Sentient* sentient, uint32_t team) {
  sentient->team = team;
  if (sentient->brain) sentient->brain->team = team;
}

void Sentient_Free(Sentient* sentient) {
  if (!sentient || !sentient->inUse) return;
  GameEntity* ent = sentient->ent;
  if (ent) G_ClearReferencesToEntity(ent);
  // Runs while ent->sentient still points here, because its scan finds the brains fighting this
  // sentient by comparing enemy->sentient with the record. Clearing that pointer first would make
  // the comparison fail.
  Sentient_ClearReferences(sentient);
  if (ent) ent->sentient = nullptr;
  SentientHandle_FreeSentient(sentient);
  ReleaseOwnHandles(sentient);
  // Cleared last, so the slot is not offered to Sentient_Alloc while handles are still being
  // released.
  sentient->inUse = 0;
}

void Sentient_ClearReferences(Sentient* sentient) {
  if (GameEntity* cur = EntHandle_GetEnt(&sentient->enemy)) {
    // Gives back the count that Sentient_SetEnemy added to the target when it became the enemy.
    if (cur->sentient) cur->sentient->attackerCount--;
    sentient->newEnemyEventTime = 0;
    EntHandle_SetEnt(&sentient->enemy, nullptr);
  }
  // No path node can be claimed: there is no path network yet.
  sentient->node = nullptr;
  sentient->team = 0;
  // Tracked entities are stored by number, not by handle, so they have to be matched and cleared
  // by hand below.
  const uint32_t number = sentient->ent ? sentient->ent->s.number : ENTITYNUM_NONE;
  for (Sentient& o : s_sentients) {
    if (!o.inUse || &o == sentient) continue;
    if (o.brain) {
      Brain_ForgetSentient(o.brain, sentient);
      const GameEntity* enemy = EntHandle_GetEnt(&o.enemy);
      if (enemy && enemy->sentient == sentient) o.brain->enemyTargetState = 0;
    }
    for (uint32_t& tracked : o.trackedEntityNumbers) {
      if (sentient->ent && tracked == number) tracked = 0;
    }
  }
}

Sentient* Sentient_FirstInTeamMask(uint32_t mask) { return InTeamMaskFrom(0, mask); }

Sentient* Sentient_NextInTeamMask(const Sentient* sentient, uint32_t mask) {
  return InTeamMaskFrom(Sentient_GetIndex(sentient) + 1, mask);
}

// Switches the enemy and moves the attacker count from the old target to the new one. The "new
// enemy" broadcast is delayed: an enemy taken at time 5000 is due at 6000, and the first notifying
// call from then on sends it, even if that call passes the same enemy. Repeated calls with an
// unchanged enemy are therefore what delivers the event.
void Sentient_SetEnemy(Sentient* sentient, GameEntity* enemy, bool notify) {
  const int32_t now = LevelTime();
  if (GameEntity* cur = EntHandle_GetEnt(&sentient->enemy)) {
    if (notify && sentient->newEnemyEventTime && now >= static_cast<int32_t>(sentient->newEnemyEventTime)) {
      AI_BroadcastEventFromSentient(sentient, AI_EVENT_NEW_ENEMY);
      sentient->newEnemyEventTime = 0;
    }
    // Must return before the counts change, or setting the same enemy again would restart the
    // delay and disturb attackerCount.
    if (cur == enemy) return;
    if (cur->sentient) {
      // Switching away before the team was told tells it now.
      if (notify && sentient->newEnemyEventTime) {
        AI_BroadcastEventFromSentient(sentient, AI_EVENT_NEW_ENEMY);
        sentient->newEnemyEventTime = 0;
      }
      cur->sentient->attackerCount--;
    }
  } else if (!enemy) {
    return;
  }
  // Only a target that is itself a sentient is counted and announced. A null or plain entity
  // cancels the pending event instead.
  if (enemy && enemy->sentient) {
    enemy->sentient->attackerCount++;
    sentient->newEnemyEventTime = static_cast<uint32_t>(now + SENTIENT_NEW_ENEMY_DELAY);
  } else {
    sentient->newEnemyEventTime = 0;
  }
  EntHandle_SetEnt(&sentient->enemy, enemy);
  if (notify && Scr_IsSystemActive() && sentient->ent) Scr_NotifyEntity(sentient->ent, scr_const.enemy, 0);
}

void Sentient_GetOrigin(const Sentient* sentient, float* out) {
  std::memcpy(out, sentient->ent->currentOrigin, 3 * sizeof(float));
}

void Sentient_GetEyePosition(const Sentient* sentient, float* out) {
  const GameEntity* ent = sentient->ent;
  // Bots and agents see from the eye their brain keeps; no agent is animated yet.
  if (SV_IsBotOrAgent(ent) && sentient->brain) {
    std::memcpy(out, sentient->brain->eyePos, 3 * sizeof(float));
  } else if (ent->client) {
    G_GetPlayerEyePosition(&ent->client->ps, out);
  } else if (ent->agent) {
    G_GetPlayerEyePosition(&ent->agent->ps, out);
  } else {
    G_GetEntityBoxCentre(ent, out);
  }
}

// Reads player states only, so a script entity or vehicle reports zero here even while it moves.
// Sentient_GetMoveVelocity covers those.
void Sentient_GetVelocity(const Sentient* sentient, float* out) {
  const GameEntity* ent = sentient->ent;
  const PlayerState* ps = ent->agent ? &ent->agent->ps : ent->client ? &ent->client->ps : nullptr;
  for (int i = 0; i < 3; i++) out[i] = ps ? ps->velocity[i] : 0.0f;
}

void Sentient_GetMoveVelocity(const Sentient* sentient, float* out) {
  const GameEntity* ent = sentient->ent;
  if (ent->client || ent->agent) {
    Sentient_GetVelocity(sentient, out);
  } else if (ent->vehicle) {
    std::memcpy(out, ent->vehicle->vel, 3 * sizeof(float));
  } else {
    BG_EvaluateTrajectoryVelocityOrZero(&ent->s.pos, LevelTime(), out);
  }
}

// Uses yaw alone, so the result is a level unit vector whatever the pitch: yaw 0 gives (1, 0, 0)
// and yaw 90 gives about (0, 1, 0).
void Sentient_GetForward(const Sentient* sentient, float* out) {
  const float yaw = sentient->ent->currentAngles[1] * MATH_DEG2RAD;
  out[0] = std::cos(yaw);
  out[1] = std::sin(yaw);
  out[2] = 0.0f;
}

void Sentient_GetBounds(const Sentient* sentient, float* mins, float* maxs) {
  const GameEntity* ent = sentient->ent;
  for (int i = 0; i < 3; i++) mins[i] = maxs[i] = 0.0f;
  if (ent->s.eType == ET_VEHICLE) {
    for (int i = 0; i < 3; i++) {
      // Turns centre and half size into corners: a centre height of 40 with a half height of 30
      // spans 10 to 70.
      mins[i] = ent->box.centre[i] - ent->box.half[i];
      maxs[i] = ent->box.centre[i] + ent->box.half[i];
    }
  } else if (ent->client) {
    mins[2] = 35.0f;
    maxs[0] = maxs[1] = 15.0f;
    maxs[2] = 35.0f;
  }
}

void Sentient_GetLastKnownPosition(const GameEntity* observer, const GameEntity* target, int maxAgeMs, float* out) {
  std::memcpy(out, target->currentOrigin, 3 * sizeof(float));
  const Sentient* own = observer->sentient;
  if (!target->sentient || !own || !own->brain) return;
  const SentientInfo* info = Brain_GetRecord(own->brain, target->sentient);
  // The age test is strict. With maxAgeMs 500 and knowledge from time 1000, the current origin is
  // still given at 1500 and the remembered one from 1501. A lastKnownTime of 0 holds no position
  // to fall back on.
  if (!info->visible && info->lastKnownTime > 0 && LevelTime() - info->lastKnownTime > maxAgeMs) {
    std::memcpy(out, info->lastKnownPos, 3 * sizeof(float));
  }
}

bool Sentient_IsAerial(const Sentient* sentient) {
  const GameEntity* ent = sentient->ent;
  if (ent->s.eType == ET_HELICOPTER || ent->s.eType == ET_SCRIPTMOVER) return true;
  return ent->tagLink && ent->tagLink->parent && ent->tagLink->parent->s.eType == ET_HELICOPTER;
}

namespace {

// The entity the player state is linked to, or null.
const GameEntity* LinkedEntity(const Sentient* sentient) {
  const PlayerState* ps = G_GetClientOrAgentState(sentient->ent);
  // The linked entity number is read only while the link flag is set.
  if (!ps || !(ps->linkFlags & SENTIENT_LINKED)) return nullptr;
  const int linked = BG_GetPlayerLinkedEntity(ps);
  // Checked before the number is used as an index into the entity array.
  if (linked < 0 || linked >= ENTITYNUM_NONE) return nullptr;
  const GameEntity* ent = &G_GetEntities()[linked];
  return ent->inUse ? ent : nullptr;
}

// On a moving platform: the nearest node of a safe zone open to the sky, in ever wider circles
// while a circle lists no node at all.
PathNode* WidenedNode(const float* origin) {
  // Static, so a call overwrites the hits of the previous one; nothing may keep a pointer into it.
  static NodeHit hits[SENTIENT_WIDEN_CAPACITY];
  for (float r = 1000.0f; r <= 7000.0f; r += 1000.0f) {
    // Both limits grow together: 1000 goes with 5000 in the first circle, 7000 with 17000 in the
    // last.
    const uint32_t count = Path_NodesInRadius(origin, nullptr, r, 2.0f * r + 3000.0f, hits, SENTIENT_WIDEN_CAPACITY,
                                              static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
    if (!count) continue;
    Path_SortNodeHits(hits, count);
    for (uint32_t i = 0; i < count; i++) {
      PathNode* node = hits[i].node;
      const uint8_t zone = Path_GetNodeZone(node);
      // The zone is compared with PATH_ZONE_NONE first, so the danger lookup is not asked about a
      // node that has no zone.
      if (Path_NodeSkyBit(node) && zone < PATH_ZONE_NONE && SV_BotGetZoneDanger(zone) < SENTIENT_SAFE_ZONE_DANGER) {
        return node;
      }
    }
    // A circle that lists nodes but no suitable one ends the search; only an empty circle leads to
    // a wider one.
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void Sentient_GetHeadPosition(const Sentient* sentient, float* out) {
  if (!LinkedEntity(sentient)) {
    Sentient_GetEyePosition(sentient, out);
    return;
  }
  // Cannot be null here, as LinkedEntity returns an entity only when it found a player state.
  const PlayerState* ps = G_GetClientOrAgentState(sentient->ent);
  std::memcpy(out, sentient->ent->currentOrigin, 3 * sizeof(float));
  out[2] += ps->viewHeightCurrent;
}

bool Sentient_GetLinkTagPosition(const Sentient* sentient, float* out) {
  const GameEntity* linked = LinkedEntity(sentient);
  if (!linked) return false;
  // LinkedEntity returns a const pointer, so the entity is fetched again through its number for
  // the tag lookup, which is given a mutable one.
  GameEntity* parent = &G_GetEntities()[linked->s.number];
  const TagLink* link = sentient->ent->tagLink;
  if (link && link->tag && G_GetEntityTagOrigin(parent, link->tag, out)) return true;
  const uint32_t tagOrigin = SL_FindString("tag_origin");
  if (tagOrigin && G_GetEntityTagOrigin(parent, tagOrigin, out)) return true;
  std::memcpy(out, linked->currentOrigin, 3 * sizeof(float));
  return true;
}

bool Sentient_IsLinked(const Sentient* sentient) { return LinkedEntity(sentient) != nullptr; }

void Sentient_InvalidateNearestNode(Sentient* sentient) { sentient->nearestNodeValid = 0; }

// Searches once and then answers from the cache until Sentient_InvalidateNearestNode is called.
// The result can be null if no search has found a node yet.
PathNode* Sentient_GetNearestNode(Sentient* sentient) {
  if (sentient->nearestNodeValid) return sentient->nearestNode;
  static NodeHit hits[PATH_NEAREST_CANDIDATES];
  const GameEntity* ent = sentient->ent;
  const NodeQuery query = {ent->currentOrigin, ent->clipmask ? ent->clipmask : SENTIENT_DEFAULT_CLIP_MASK,
                           PATH_TYPES_ALL_BUT_ERROR, PATH_NEAREST_RADIUS, nullptr, nullptr, 0,
                           static_cast<uint16_t>(ent->s.number), 1, 1, 1};
  uint32_t count = 0;
  bool poor = false;
  PathNode* node = Path_FindReachableNodeEx(&query, hits, PATH_NEAREST_CANDIDATES, &count, &poor);
  if (node && !poor) {
    sentient->nearestNode = node;
    sentient->nearestNodeIsFallback = 0;
  } else if (node && (!sentient->onlygoodnearestnodes || !sentient->nearestNode)) {
    // A node only the second pass offered: taken unless a good cached one is to be kept.
    sentient->nearestNode = node;
  } else if (!Sentient_IsAerial(sentient)) {
    // The earlier node, if there is one, stays in place and is marked as a fallback. A poor find
    // also lands here when onlygoodnearestnodes is set and a node is already cached.
    sentient->nearestNodeIsFallback = 1;
  } else {
    sentient->nearestNodeIsFallback = 1;
    if (PathNode* widened = WidenedNode(ent->currentOrigin)) {
      sentient->nearestNode = widened;
      sentient->nearestNodeIsFallback = 0;
    }
  }
  // Set after a failed search as well, so the costly query is not repeated on the next call.
  sentient->nearestNodeValid = 1;
  return sentient->nearestNode;
}

bool Sentient_ShouldRefreshNode(Sentient* sentient, bool force) {
  if (force) sentient->forceNodeRefresh = 1;
  const int32_t number = sentient->ent ? sentient->ent->s.number : 0;
  // Spreads the work over the second by entity number. Entity 3 adds 150, so it passes at times
  // such as 850 and 1850, and numbers 20 apart share a moment. A forced request waits in
  // forceNodeRefresh until that moment comes.
  if ((number * SENTIENT_NODE_STAGGER_MS + LevelTime()) % SENTIENT_NODE_REFRESH_MS != 0) return false;
  if (sentient->forceNodeRefresh) {
    sentient->forceNodeRefresh = 0;
    return true;
  }
  // Without a forced request, a refresh is due only if there is no node or the cached one has no
  // links to leave by.
  return !sentient->nearestNode || sentient->nearestNode->linkCount == 0;
}
