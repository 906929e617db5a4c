/*
 * Picks, once each planning turn, where a bot's route should lead, and asks Bot_PathTo for that
 * route. SV_BotChooseGoal tries the script goal, hiding, hunting and a spot against aircraft in
 * that order; the first step to return true owns the turn, even if it merely keeps the present
 * route. When none does, a noticed enemy may get a route toward it. The steps share the brain's
 * failure stamps, which hold off new requests for about half a second, and its search record,
 * where a count of zero means no search. The node lists are static scratch memory, so these calls
 * must not nest or run on two threads.
 */
#include "ai/bot/bot_goal_choice.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_aim.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_node_query.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_weapons.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "core/math/math_vector.h"
#include "ai/bot/bot_combat_needs.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

// Bot_PathTo stamps a failure in lastFailTime; one at 10000 holds off the goal, hide and engage
// steps until 10501.
constexpr int32_t BOT_BAD_PATH_WAIT_MS = 501;
constexpr int32_t BOT_AERIAL_BAD_PATH_WAIT_MS = 500;
constexpr float BOT_HIGH_AERIAL = 300.0f;
constexpr float BOT_ENGAGE_END_DIST = 300.0f;
constexpr int32_t BOT_LOOK_LAST_KNOWN_MS = 1500;
constexpr float BOT_SEARCH_SLOW = 0.1f;
constexpr uint32_t SCRIPT_NO_ENEMY_SEARCH = 0x400;

int32_t Now() { return G_GetLevel()->time; }

// A zero stamp means the event has not happened, so the wait counts as over.
bool Since(int32_t now, int32_t stamp, int32_t ms) { return !stamp || now - stamp >= ms; }

const float* Origin(const BotBrain* brain) { return brain->ps ? brain->ps->origin : brain->ent->currentOrigin; }

void Notify(BotBrain* brain, uint32_t name) {
  if (brain->ent && Scr_IsSystemActive()) Scr_NotifyEntity(brain->ent, name, 0);
}

bool OnGround(const BotBrain* brain) { return brain->ps && brain->ps->groundEntityNum != BG_ENTITY_NONE; }

GameEntity* Enemy(const BotBrain* brain) {
  return brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr;
}

PathNode* NodeAt(int32_t index) { return index >= 0 ? Path_NodeFromIndex(index) : nullptr; }

// Helicopters, what rides one, and script movers.
bool Aerial(const GameEntity* ent) {
  if (!ent) return false;
  const GameEntity* parent = ent->tagLink ? ent->tagLink->parent : nullptr;
  return ent->s.eType == ET_HELICOPTER || ent->s.eType == ET_SCRIPTMOVER ||
         (parent && parent->s.eType == ET_HELICOPTER);
}

// An aircraft with no sentient or no nearest node counts as high. Otherwise it must be more than
// 300 units above its nearest node, so one hovering 250 above the ground nodes is treated as low.
bool HighAerial(GameEntity* ent) {
  if (!Aerial(ent)) return false;
  const PathNode* node = ent->sentient ? Sentient_GetNearestNode(ent->sentient) : nullptr;
  return !node || ent->currentOrigin[2] - node->origin[2] > BOT_HIGH_AERIAL;
}

// The last known position and node of the enemy (its origin and nearest node without news).
void LastKnown(BotBrain* brain, GameEntity* enemy, float* pos, PathNode** node) {
  // A zero lastKnownTime means the record holds no sighting, and the real origin is used instead.
  // The node is filled from the enemy's nearest node in both cases when it is missing, but it can
  // still come back null, so callers test it.
  const SentientInfo* info = enemy->sentient ? Brain_GetRecord(brain, enemy->sentient) : nullptr;
  if (info && info->lastKnownTime) {
    std::memcpy(pos, info->lastKnownPos, 3 * sizeof(float));
    *node = info->lastKnownNode;
  } else {
    std::memcpy(pos, enemy->currentOrigin, 3 * sizeof(float));
    *node = nullptr;
  }
  if (!*node && enemy->sentient) *node = Sentient_GetNearestNode(enemy->sentient);
}

// The radius of 0 makes SV_BotWithinRouteEnd use the move radius stored with the request.
bool RouteNotFinished(const BotBrain* brain) { return Path_Exists(&brain->path) && !SV_BotWithinRouteEnd(brain, 0.0f); }

PathNode* RouteEndNode(const BotBrain* brain) { return Path_Exists(&brain->path) ? brain->requestNode : nullptr; }

