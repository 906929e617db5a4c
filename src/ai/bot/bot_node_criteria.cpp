/*
 * Measures one path node against one query and answers with a score or a yes/no test, which the
 * node purposes then weigh and add up. Most scores take an exposure or a distance, clamp it to a
 * cap, scale it to a percentage and round it through Bot_Round. Whatever depends on who asks goes
 * through Bot_QueryAsker, which checks the slot first, so a query without a usable asker gets a
 * neutral answer instead of a null access. The code keeps no state of its own: it reads the level
 * time, the sentient pool, the node claims and the asker's brain afresh on each call.
 */
#include "ai/bot/bot_node_criteria.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_weapons.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"

namespace {

constexpr uint32_t kStateDangerous = 0x1;
// A teammate, or its goal, adds 500 minus its distance to the node, so beyond 500 units it adds
// nothing.
constexpr float kCrowdReach = 500.0f;
// The crowd total at which the score reaches 0; two teammates standing on the node, at 500 each,
// are enough.
constexpr float kCrowdCap = 1000.0f;
constexpr float kSkyLinkReach = 100.0f;
constexpr int32_t kDeathMemoryMs = 60000;
// Compared in level time, which runs in milliseconds.
constexpr int32_t kHideIdleMs = 10000;

int32_t Now() { return G_GetLevel()->time; }

float Clamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

void Origin(const PathNode* node, float* out) { Path_GetNodeOrigin(node, out); }

float Distance(const PathNode* node, const float* point) {
  float n[3];
  Origin(node, n);
  return std::sqrt(Vec3_DistanceSquared(n, point));
}

float YawTo(const PathNode* node, const float* point) {
  float n[3];
  Origin(node, n);
  const float d[3] = {point[0] - n[0], point[1] - n[1], point[2] - n[2]};
  return Math_VectorToYaw(d);
}

void DirectionTo(const PathNode* node, const float* point, float* out) {
  float n[3];
  Origin(node, n);
  Vec3_Sub(point, n, out);
}

// The time the node was last claimed: now while the claim holds, 0 never.
int32_t LastUse(const PathNode* node) { return node->claimedUntil == PATH_CLAIM_HELD ? Now() : node->claimedUntil; }

// Teams other than 1 and 2 fail here, so such sentients count neither as enemies nor as teammates
// in the loops below.
bool LivingSentient(const Sentient* s) {
  return s->inUse && s->ent && s->ent->inUse && s->ent->health > 0 && (s->team == 1 || s->team == 2);
}

// At the edge of a roof this can hold for both values of sky: an open node with a 60-unit link to
// a covered one answers true either way.
bool NodeOrNearLinkHasSky(const PathNode* node, bool sky) {
  if (Path_NodeSkyBit(node) == sky) return true;
  for (int i = 0; i < node->linkCount; i++) {
    if (node->links[i].dist > kSkyLinkReach) continue;
    const PathNode* linked = Path_NodeFromIndex(node->links[i].nodeNum);
    if (linked && Path_NodeSkyBit(linked) == sky) return true;
  }
  return false;
}

bool TraversalKind(const PathNode* node) {
  constexpr uint32_t kinds = (1u << 19) | (1u << 20) | (1u << 29) | (1u << 30);
  // The type is tested against 32 before the shift, because shifting a 32-bit value by 32 or more
  // is undefined.
  if (node->type < 32 && (kinds & (1u << node->type))) return true;
  // A node of another type still counts when one it overlaps is of these kinds; negative entries
  // hold no node.
  for (int16_t parent : node->overlapNodes) {
    const PathNode* p = parent >= 0 ? Path_NodeFromIndex(parent) : nullptr;
    if (p && p->type < 32 && (kinds & (1u << p->type))) return true;
  }
  return false;
}

// Exposed to the enemies the asker knows of: the node's view reaches where it last knew them.
bool ExposedToKnownEnemies(const PathNode* node, const BotNodeQuery* q) {
  GameEntity* asker = Bot_QueryAsker(q);
  if (!asker || !asker->sentient) return false;
  BotBrain* brain = Bot_QueryAskerBrain(q);
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    if (s == asker->sentient || !LivingSentient(s) || Sentient_IsFriendly(asker->sentient, s)) continue;
    float at[3];
    // A brain is held to what it knows: an enemy without a record, or with no last known time, is
    // skipped, and the remembered position is used in place of the real one. An asker without a
    // brain is measured against true origins.
    if (brain) {
      const SentientInfo* info = Brain_GetRecord(brain, s);
      if (!info || !info->lastKnownTime) continue;
      Vec3_Copy(info->lastKnownPos, at);
    } else {
      Sentient_GetOrigin(s, at);
    }
    if (Bot_NodeViewReaches(node, at, BOT_LAYER_STAND | BOT_LAYER_CROUCH | BOT_LAYER_PRONE)) return true;
  }
  return false;
}

}  // namespace

