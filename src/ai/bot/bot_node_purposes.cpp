// The sixteen node-query purposes: what each rejects (score 0) and the weighted sum of criteria
// it scores a node by, and the preparation that finds the node of the query's point and the
// aerial enemies to take cover from.

#include <algorithm>
#include <cmath>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_node_criteria.h"
#include "ai/bot/bot_node_query.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_records.h"

namespace {

// A number of -1, which the nearest-node search gives when it finds nothing, becomes null, and the
// purposes that need that node then return 0.
const PathNode* Node(int32_t number) { return number >= 0 ? Path_NodeFromIndex(number) : nullptr; }

// A point of exact zeros means that the caller gave none; SV_BotScoreCapture drops the terms that
// depend on it.
bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

float Distance(const PathNode* node, const float* point) {
  float n[3];
  Path_GetNodeOrigin(node, n);
  return std::sqrt(Vec3_DistanceSquared(n, point));
}

// N, or a node N links to, sees the other node.
bool SeenBy(const PathNode* other, const PathNode* node) { return other && Path_NodeOrLinkedVisible(other, node); }

// Null without an asker; callers either leave out the terms that need a position or reject the
// node.
const float* AskerOrigin(const BotNodeQuery* q) {
  const GameEntity* asker = Bot_QueryAsker(q);
  return asker ? asker->currentOrigin : nullptr;
}

// (8 - clamp(E, 0, 8)) x 12.5 with E the prone exposure summed over 25 degrees toward the point.
int32_t ProneOpenToward(const PathNode* node, const float* point) {
  float n[3];
  Path_GetNodeOrigin(node, n);
  const float d[3] = {point[0] - n[0], point[1] - n[1], point[2] - n[2]};
  const float e = static_cast<float>(Path_NodeExposureSumArc(node, Math_VectorToYaw(d), 25.0f, BOT_LAYER_PRONE));
  // Exposure 3 gives 5 x 12.5 = 62.5, rounded up to 63; 8 or more gives 0.
  return Bot_Round((8.0f - std::min(std::max(e, 0.0f), 8.0f)) * 12.5f);
}

// Keeps a negative total from wrapping to a huge unsigned score. Since 0 also means rejected, a
// node that sums to nothing is treated as one that failed a test.
uint32_t Sum(int32_t total) { return static_cast<uint32_t>(std::max(total, 0)); }

uint32_t SV_BotScoreCapture(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  // The radius of 32 makes only deaths almost on the node count, where most other purposes use
  // 500.
  if (!node || SV_BotNodeRejected(node, q) || SV_BotNodeDangerous(node, q, 32.0f)) return 0;
  const PathNode* s = nullptr;
  // Without point1, s stays null and both the sight tests and the terms around it are left out.
  // With it, the node prepared in arg1 must exist, or no node can pass.
  if (!IsZero(q->point1)) {
    s = Node(q->arg1);
    if (!s) return 0;
    if (!SeenBy(s, node) || !Bot_NodeViewReaches(node, q->point1, Path_NodeAllowedStances(node))) return 0;
  }
  int32_t total = Bot_Round(SV_BotNodeScoreProneTotal(node)) + Bot_Round(SV_BotNodeScoreVisAround(node)) +
                  Bot_Round(2.0f * SV_BotNodeScoreCrowding(node, q)) +
                  Bot_Round(0.7f * SV_BotNodeScoreIdleTime(node, q)) + Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q));
  if (s) {
    // The flag triples the pull away from point1: at 500 units the far term is worth 45 instead of
    // 15.
    const float w = (q->flags & BOT_NQ_STRONGLY_AVOID_CENTER) ? 0.9f : 0.3f;
    total += Bot_Round(2.0f * SV_BotNodeScoreSeenFrom(node, s)) +
             Bot_Round(w * SV_BotNodeScoreFar(node, q->point1, 1000.0f));
  }
  if (!IsZero(q->point2)) {
    const PathNode* p2 = Bot_QueryNodeOf(q, q->point2);
    total += Bot_Round(2.0f * SV_BotNodeScoreSeenFrom(node, p2)) +
             Bot_Round(0.7f * SV_BotNodeScoreFar(node, q->point2, 1000.0f)) +
             Bot_Round(SV_BotNodeScoreProneAhead(node, q->point2)) +
             Bot_Round(SV_BotNodeScoreStanceBack(node, q->point2)) + Bot_Round(SV_BotNodeScoreVisBack(node, q->point2));
  }
  // Each aerial enemy can add 400, so two of them can outweigh the five base terms, which reach
  // 670 at most.
  return Sum(total + Bot_Round(SV_BotNodeScoreAerialCover(node, q)));
}