bool RouteEndsNear(const BotBrain* brain, const float* point, float dist) {
  if (!Path_Exists(&brain->path)) return false;
  return Vec3_DistanceSquared(brain->requestPos, point) <= dist * dist;
}

// The node wins over the position, so pos may be null only when a node is given. Bot_PathTo drops
// the present route before it searches: a false return means that the old route is gone too. On
// success a random time is drawn that SV_BotChooseGoal adds to the time it keeps the route.
bool SetRoute(BotBrain* brain, PathNode* node, const float* pos, float radius) {
  float at[3];
  if (node) {
    Path_GetNodeOrigin(node, at);
  } else {
    std::memcpy(at, pos, sizeof(at));
  }
  if (!Bot_PathTo(brain, at, &brain->path, radius)) return false;
  brain->engageChoiceTime = G_RandomIntRange(BOT_ROUTE_KEEP_RANDOM_MIN, BOT_ROUTE_KEEP_RANDOM_MAX);
  return true;
}

// The usable nodes within the radius of the point, nearest first.
uint32_t NodesNear(const float* point, float radius, NodeHit* hits) {
  const uint32_t found = Path_NodesInRadius(point, nullptr, radius, PATH_NO_HEIGHT_LIMIT, hits, BOT_GOAL_NODE_LIST,
                                            static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  // Kept hits are packed to the front of the same array. The write index never passes the read
  // index, so no unread hit is lost, and sorting afterwards touches only the kept ones.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < found; i++) {
    const PathNode* n = hits[i].node;
    if (n->type != NODE_PATHNODE || n->linkCount == 0 || (SV_BotNodeMarks(n) & (BOT_NODE_BLOCKED | BOT_NODE_ORPHAN))) {
      continue;
    }
    hits[kept++] = hits[i];
  }
  Path_SortNodeHits(hits, kept);
  return kept;
}

// The best of the listed nodes for the purpose, null when the query rejects them all.
PathNode* QueryBest(BotBrain* brain, const NodeHit* hits, uint32_t count, int32_t purpose, int32_t arg1,
                    int32_t arg2, uint32_t flags) {
  // Static because the table is large; each call overwrites it, so the result is handed back as a
  // node and not as a pointer into the table.
  static BotScoredNode s_table[BOT_GOAL_NODE_LIST];
  BotNodeQuery query;
  SV_BotNodeQueryInit(brain, &query, purpose);
  query.arg1 = arg1;
  query.arg2 = arg2;
  query.flags |= flags;
  int n = 0;
  for (uint32_t i = 0; i < count && n < BOT_GOAL_NODE_LIST; i++) s_table[n++] = {Path_NodeIndex(hits[i].node), 0};
  int32_t picked = -1;
  return SV_BotPickNodes(brain, s_table, n, 1, &query, 1, &picked) ? NodeAt(picked) : nullptr;
}

// ---- hiding ----

void EndHiding(BotBrain* brain) {
  // The claim is released only if a hide node was set, so a call for a bot that was not hiding
  // leaves its claim alone.
  if (brain->hideNode && brain->sentient) Path_ReleaseNodeClaimNow(brain->sentient);
  brain->hideNode = nullptr;
  brain->hideUntil = 0;
}

// ---- hunting ----

bool Searched(const BotSearchState& s, int32_t node) {
  // One bit a node: node 77 is bit 5 of byte 9. Numbers outside 0 to 4095 have no bit and read as
  // not searched.
  return node >= 0 && node < 4096 && ((s.searched[node >> 3] >> (node & 7)) & 1);
}

void MarkSearched(BotSearchState* s, int32_t node) {
  if (node >= 0 && node < 4096) s->searched[node >> 3] |= static_cast<uint8_t>(1u << (node & 7));
}