GameEntity* Bot_QueryAsker(const BotNodeQuery* q) {
  // The range test has to come before the entity array is indexed; a slot not in use also gives
  // null.
  if (q->asker < 0 || q->asker >= MAX_GENTITIES) return nullptr;
  GameEntity* ent = &G_GetEntities()[q->asker];
  return ent->inUse ? ent : nullptr;
}

BotBrain* Bot_QueryAskerBrain(const BotNodeQuery* q) {
  const GameEntity* ent = Bot_QueryAsker(q);
  return ent ? BotBrain_ForEntity(ent) : nullptr;
}

PathNode* Bot_QueryAskerNode(const BotNodeQuery* q) {
  GameEntity* ent = Bot_QueryAsker(q);
  return ent && ent->sentient ? Sentient_GetNearestNode(ent->sentient) : nullptr;
}

uint32_t Bot_NodeStanceLayer(const PathNode* node) {
  if (node->type == NODE_COVER_PRONE || node->type == NODE_CONCEAL_PRONE) return BOT_LAYER_PRONE;
  return (Path_NodeAllowedStances(node) & BOT_LAYER_STAND) ? BOT_LAYER_STAND : BOT_LAYER_CROUCH;
}

// One unit of exposure stands for 100 world units of view: exposure 6 toward the point reaches it
// up to 600 units away. The sector is picked by yaw alone, but the distance includes height.
bool Bot_NodeViewReaches(const PathNode* node, const float* point, uint32_t layers) {
  return 100.0f * static_cast<float>(Path_NodeExposureAt(node, YawTo(node, point), layers)) >= Distance(node, point);
}

bool Bot_NodeOccupiedWithin(const PathNode* node, const BotNodeQuery* q, int seconds) {
  if (q->flags & BOT_NQ_IGNORE_OCCUPANCY) return false;
  // A held claim reads as used right now and so is always within the window, as is a claim that
  // ends in the future, since the difference is then negative. Zero means never claimed. The
  // subtraction is done in 64 bits so that it cannot overflow.
  const int32_t used = LastUse(node);
  return used != 0 && static_cast<int64_t>(Now()) - used <= int64_t{seconds} * 1000;
}

PathNode* Bot_QueryNodeOf(const BotNodeQuery* q, const float* point) {
  const int32_t n = SV_BotNodeNearestToPoint(q, point);
  return n >= 0 ? Path_NodeFromIndex(n) : nullptr;
}

// ---- scores ----

float SV_BotNodeScoreCrowding(const PathNode* node, const BotNodeQuery* q) {
  GameEntity* asker = Bot_QueryAsker(q);
  // Without a sentient there is no team to compare with, so the node counts as uncrowded.
  if (!asker || !asker->sentient) return 100.0f;
  float n[3];
  Origin(node, n);
  float total = 0.0f;
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    if (s == asker->sentient || !LivingSentient(s) || !Sentient_IsFriendly(asker->sentient, s)) continue;
    // A teammate without a client counts only when it is an agent whose otherEntityNum is
    // BOT_NODE_ENTITY_NONE.
    if (!s->ent->client && !(s->ent->agent && s->ent->s.otherEntityNum == BOT_NODE_ENTITY_NONE)) continue;
    total += std::max(0.0f, kCrowdReach - std::sqrt(Vec3_DistanceSquared(s->ent->currentOrigin, n)));
    // A bot's goal weighs as much as its body, which keeps nodes others are heading for from
    // looking free. A teammate 200 units away with a goal 100 units away adds 300 + 400 = 700,
    // which alone brings the score down to 30.
    const BotBrain* brain = s->brain;
    if (brain && brain->goalKind != BOT_GOAL_NONE) {
      float goal[3];
      Bot_GetGoalPosition(brain, goal);
      total += std::max(0.0f, kCrowdReach - std::sqrt(Vec3_DistanceSquared(goal, n)));
    }
  }
  total = Clamp(total, 0.0f, kCrowdCap);
  return static_cast<float>(Bot_Round((kCrowdCap - total) / kCrowdCap * 100.0f));
}