uint32_t SV_BotScoreProtect(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* s = Node(q->arg1);
  // Stricter than capture from the start: a claim within the last 5 seconds or any exposure
  // summary above 0 rules the node out.
  if (!node || !s || Bot_NodeOccupiedWithin(node, q, 5) || Path_NodeExposureSummary(node) != 0) return 0;
  if (!SeenBy(s, node) || !Bot_NodeViewReaches(node, q->point1, Path_NodeAllowedStances(node))) return 0;
  if (SV_BotNodeRejected(node, q) || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeTeammateNear(node, q, 100.0f))
    return 0;
  // SeenBy also accepts sight through a linked node; the strict flag demands that s and this node
  // see each other directly.
  if ((q->flags & BOT_NQ_STRICT_LOS) && !Path_NodesVisible(s, node)) return 0;
  // At 500 units from point1 the far term is worth 60, or 180 when the centre is to be strongly
  // avoided.
  const float w = (q->flags & BOT_NQ_STRONGLY_AVOID_CENTER) ? 3.6f : 1.2f;
  const int32_t total =
      Bot_Round(0.5f * SV_BotNodeScoreProneAheadFrom(node, q->point1)) +
      Bot_Round(SV_BotNodeScoreStanceBackFrom(node, q->point1)) + Bot_Round(0.5f * SV_BotNodeScoreProneTotal(node)) +
      Bot_Round(2.0f * SV_BotNodeScoreSeenFrom(node, s)) +
      Bot_Round(2.0f * SV_BotNodeScoreVisBackFrom(node, q->point1)) +
      Bot_Round(1.2f * SV_BotNodeScoreWeaponRange(node, Bot_QueryAsker(q), q->point1, 0.0f)) +
      Bot_Round(w * SV_BotNodeScoreFar(node, q->point1, 1000.0f)) + Bot_Round(SV_BotNodeScoreCrowding(node, q)) +
      Bot_Round(SV_BotNodeScoreIdleTime(node, q)) + Bot_Round(3.0f * SV_BotNodeScoreDanger(node, q)) +
      Bot_Round(SV_BotNodeScoreAerialCover(node, q));
  return Sum(total);
}

uint32_t SV_BotScoreGrenadeFrom(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* s = Node(q->arg1);
  // The mask 7 is the stand, crouch and prone layers together, so a view in one of the stances
  // will do.
  if (!node || !s || !Bot_NodeViewReaches(node, q->point1, 7) || !Path_NodesVisible(s, node)) return 0;
  const PathNode* mine = Bot_QueryAskerNode(q);
  // Sight from the asker's nearest node is demanded only when there is such a node; otherwise the
  // test is skipped.
  if (mine && !Path_NodesVisible(node, mine)) return 0;
  const float* origin = AskerOrigin(q);
  const int32_t total = Bot_Round(0.4f * SV_BotNodeScoreSeenFrom(node, s)) +
                        Bot_Round(SV_BotNodeScoreDistanceBand(node, q->point1, 550.0f, 550.0f, 2.0f)) +
                        (origin ? Bot_Round(SV_BotNodeScoreNear(node, origin, 1000.0f)) : 0);
  return Sum(total);
}