// Begins a search at the enemy's last known node. A count of 1 marks the search as running, and
// node -1 tells Path_SearchNextNode that the start node has not been handed out yet.
void Path_SearchStart(BotBrain* brain, const float* pos, PathNode* start) {
  BotSearchState& s = brain->search;
  std::memset(s.searched, 0, sizeof(s.searched));
  std::memcpy(s.startPos, pos, sizeof(s.startPos));
  s.startNode = Path_NodeIndex(start);
  s.node = -1;
  s.count = 1;
  s.hits = 0;
  s.startTime = Now();
  float dir[3] = {brain->trackVel[0], brain->trackVel[1], brain->trackVel[2]};
  // An enemy tracked as standing still gives no direction, so the line from the bot to the last
  // known position is used: the search goes on past that point.
  if (Vec3_Length(dir) < BOT_SEARCH_SLOW) {
    const float* me = Origin(brain);
    for (int k = 0; k < 3; k++) dir[k] = pos[k] - me[k];
  }
  const float len = Vec3_Length(dir);
  // With both points equal the direction stays zero. Every neighbour then scores 0 and the first
  // usable link is taken.
  for (int k = 0; k < 3; k++) s.dir[k] = len > 0.0f ? dir[k] / len : 0.0f;
}

// The next node of the search: first its start node, then the unsearched node linked to the last
// one that leads furthest along the search's direction.
PathNode* Path_SearchNextNode(BotBrain* brain) {
  BotSearchState& s = brain->search;
  // Ends a search that has gone on too long; the caller takes null as the end and clears the
  // count.
  if (s.count > BOT_SEARCH_MAX_NODES) return nullptr;
  if (s.node < 0) {
    s.node = s.startNode;
    return NodeAt(s.node);
  }
  PathNode* at = NodeAt(s.node);
  if (!at) return nullptr;
  float here[3];
  Path_GetNodeOrigin(at, here);
  // The same node is returned until the bot is within 20 units of it (5 squared times 16 is 400).
  // Only then is it marked and a neighbour chosen.
  if (Vec3_DistanceSquared(here, Origin(brain)) > BOT_SEARCH_ARRIVAL * BOT_SEARCH_ARRIVAL * 16.0f) return at;
  MarkSearched(&s, s.node);
  PathNode* best = nullptr;
  float bestScore = -1e30f;
  for (int l = 0; l < at->linkCount; l++) {
    const int32_t k = at->links[l].nodeNum;
    PathNode* n = NodeAt(k);
    if (!n || Searched(s, k) || (SV_BotNodeMarks(n) & BOT_NODE_BLOCKED)) continue;
    float p[3];
    Path_GetNodeOrigin(n, p);
    // The offset is not normalised, so length counts as well as direction: a 200 unit link at 45
    // degrees scores about 141 and beats a straight one of 100.
    const float score = (p[0] - here[0]) * s.dir[0] + (p[1] - here[1]) * s.dir[1];
    if (score > bestScore) {
      bestScore = score;
      best = n;
    }
  }
  if (!best) return nullptr;
  s.node = Path_NodeIndex(best);
  s.count++;
  return best;
}

// ---- engaging ----

// A "node_combat" node within 300 units of the bot toward the enemy's node.
PathNode* SV_BotFindCombatNode(BotBrain* brain, const PathNode* q) {
  static NodeHit s_hits[BOT_GOAL_NODE_LIST];
  const uint32_t count = NodesNear(Origin(brain), BOT_ENGAGE_NODE_RADIUS, s_hits);
  return QueryBest(brain, s_hits, count, BOT_NODE_COMBAT, Path_NodeIndex(q), static_cast<int32_t>(BOT_ENGAGE_NODE_RADIUS), 0);
}

void SV_BotSetLookToLastKnown(BotBrain* brain, const float* lastPos, int32_t now) {
  std::memcpy(brain->lookPoint, lastPos, sizeof(brain->lookPoint));
  brain->lookUntil = now + BOT_LOOK_LAST_KNOWN_MS;
  brain->lookPriority = 3;
}

// Tells whether the present route still serves against this enemy. A route to a combat node is
// kept while that node sees the enemy's node. A direct route must end within reach of the enemy
// and, if the enemy's node is known, see it. Two failed moves on a traversal force a new choice.
bool KeepEngageRoute(BotBrain* brain, const PathNode* q, const float* enemyPos, float reachSq) {
  if (!Path_Exists(&brain->path) || brain->stuckCount >= 2) return false;
  const PathNode* moveNode = RouteEndNode(brain);
  const bool sees = q && moveNode && Path_NodesVisible(moveNode, q);
  if (brain->stateFlags & BOT_STATE_ENGAGE_ROUTE) return sees;
  const bool near = Vec3_DistanceSquared(brain->requestPos, enemyPos) <= reachSq;
  return near && (sees || !q);
}

// "search_end", once a sighting.
void SV_BotNotifySearchEnd(BotBrain* brain) { Bot_UpdateSearch(brain); }

}  // namespace