// Only flagged nodes lose points, by the asker's chance setting: 0.75 leaves 25. Without a brain
// the chance is 0 and the flag costs nothing.
float SV_BotNodeScoreDanger(const PathNode* node, const BotNodeQuery* q) {
  if (!(node->scriptFlags & kStateDangerous)) return 100.0f;
  const BotBrain* brain = Bot_QueryAskerBrain(q);
  const float chance = brain ? brain->settings.difficultyValues[BOT_DV_AVOID_DANGEROUS_NODES_CHANCE] : 0.0f;
  return std::trunc((1.0f - chance) * 100.0f);
}

// With range 1000, a node 250 units away scores 25 and one at or past the range 100. The range is
// a divisor and must be above zero.
float SV_BotNodeScoreFar(const PathNode* node, const float* point, float range) {
  return Clamp(static_cast<float>(Bot_Round(Distance(node, point) / range * 100.0f)), 0.0f, 100.0f);
}

// The mirror of the score above: 250 units of a 1000 range give 75, and past the range the
// negative result is clamped to 0.
float SV_BotNodeScoreNear(const PathNode* node, const float* point, float range) {
  return Clamp(static_cast<float>(Bot_Round((1.0f - Distance(node, point) / range) * 100.0f)), 0.0f, 100.0f);
}

// Takes the most exposed sector behind dir, so one long open view spoils the back even when the
// rest is closed. Exposure 4 gives 6, and 10 or more gives 0.
float SV_BotNodeScoreProneBack(const PathNode* node, const float* dir) {
  const float e =
      static_cast<float>(Path_NodeExposureMaxArc(node, Math_VectorToYaw(dir) + 180.0f, 90.0f, BOT_LAYER_PRONE));
  return static_cast<float>(Bot_Round(10.0f - Clamp(e, 0.0f, 10.0f)));
}

// Unlike the prone test above, this sums the sectors behind and looks only at the layer the node
// is scored in.
float SV_BotNodeScoreStanceBack(const PathNode* node, const float* dir) {
  const float e = static_cast<float>(
      Path_NodeExposureSumArc(node, Math_VectorToYaw(dir) + 180.0f, 90.0f, Bot_NodeStanceLayer(node)));
  return 100.0f - Clamp(e, 0.0f, 100.0f);
}

float SV_BotNodeScoreStanceBackFrom(const PathNode* node, const float* point) {
  float v[3];
  DirectionTo(node, point, v);
  return SV_BotNodeScoreStanceBack(node, v);
}

// Openness is wanted here, so the score rises with exposure: a sum of 15 gives 50, and 30 or more
// gives 100.
float SV_BotNodeScoreCrouchAhead(const PathNode* node, const float* dir) {
  const float e = static_cast<float>(Path_NodeExposureSumArc(node, Math_VectorToYaw(dir), 25.0f, BOT_LAYER_CROUCH));
  return static_cast<float>(Bot_Round(Clamp(e, 0.0f, 30.0f) / 30.0f * 100.0f));
}

// The node counts along with its links, which also keeps the divisor above zero for a node without
// links. An open node with three links, one of them open, scores 2 / 4 = 50.
float SV_BotNodeScoreSkyFraction(const PathNode* node) {
  int c = Path_NodeSkyBit(node) ? 1 : 0;
  for (int i = 0; i < node->linkCount; i++) {
    const PathNode* linked = Path_NodeFromIndex(node->links[i].nodeNum);
    if (linked && Path_NodeSkyBit(linked)) c++;
  }
  return static_cast<float>(Bot_Round(static_cast<float>(c) / static_cast<float>(node->linkCount + 1) * 100.0f));
}

float SV_BotNodeScoreAerialCover(const PathNode* node, const BotNodeQuery* q) {
  if (!(q->flags & BOT_NQ_AVOID_AERIAL_ENEMIES)) return 0.0f;
  float sum = 0.0f;
  // The slots are those SV_BotNodePrepareQuery fills in. Purposes without that step use arg2 for
  // other things, so they must not call this score.
  for (int32_t slot : {q->arg2, q->enemy2}) {
    if (slot < 0 || slot >= BOT_NODE_ENTITY_NONE) continue;
    const GameEntity* enemy = &G_GetEntities()[slot];
    if (!enemy->inUse) continue;
    // A node without the sky bit earns the full 400 per enemy; an open one earns up to 400 by how
    // little a standing view opens toward that enemy.
    sum += Path_NodeSkyBit(node)
               ? static_cast<float>(Bot_Round(4.0f * SV_BotNodeScoreStandToward(node, enemy->currentOrigin)))
               : 400.0f;
  }
  return sum;
}