uint32_t SV_BotScoreGrenadeTarget(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* s = Node(q->arg1);
  const float* origin = AskerOrigin(q);
  // Nodes within 300 units of the asker are refused as targets; without an asker the distance test
  // falls away.
  if (!node || !s || (origin && Distance(node, origin) <= 300.0f)) return 0;
  if (!Bot_NodeViewReaches(node, q->point1, 7) || !Path_NodesVisible(node, s)) return 0;
  const PathNode* mine = Bot_QueryAskerNode(q);
  if (mine && !Path_NodesVisible(node, mine)) return 0;
  // The node's standing view must reach back to the asker.
  if (origin && !Bot_NodeViewReaches(node, origin, BOT_LAYER_STAND)) return 0;
  // Prefers nodes close to point1 with little view toward the asker: 200 units from the point
  // gives 80, and exposure 4 toward the asker adds half of 60, 110 in all.
  const int32_t total = Bot_Round(SV_BotNodeScoreNear(node, q->point1, 1000.0f)) +
                        (origin ? Bot_Round(0.5f * SV_BotNodeScoreSectorToward(node, origin, BOT_LAYER_STAND)) : 0);
  return Sum(total);
}

uint32_t SV_BotScoreAmbush(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* s = Node(q->arg1);
  if (!node || !s || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  // The spot must have an exposure summary of 0 and no living teammate within 100 units, or it is
  // refused before the costlier sums are made.
  if (Path_NodeExposureSummary(node) != 0 || SV_BotNodeTeammateNear(node, q, 100.0f)) return 0;
  // The node of the point itself is excluded: the ambusher has to watch the point from elsewhere,
  // with direct sight and a view that reaches it in a stance the node allows.
  if (node == s || !Path_NodesVisible(s, node) || !Bot_NodeViewReaches(node, q->point1, Path_NodeAllowedStances(node)))
    return 0;
  const int32_t total =
      Bot_Round(1.5f * SV_BotNodeScoreStanceBackFrom(node, q->point1)) +
      Bot_Round(0.75f * SV_BotNodeScoreWeaponRange(node, Bot_QueryAsker(q), q->point1, 0.0f)) +
      Bot_Round(2.5f * SV_BotNodeScoreDanger(node, q)) + Bot_Round(1.5f * SV_BotNodeScoreProneTotal(node)) +
      Bot_Round(SV_BotNodeScoreIdleTime(node, q)) + Bot_Round(SV_BotNodeScoreProneAheadFrom(node, q->point1)) +
      Bot_Round(SV_BotNodeScoreVisBackFrom(node, q->point1));
  return Sum(total);
}

uint32_t SV_BotScoreSentry(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* s = Node(q->arg1);
  if (!node || !s || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  // Unlike an ambush, a sentry spot may have an exposure summary above 0, and idle time does not
  // count toward its score.
  if (SV_BotNodeTeammateNear(node, q, 100.0f)) return 0;
  if (node == s || !Path_NodesVisible(s, node) || !Bot_NodeViewReaches(node, q->point1, Path_NodeAllowedStances(node)))
    return 0;
  const int32_t total = Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q)) +
                        Bot_Round(2.0f * SV_BotNodeScoreStanceBackFrom(node, q->point1)) +
                        Bot_Round(SV_BotNodeScoreDistanceBand(node, q->point1, 800.0f, 1300.0f, 0.5f)) +
                        Bot_Round(SV_BotNodeScoreVisBackFrom(node, q->point1));
  return Sum(total);
}

// Scores the summary alone, with no rejection tests and no use of the query: 51 of 255 gives 20.
uint32_t SV_BotScoreTraffic(int32_t number, const BotNodeQuery*) {
  const PathNode* node = Node(number);
  return node ? Sum(Bot_Round(static_cast<float>(Path_NodeExposureSummary(node)) / 255.0f * 100.0f)) : 0;
}

// Here more prone exposure is better, the reverse of SV_BotNodeScoreProneTotal, and the cap is 255
// instead of 130. The sum is cut before the conversion to keep the result within 100.
uint32_t SV_BotScoreExposed(int32_t number, const BotNodeQuery*) {
  const PathNode* node = Node(number);
  if (!node) return 0;
  const float e = static_cast<float>(std::min<uint32_t>(Path_NodeExposureSum(node, BOT_LAYER_PRONE), 255));
  return Sum(Bot_Round(e / 255.0f * 100.0f));
}