int SV_BotPlanningTurn() { return Bot_GetThinkTurn(); }

// Reads the bits that SV_BotMarkPathNodes wrote, so the answer is as old as its last call. A null
// node is on no route.
bool SV_BotOnRoute(const BotBrain* brain, const PathNode* node) {
  const int32_t k = node ? Path_NodeIndex(node) : -1;
  return k >= 0 && k < 4096 && ((brain->pathNodeBits[k >> 3] >> (k & 7)) & 1);
}

// True means that the route leads to the script goal, not that the bot has arrived. After a recent
// failure it returns false, which lets the later steps have the turn.
bool SV_BotGoalReached(BotBrain* brain) {
  const int32_t now = Now();
  if (brain->goalKind == BOT_GOAL_NONE || !Since(now, brain->lastFailTime, BOT_BAD_PATH_WAIT_MS)) return false;
  const bool leads = Bot_PathLeadsToGoal(brain);
  // The script hears of the arrival once, because the stamp set here blocks a second notify. A
  // goal with a wanted yaw also needs the bot to face it.
  if (leads && SV_BotWithinRouteEnd(brain, brain->goalRadius) && Bot_FacingGoalYaw(brain) && !brain->goalNotifyTime) {
    brain->goalNotifyTime = now;
    Notify(brain, scr_const.goal);
  }
  if (leads) return true;
  return Bot_UpdateGoalPath(brain);
}

// Returns true while the hiding order stands, also when no node was found or the old route is
// kept, so that hunting does not lead the bot away from cover.
bool SV_BotHideGoal(BotBrain* brain) {
  const int32_t now = Now();
  if (brain->hideFromEnt < 0 || brain->hideFromEnt >= MAX_GENTITIES) return false;
  GameEntity* from = &G_GetEntities()[brain->hideFromEnt];
  // The order ends when its time is up, the entity is freed, or it is neither a missile nor a
  // living sentient.
  if (now > brain->hideUntil || !from->inUse || (from->s.eType != ET_MISSILE && (!from->sentient || from->health <= 0))) {
    EndHiding(brain);
    return false;
  }
  if (!Since(now, brain->lastFailTime, BOT_BAD_PATH_WAIT_MS)) return false;
  float p[3];
  PathNode* threat = nullptr;
  if (from->sentient) {
    LastKnown(brain, from, p, &threat);
  } else {
    std::memcpy(p, from->currentOrigin, sizeof(p));
  }
  // The route stays until the threat has moved more than 100 units from where it was when the node
  // was last chosen. This saves a node query each turn.
  if (Path_Exists(&brain->path) && Vec3_DistanceSquared(p, brain->hideFromLastPos) <= BOT_HIDE_KEEP_DIST * BOT_HIDE_KEEP_DIST) {
    return true;
  }
  std::memcpy(brain->hideFromLastPos, p, sizeof(p));
  static NodeHit s_hits[BOT_GOAL_NODE_LIST];
  const uint32_t count = NodesNear(Origin(brain), brain->hideRadius, s_hits);
  if (!count) return true;
  if (!threat) threat = Path_FindNearestNodeLinear(p, BOT_SEARCH_NODE_RADIUS);
  if (!threat) return false;
  // A short hiding radius, up to 300, adds the query flag against crossing islands.
  const uint32_t islands = brain->hideRadius <= BOT_HIDE_ISLAND_RADIUS ? BOT_NQ_DONT_CROSS_ISLANDS : 0;
  PathNode* node = QueryBest(brain, s_hits, count, BOT_NODE_HIDE_FROM, Path_NodeIndex(threat),
                             static_cast<int32_t>(brain->hideRadius), islands);
  if (!node) return true;
  float at[3];
  Path_GetNodeOrigin(node, at);
  if (RouteEndsNear(brain, at, BOT_SEARCH_ARRIVAL)) return true;
  if (SetRoute(brain, node, nullptr, 0.0f)) {
    Bot_ClaimNode(brain, node);
    brain->hideNode = node;
    // Set after SetRoute, because a successful Bot_PathTo clears this same bit, 0x1000.
    brain->stateFlags |= BOT_STATE_HIDE_ROUTE;
  }
  return true;
}