// The best single sector decides: 51 of 255 gives 20.
float SV_BotNodeScoreVisAhead(const PathNode* node, const float* dir) {
  const float e = static_cast<float>(Path_NodeExposureMaxArc(node, Math_VectorToYaw(dir), 23.0f, BOT_LAYER_VIS));
  return static_cast<float>(Bot_Round(std::min(e, 255.0f) / 255.0f * 100.0f));
}

float SV_BotNodeScoreDistanceBand(const PathNode* node, const float* point, float nearDist, float farDist,
                                  float scale) {
  const float d = Distance(node, point);
  float score = 100.0f;
  // A negative bound switches its side of the band off. A near bound of 0 never passes this test,
  // so it is never used as a divisor.
  if (nearDist >= 0.0f && d < nearDist) {
    score = std::trunc((nearDist - d) / (nearDist * scale) * 100.0f);
  } else if (farDist >= 0.0f && d > farDist) {
    score = std::trunc((d - farDist) / (farDist * scale) * 100.0f);
  }
  return Clamp(score, 0.0f, 100.0f);
}

float SV_BotNodeScoreWeaponRange(const PathNode* node, const GameEntity* ent, const float* point, float extra) {
  const PlayerState* ps = ent ? G_GetClientOrAgentState(ent) : nullptr;
  // No player state, no weapon or no range gives 0, which SV_BotScoreCombat takes as a rejection.
  if (!ps || !ps->weapon) return 0.0f;
  float lo = 0.0f, range = 0.0f;
  SV_BotWeaponEngageRange(ps, ps->weapon, &lo, &range, false);
  if (range <= 0.0f) return 0.0f;
  // The lower bound returned by the call is replaced by a quarter of the range. The score then
  // climbs from 0 there to 100 at the middle and falls back to 0 at the range: for range 1000 the
  // ends are 250 and 1000, the peak is 625, and a distance of 400 gives 150 / 375 = 40.
  lo = range / 4.0f;
  const float mid = (range + lo) / 2.0f;
  const float d = Distance(node, point) + extra;
  if (d < lo || d >= range) return 0.0f;
  const float score = d < mid ? (d - lo) / (mid - lo) * 100.0f : (range - d) / (range - mid) * 100.0f;
  return std::trunc(score);
}

// Maps the cosine from -1..1 to 0..100, so a right angle scores 50. dir must be of unit length, as
// only v is normalized here.
float SV_BotNodeScoreFacing(const PathNode* node, const float* point, const float* dir) {
  float v[3];
  DirectionTo(node, point, v);
  Math_NormalizeVec3(v);
  return static_cast<float>(Bot_Round((Vec3_Dot(v, dir) + 1.0f) * 0.5f * 100.0f));
}

// Each unit of exposure costs 10 points: 3 gives 70, 10 or more gives 0.
float SV_BotNodeScoreSectorToward(const PathNode* node, const float* point, uint32_t layers) {
  const float e = static_cast<float>(Path_NodeExposureAt(node, YawTo(node, point), layers));
  return (10.0f - Clamp(e, 0.0f, 10.0f)) * 10.0f;
}

// Low visibility scores high: a sum of 153 is a fifth of the cap and gives 80.
float SV_BotNodeScoreVisAround(const PathNode* node) {
  const float e = static_cast<float>(Path_NodeExposureSumArc(node, 0.0f, 180.0f, BOT_LAYER_VIS));
  return static_cast<float>(Bot_Round((1.0f - Clamp(e, 0.0f, 765.0f) / 765.0f) * 100.0f));
}

// The 157-degree arc used here and the 23 of SV_BotNodeScoreVisAhead add up to 180. A sum of 64
// gives 75.
float SV_BotNodeScoreVisBack(const PathNode* node, const float* dir) {
  const float e =
      static_cast<float>(Path_NodeExposureSumArc(node, Math_VectorToYaw(dir) + 180.0f, 157.0f, BOT_LAYER_VIS));
  return static_cast<float>(Bot_Round((1.0f - std::min(e, 256.0f) / 256.0f) * 100.0f));
}

float SV_BotNodeScoreVisBackFrom(const PathNode* node, const float* point) {
  float v[3];
  DirectionTo(node, point, v);
  return SV_BotNodeScoreVisBack(node, v);
}