// The two hiding purposes share their tests and sum; they differ only in whether the spot must be
// in sight of the asker's nearest node.
uint32_t SV_BotScoreHide(int32_t number, const BotNodeQuery* q) { return SV_BotNodeScoreHideSpot(number, q, true); }
uint32_t SV_BotScoreHideAnywhere(int32_t number, const BotNodeQuery* q) {
  return SV_BotNodeScoreHideSpot(number, q, false);
}

// No preparation step runs for this purpose, so the caller supplies arg1, the number of the node
// to hide from, and arg2, a distance in world units.
uint32_t SV_BotScoreHideFrom(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* p = Node(q->arg1);
  const float* origin = AskerOrigin(q);
  if (!node || !p || !origin || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  if (Bot_NodeOccupiedWithin(node, q, 10)) return 0;
  // Staying on the asker's island means both no zone crossing and direct sight between the two
  // nodes.
  if (q->flags & BOT_NQ_DONT_CROSS_ISLANDS) {
    const PathNode* mine = Bot_QueryAskerNode(q);
    if (SV_BotNodeCrossesZone(node, q) || (mine && !Path_NodesVisible(node, mine))) return 0;
  }
  float from[3];
  Path_GetNodeOrigin(p, from);
  // A node whose prone view reaches the place hidden from is no cover, whatever its other scores.
  if (Bot_NodeViewReaches(node, from, BOT_LAYER_PRONE)) return 0;
  float away[3] = {origin[0] - from[0], origin[1] - from[1], origin[2] - from[2]};
  Math_NormalizeVec3(away);
  // arg2 is the range over which closeness to the asker fades to 0, so it must be above zero. A
  // node that p cannot see gains a flat 100.
  const int32_t total = Bot_Round(SV_BotNodeScoreNear(node, origin, static_cast<float>(q->arg2))) +
                        Bot_Round(SV_BotNodeScoreFacing(node, origin, away)) + (Path_NodesVisible(node, p) ? 0 : 100) +
                        Bot_Round(2.5f * SV_BotNodeScoreDanger(node, q)) + ProneOpenToward(node, from);
  return Sum(total);
}

uint32_t SV_BotScoreCombat(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  const PathNode* p = Node(q->arg1);
  GameEntity* asker = Bot_QueryAsker(q);
  if (!node || !p || !asker || SV_BotNodeDangerous(node, q, 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  if (Bot_NodeOccupiedWithin(node, q, 10)) return 0;
  float target[3];
  // The target starts as the origin of p, so it holds a position even when the asker has no brain
  // or no enemy.
  Path_GetNodeOrigin(p, target);
  BotBrain* brain = Bot_QueryAskerBrain(q);
  GameEntity* enemy = brain && asker->sentient ? EntHandle_GetEnt(&asker->sentient->enemy) : nullptr;
  // With an enemy, the range and view tests below aim at what the brain last knew of it, while the
  // sight test still uses p.
  if (enemy) Bot_TargetLastKnown(brain, enemy, target);
  // Direct sight to p is enough by itself. Without it the prone view must reach the target and the
  // way must not cross zones.
  if (!Path_NodesVisible(node, p) &&
      (!Bot_NodeViewReaches(node, target, BOT_LAYER_PRONE) || SV_BotNodeCrossesZone(node, q))) {
    return 0;
  }
  // The extra 256 is added to the distance, which moves the best spot closer: for a weapon range
  // of 1000 the peak lies at 369 units instead of 625, and from 744 units on the score is 0.
  const int32_t f = Bot_Round(SV_BotNodeScoreWeaponRange(node, asker, target, 256.0f));
  // The weapon term is a gate as well as a summand: a node outside the useful range is dropped
  // however good its cover.
  if (f == 0) return 0;
  // As when hiding, arg2 is the distance at which closeness to the asker stops counting, and it
  // must be above zero.
  const int32_t total = Bot_Round(SV_BotNodeScoreNear(node, asker->currentOrigin, static_cast<float>(q->arg2))) +
                        Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q)) + f + ProneOpenToward(node, target);
  return Sum(total);
}

uint32_t SV_BotScoreCamp(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  // The lenient flag loosens the limits below and drops the occupancy test, for use where the
  // strict ones would leave too few nodes.
  const bool lenient = (q->flags & BOT_NQ_LENIENT) != 0;
  if (!node || SV_BotNodeDangerous(node, q, lenient ? 100.0f : 500.0f) || SV_BotNodeRejected(node, q)) return 0;
  if (!lenient && Bot_NodeOccupiedWithin(node, q, 10)) return 0;
  if (Path_NodeExposureSummary(node) > (lenient ? 5u : 1u) || SV_BotNodeTeammateNear(node, q, 100.0f)) return 0;
  // point1 is a direction to watch here, not a position. The strict limit of 20 asks for a
  // visibility of about 25 out of 255 ahead, the lenient 8 for about 9.
  const int32_t x = Bot_Round(2.0f * SV_BotNodeScoreVisAhead(node, q->point1));
  if (x < (lenient ? 8 : 20)) return 0;
  // The limit of 50 needs a crouch exposure sum of 15 ahead, and the lenient 20 a sum of 6.
  const int32_t v = Bot_Round(SV_BotNodeScoreCrouchAhead(node, q->point1));
  if (v < (lenient ? 20 : 50)) return 0;
  // Runs up to 20. It is 0 when some sector behind has a prone exposure of 10 or more, and only
  // the strict form rejects the node for that.
  const int32_t b = Bot_Round(2.0f * SV_BotNodeScoreProneBack(node, q->point1));
  if (b == 0 && !lenient) return 0;
  // The three gated values b, v and x are added again here, so a node that clears the limits by
  // more also scores higher.
  const int32_t total =
      Bot_Round(SV_BotNodeScoreVisBack(node, q->point1)) + Bot_Round(SV_BotNodeScoreStanceBack(node, q->point1)) +
      Bot_Round(SV_BotNodeScoreProneAhead(node, q->point1)) + b + Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q)) +
      Bot_Round(SV_BotNodeScoreIdleTime(node, q)) + v + x;
  return Sum(total);
}