// Searches for an enemy that is out of sight, node by node. A script ban on searching is lifted
// only when SV_BotEngageGoal has found no route to the enemy.
bool SV_BotHuntGoal(BotBrain* brain) {
  GameEntity* enemy = Enemy(brain);
  const bool noSearch = brain->botFlags & SCRIPT_NO_ENEMY_SEARCH;
  if (noSearch && !(brain->stateFlags & BOT_STATE_NO_ENEMY_ROUTE)) return false;
  if (enemy && Aerial(enemy)) return false;
  BotSearchState& s = brain->search;
  const bool wanted = enemy && !Bot_TargetSeen(brain) && !Bot_IsVehicleTarget(enemy);
  // Without an enemy a search already begun still runs to its end, but no new one starts.
  if (!wanted && !(!enemy && s.count)) return false;
  if (enemy && wanted) {
    float pos[3];
    PathNode* last = nullptr;
    LastKnown(brain, enemy, pos, &last);
    // A new sighting restarts the search only when it lies more than 256 units from the old start;
    // smaller moves let the search go on.
    const bool moved = !s.count || Vec3_DistanceSquared(pos, s.startPos) > BOT_SEARCH_RESTART_DIST * BOT_SEARCH_RESTART_DIST;
    if (moved && SV_BotNoticedEnemy(brain)) {
      if (!last) last = Path_FindNearestNodeLinear(pos, BOT_SEARCH_NODE_RADIUS);
      if (!last) return false;
      Path_SearchStart(brain, pos, last);
    }
  }
  if (!s.count) return false;
  PathNode* next = Path_SearchNextNode(brain);
  bool routed = Path_Exists(&brain->path);
  if (next) {
    float at[3];
    Path_GetNodeOrigin(next, at);
    if (Vec3_DistanceSquared(at, Origin(brain)) > BOT_SEARCH_ARRIVAL * BOT_SEARCH_ARRIVAL) {
      const bool already = RouteEndsNear(brain, at, BOT_SEARCH_ARRIVAL);
      if (already || SetRoute(brain, next, nullptr, BOT_SEARCH_ARRIVAL)) {
        if (!already) Notify(brain, scr_const.path_enemy);
        routed = true;
      } else if (!(brain->stateFlags & BOT_STATE_NO_ENEMY_ROUTE)) {
        // The node cannot be reached: the search ends there.
        s.count = 0;
        return true;
      }
    }
  }
  if (next && routed) return true;
  // The search ran out of nodes or has no route: clearing the count keeps the next turn from
  // taking it up again.
  s.count = 0;
  SV_BotNotifySearchEnd(brain);
  return false;
}

bool SV_BotAerialTargetGoal(BotBrain* brain) {
  const int32_t now = Now();
  GameEntity* enemy = Enemy(brain);
  if (Since(now, brain->lastFailTime, BOT_AERIAL_BAD_PATH_WAIT_MS) && enemy && HighAerial(enemy) &&
      SV_BotHoldsGuidedLauncher(brain)) {
    if (brain->aerialTargetNode && brain->sentient && brain->sentient->node == brain->aerialTargetNode) return true;
    static NodeHit s_hits[BOT_GOAL_NODE_LIST];
    const uint32_t count = NodesNear(Origin(brain), BOT_AERIAL_NODE_RADIUS, s_hits);
    // The -1 stands in for the enemy node, as an aircraft need not have one.
    PathNode* n = QueryBest(brain, s_hits, count, BOT_NODE_AERIAL_TARGET, -1, 0, 0);
    if (n && SetRoute(brain, n, nullptr, 0.0f)) {
      brain->aerialTargetNode = n;
      return true;
    }
  }
  brain->aerialTargetNode = nullptr;
  return false;
}