float SV_BotNodeScoreIdleTime(const PathNode* node, const BotNodeQuery* q) {
  if (q->flags & BOT_NQ_IGNORE_OCCUPANCY) return 100.0f;
  const int32_t used = LastUse(node);
  // A node never claimed counts as idle for the full 60 seconds and scores 100; one claimed 15
  // seconds ago scores 25. A held claim gives 0, and a negative age is clamped to 0 below.
  const float seconds = used ? static_cast<float>((static_cast<int64_t>(Now()) - used) / 1000) : 60.0f;
  return static_cast<float>(Bot_Round(Clamp(seconds, 0.0f, 60.0f) / 60.0f * 100.0f));
}

// A closed node scores high: a sum of 39 leaves 91 of 130 and gives 70.
float SV_BotNodeScoreProneTotal(const PathNode* node) {
  const float e = static_cast<float>(Path_NodeExposureSum(node, BOT_LAYER_PRONE));
  return static_cast<float>(Bot_Round((130.0f - std::min(e, 130.0f)) / 130.0f * 100.0f));
}

// The cap is only 8, so small openings cost much: a sum of 2 gives 75, and 8 or more gives 0.
float SV_BotNodeScoreProneAhead(const PathNode* node, const float* dir) {
  const float e = static_cast<float>(Path_NodeExposureSumArc(node, Math_VectorToYaw(dir), 25.0f, BOT_LAYER_PRONE));
  return static_cast<float>(Bot_Round((8.0f - Clamp(e, 0.0f, 8.0f)) / 8.0f * 100.0f));
}

float SV_BotNodeScoreProneAheadFrom(const PathNode* node, const float* point) {
  float v[3];
  DirectionTo(node, point, v);
  return SV_BotNodeScoreProneAhead(node, v);
}

// A sum of 8 out of 32 gives 75.
float SV_BotNodeScoreStandToward(const PathNode* node, const float* point) {
  const float e = static_cast<float>(Path_NodeExposureSumArc(node, YawTo(node, point), 45.0f, BOT_LAYER_STAND));
  return static_cast<float>(Bot_Round((32.0f - Clamp(e, 0.0f, 32.0f)) / 32.0f * 100.0f));
}

float SV_BotNodeScoreSeenFrom(const PathNode* node, const PathNode* other) {
  if (!other) return 0.0f;
  // Counts the other node and its links that see this one, and stops gaining at ten: four give 40.
  int c = Path_NodesVisible(other, node) ? 1 : 0;
  for (int i = 0; i < other->linkCount; i++) {
    const PathNode* linked = Path_NodeFromIndex(other->links[i].nodeNum);
    if (linked && Path_NodesVisible(linked, node)) c++;
  }
  return static_cast<float>(Bot_Round(static_cast<float>(std::min(c, 10)) / 10.0f * 100.0f));
}

// ---- filters ----

bool SV_BotNodeRejected(const PathNode* node, const BotNodeQuery* q) {
  if (Path_NodeIsOpen(node) || Path_NodeScriptFlag(node)) return true;
  const PathNode* mine = Bot_QueryAskerNode(q);
  // Component 0 is not compared, so a node is turned down only when both components are set and
  // differ.
  if (mine && mine->component && node->component && mine->component != node->component) return true;
  if (node->parent != 0) return true;
  if (!(q->flags & BOT_NQ_ALLOW_TRAVERSALS) && TraversalKind(node)) return true;
  if (SV_BotNodeClaimOrOwnerBlocked(node, q)) return true;
  const uint32_t zone = Path_GetNodeZone(node);
  // Nodes with no zone are kept out of the flag lookup, which takes a real zone number.
  if (zone < PATH_ZONE_NONE && Path_ZoneHasFlag2000000(zone)) return true;
  // A near link is enough for rejection, so nodes at the border of open sky fall out under either
  // flag.
  if ((q->flags & BOT_NQ_IGNORE_SKY) && NodeOrNearLinkHasSky(node, true)) return true;
  if ((q->flags & BOT_NQ_IGNORE_NO_SKY) && NodeOrNearLinkHasSky(node, false)) return true;
  return false;
}