uint32_t SV_BotScoreTrap(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  // Both arguments are node numbers for this purpose, p from arg1 and r from arg2; the trap may
  // lie on neither of them.
  const PathNode* p = Node(q->arg1);
  const PathNode* r = Node(q->arg2);
  if (!node || !p || !r || node == p || node == r || SV_BotNodeRejected(node, q)) return 0;
  if (Bot_NodeOccupiedWithin(node, q, 10) || SV_BotNodeTeammateNear(node, q, 100.0f) ||
      SV_BotNodeDangerous(node, q, 500.0f)) {
    return 0;
  }
  float at[3], n[3];
  Path_GetNodeOrigin(r, at);
  Path_GetNodeOrigin(node, n);
  const float d[3] = {at[0] - n[0], at[1] - n[1], at[2] - n[2]};
  // An arc of 0 asks for the exposure straight toward r, at 100 world units each: exposure 3 lets
  // r be at most 300 units away.
  const float reach =
      100.0f * static_cast<float>(Path_NodeExposureMaxArc(node, Math_VectorToYaw(d), 0.0f, BOT_LAYER_PRONE));
  if (Distance(node, at) > reach) return 0;
  // Being seen from p and its links raises the score, while a low prone exposure and a low summary
  // keep the spot tucked away: a summary of 51 still earns 80.
  const int32_t total = Bot_Round(SV_BotNodeScoreSeenFrom(node, p)) + Bot_Round(2.0f * SV_BotNodeScoreDanger(node, q)) +
                        Bot_Round(2.0f * SV_BotNodeScoreProneTotal(node)) +
                        Bot_Round((1.0f - static_cast<float>(Path_NodeExposureSummary(node)) / 255.0f) * 100.0f);
  return Sum(total);
}