bool SV_BotEngageGoal(BotBrain* brain) {
  const int32_t now = Now();
  GameEntity* enemy = Enemy(brain);
  if (!enemy || !Since(now, brain->lastFailTime, BOT_BAD_PATH_WAIT_MS) ||
      !Since(now, brain->routeAbandonTime, BOT_BAD_PATH_WAIT_MS)) {
    return false;
  }
  float lastPos[3];
  PathNode* q = nullptr;
  LastKnown(brain, enemy, lastPos, &q);
  float enemyPos[3];
  if (q) {
    Path_GetNodeOrigin(q, enemyPos);
  } else {
    std::memcpy(enemyPos, enemy->currentOrigin, sizeof(enemyPos));
  }
  const float reachSq = BOT_ENGAGE_DIST * BOT_ENGAGE_DIST;
  if (KeepEngageRoute(brain, q, enemyPos, reachSq)) return true;

  // Cleared before the new choice, so a direct route chosen below is not judged by the rule for
  // combat nodes in KeepEngageRoute.
  brain->stateFlags &= ~BOT_STATE_ENGAGE_ROUTE;
  PathNode* engageNode = nullptr;
  if (q && SV_BotEnemyInSight(brain) && !Bot_IsVehicleTarget(enemy) && brain->ps &&
      Bot_WeaponHasAmmo(brain->ps, brain->ps->weapon)) {
    engageNode = SV_BotFindCombatNode(brain, q);
  }
  bool routed = false;
  if (engageNode) {
    routed = SetRoute(brain, engageNode, nullptr, 0.0f);
    if (routed) {
      brain->stateFlags |= BOT_STATE_ENGAGE_ROUTE;
      Bot_ClaimNode(brain, engageNode);
    }
  }
  // Without a combat node the route goes to the enemy's node, or to enemyPos when q is null.
  if (!routed) routed = SetRoute(brain, q, enemyPos, 0.0f);
  const bool inSight = Bot_TargetSeen(brain);
  // A route that ends more than 300 units short would leave the bot looking elsewhere, so its view
  // is sent to the last known position for 1.5 seconds.
  if (!routed || !RouteEndsNear(brain, enemyPos, BOT_ENGAGE_END_DIST)) SV_BotSetLookToLastKnown(brain, lastPos, now);
  if (!routed) {
    if (!inSight) Notify(brain, scr_const.search_end);
    // This bit lets SV_BotHuntGoal search even under a script ban.
    brain->stateFlags |= BOT_STATE_NO_ENEMY_ROUTE;
    return false;
  }
  Notify(brain, scr_const.path_enemy);
  return true;
}

void SV_BotChooseGoal(BotBrain* brain) {
  if (!brain->ent || SV_BotPlanningTurn() != brain->ent->s.number) return;
  const int32_t now = Now();
  // The first arrival is stamped before the ground test, so a bot that lands on the goal in a jump
  // has it too. Bot_SettledAtGoal counts its second from this stamp.
  if (brain->goalKind != BOT_GOAL_NONE && Bot_PathLeadsToGoal(brain) && SV_BotWithinRouteEnd(brain, brain->goalRadius)) {
    if (!brain->goalReachedTime) brain->goalReachedTime = now;
  }
  if (!OnGround(brain)) return;
  const GameEntity* parent = brain->ent->tagLink ? brain->ent->tagLink->parent : nullptr;
  // A bot linked to a parent is carried by it, so its own route is dropped.
  if ((parent && parent->inUse) || Aerial(parent)) {
    SV_BotClearPathState(brain);
    return;
  }
  // The order of these calls is the priority; the first true one stops the rest from replacing its
  // route.
  if (SV_BotGoalReached(brain) || SV_BotHideGoal(brain) || SV_BotHuntGoal(brain) || SV_BotAerialTargetGoal(brain)) {
    return;
  }
  const bool noticed = SV_BotNoticedEnemy(brain);
  if (RouteNotFinished(brain)) {
    const bool noGun = brain->ps && SV_BotWeaponNotGun(brain->ps, brain->ps->weapon);
    // With the random part drawn by SetRoute a route is kept for about 1050 to 1250 ms, so the bot
    // does not turn back and forth. A bot without a gun in hand skips this wait.
    if (now - brain->requestTime < BOT_ROUTE_KEEP_MS + brain->engageChoiceTime && !noGun) return;
    if (brain->traversal) return;
    if (brain->stuckCount < 2) {
      if (noticed) SV_BotEngageGoal(brain);
      return;
    }
  }
  if (noticed) SV_BotEngageGoal(brain);
}

void SV_BotMarkPathNodes(BotBrain* brain, int serverTime) {
  // Cleared before the early returns, so a bot without a path keeps no marks from an old one.
  std::memset(brain->pathNodeBits, 0, sizeof(brain->pathNodeBits));
  const Path& path = brain->path;
  if (!Path_Exists(&path) || (brain->team != 1 && brain->team != 2)) return;
  if (!serverTime || path.pointCount < 2) return;
  // Points run from the end (0) back to the one passed last (pointCount - 1).
  for (int i = 0; i < path.pointCount - 1; i++) {
    const int32_t k = path.points[i].nodeNum;
    if (k >= 0 && k < 4096) brain->pathNodeBits[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
  }
  Path_MarkPathDangerous(&path, brain->team, Now(), true);
}