bool SV_BotNodeClaimOrOwnerBlocked(const PathNode* node, const BotNodeQuery* q) {
  if (q->flags & BOT_NQ_IGNORE_OCCUPANCY) return false;
  GameEntity* asker = Bot_QueryAsker(q);
  if (!asker) return false;
  if (asker->sentient && !Path_IsNodeFreeFor(node, asker->sentient)) return true;
  // Keeps an owned asker off nodes under its owner's footprint, even when the claim test lets it
  // have them.
  const GameEntity* owner = EntHandle_GetEnt(&asker->owner);
  if (!owner) return false;
  float n[3];
  Origin(node, n);
  return Bot_PointInFootprint(n, owner, 1.0f);
}

bool SV_BotNodeDangerous(const PathNode* node, const BotNodeQuery* q, float radius) {
  // The radius plays no part in this test: a view that reaches a known enemy is dangerous at any
  // distance. It only limits how close a remembered death may lie.
  if (ExposedToKnownEnemies(node, q)) return true;
  BotBrain* brain = Bot_QueryAskerBrain(q);
  if (!brain) return false;
  float n[3];
  Origin(node, n);
  const int32_t now = Now();
  // One iterator carries the position through the loop, so it is set up once and both calls pass
  // the same time window.
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  for (const BotMemory* m = SV_BotMemoryNext(brain, now, now - kDeathMemoryMs, &it); m;
       m = SV_BotMemoryNext(brain, now, now - kDeathMemoryMs, &it)) {
    if (m->kind == BOT_MEMORY_DEATH && Vec3_DistanceSquared(m->pos, n) <= radius * radius) return true;
  }
  return false;
}

bool SV_BotNodeTeammateNear(const PathNode* node, const BotNodeQuery* q, float radius) {
  GameEntity* asker = Bot_QueryAsker(q);
  if (!asker || !asker->sentient) return false;
  float n[3];
  Origin(node, n);
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    // Broader than the crowding score: any living friendly sentient counts, with or without a
    // client.
    if (s == asker->sentient || !LivingSentient(s) || !Sentient_IsFriendly(asker->sentient, s)) continue;
    if (Vec3_DistanceSquared(s->ent->currentOrigin, n) <= radius * radius) return true;
  }
  return false;
}

bool SV_BotNodeCrossesZone(const PathNode* node, const BotNodeQuery* q) {
  const PathNode* mine = Bot_QueryAskerNode(q);
  if (!mine) return false;
  const uint32_t zone = Path_GetNodeZone(node);
  // This test comes before the asker's own zone is looked at, so a node without a zone counts as a
  // crossing even when the asker has none either.
  if (zone >= PATH_ZONE_NONE) return true;
  const uint32_t own = Path_GetNodeZone(mine);
  if (own >= PATH_ZONE_NONE || own == zone) return false;
  return Path_ZoneHasFlag1000(zone) || Path_ZoneHasFlag1000(own);
}

// Returns 0 for a rejected spot, else the sum of four criteria, at most 100 + 100 + 100 + 200 =
// 500. needSight adds the demand that the asker has a nearest node in sight of the spot or of a
// linked node.
uint32_t SV_BotNodeScoreHideSpot(int32_t number, const BotNodeQuery* q, bool needSight) {
  const PathNode* node = Path_NodeFromIndex(number);
  if (!node || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  // The bound is strict: a claim exactly 10 seconds old passes here, while Bot_NodeOccupiedWithin
  // with 10 would still call the node occupied.
  if (!(q->flags & BOT_NQ_IGNORE_OCCUPANCY) && LastUse(node) != 0 &&
      static_cast<int64_t>(Now()) - LastUse(node) < kHideIdleMs) {
    return 0;
  }
  const PathNode* mine = Bot_QueryAskerNode(q);
  if ((q->flags & BOT_NQ_DONT_CROSS_ISLANDS) &&
      (SV_BotNodeCrossesZone(node, q) || (mine && !Path_NodesVisible(mine, node)))) {
    return 0;
  }
  if (Path_NodeExposureSummary(node) != 0 || SV_BotNodeTeammateNear(node, q, 100.0f)) return 0;
  if (needSight && !(mine && Path_NodeOrLinkedVisible(node, mine))) return 0;
  const GameEntity* asker = Bot_QueryAsker(q);
  const float near = asker ? SV_BotNodeScoreNear(node, asker->currentOrigin, 1000.0f) : 0.0f;
  const int32_t sum = Bot_Round(SV_BotNodeScoreProneTotal(node)) + Bot_Round(SV_BotNodeScoreVisAround(node)) +
                      Bot_Round(near) + Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q));
  // A negative sum would turn into a huge unsigned score, so it is cut to 0.
  return static_cast<uint32_t>(std::max(sum, 0));
}