uint32_t SV_BotScoreAerialTarget(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  if (!node || SV_BotNodeRejected(node, q)) return 0;
  // Standing exposure counts as a gain, up to a sum of 130: 65 gives 50, which the weight of 0.8
  // turns into 40. With the sky share on top, a node reaches 180 at most.
  const float m = static_cast<float>(Path_NodeExposureSum(node, BOT_LAYER_STAND));
  const int32_t open = Bot_Round(std::min(std::max(m, 0.0f), 130.0f) / 130.0f * 100.0f);
  return Sum(Bot_Round(0.8f * static_cast<float>(open)) + Bot_Round(SV_BotNodeScoreSkyFraction(node)));
}

// A yes or no in score form. arg1 is the mask of layers to test here, not a node number.
uint32_t SV_BotScoreExposureVis(int32_t number, const BotNodeQuery* q) {
  const PathNode* node = Node(number);
  return node && Bot_NodeViewReaches(node, q->point1, static_cast<uint32_t>(q->arg1)) ? 100 : 0;
}

// Has to run before the nodes are scored, since the purposes that name it in the table read the
// node of point1 from arg1. Whatever the caller had put there is overwritten.
void SV_BotNodePrepareQuery(BotScoredNode*, int, BotNodeQuery* q) {
  q->arg1 = SV_BotNodeNearestToPoint(q, q->point1);
  // Without the flag arg2 and enemy2 stay as the caller set them, which does no harm because
  // SV_BotNodeScoreAerialCover tests the same flag.
  if (!(q->flags & BOT_NQ_AVOID_AERIAL_ENEMIES)) return;
  // Reset first, so that a slot left unfilled is skipped by the aerial score.
  q->arg2 = q->enemy2 = BOT_NODE_ENTITY_NONE;
  GameEntity* asker = Bot_QueryAsker(q);
  int found = 0;
  // Takes the first two matches in list order, not the nearest; the mask selects teams 1 and 2.
  for (Sentient* s = Sentient_FirstInTeamMask((1u << 1) | (1u << 2)); s && found < 2;
       s = Sentient_NextInTeamMask(s, (1u << 1) | (1u << 2))) {
    if (!s->ent || !Bot_IsLiveCombatant(s->ent)) continue;
    // Without an asking sentient no side can be told, so aircraft of both teams count.
    if (asker && asker->sentient && Sentient_IsFriendly(asker->sentient, s)) continue;
    if (!Bot_IsAirborneVehicle(s) && !Bot_IsAirborneMover(s)) continue;
    (found++ == 0 ? q->arg2 : q->enemy2) = s->ent->s.number;
  }
}

// Rows are picked by the purpose's number, so their order must follow the purpose constants; a new
// purpose needs its row at the matching place. A null second entry means that the query's
// arguments are used just as the caller set them.
constexpr BotNodePurposeRow kPurposes[BOT_NODE_PURPOSE_COUNT] = {
    {nullptr, nullptr},
    {SV_BotScoreCapture, SV_BotNodePrepareQuery},
    {SV_BotScoreProtect, SV_BotNodePrepareQuery},
    {SV_BotScoreGrenadeFrom, SV_BotNodePrepareQuery},
    {SV_BotScoreGrenadeTarget, SV_BotNodePrepareQuery},
    {SV_BotScoreAmbush, SV_BotNodePrepareQuery},
    {SV_BotScoreSentry, SV_BotNodePrepareQuery},
    {SV_BotScoreTraffic, nullptr},
    {SV_BotScoreExposed, nullptr},
    {SV_BotScoreHide, nullptr},
    {SV_BotScoreHideAnywhere, nullptr},
    {SV_BotScoreHideFrom, nullptr},
    {SV_BotScoreCombat, nullptr},
    {SV_BotScoreCamp, nullptr},
    {SV_BotScoreTrap, nullptr},
    {SV_BotScoreAerialTarget, nullptr},
    {SV_BotScoreExposureVis, nullptr},
};

}  // namespace

// Gives null for a number outside the range, so callers must test the result before using the row.
const BotNodePurposeRow* SV_BotNodePurposeRow(int32_t purpose) {
  return purpose > BOT_NODE_NONE && purpose < BOT_NODE_PURPOSE_COUNT ? &kPurposes[purpose] : nullptr;
}
