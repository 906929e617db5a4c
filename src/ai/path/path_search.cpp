/*
 * Finds paths over the node graph with A*. Path_FindPath picks missing end nodes, turns the
 * request into cost parameters and runs Search; Path_GetPathDistance runs the same Search with
 * link lengths as the only cost. Search keeps its progress in the nodes themselves, stamped with a
 * fresh counter so that values left by earlier searches are ignored. The frontier is a binary heap
 * whose keys live in one static array shared by every list, so a second list must not be used
 * while the first still is.
 */
#include "ai/path/path_search.h"

#include <cmath>
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/ai_sentient.h"
#include "ai/bot_behaviour.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "core/math/math_vector.h"
#include "core/memory/scratch.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"

namespace {

// Squared distances, compared without a square root: 65536 is 256 units, and 262144 below is 512
// units.
constexpr float PATH_FAR_PENALTY_DIST_SQ = 65536.0f;
constexpr float PATH_SPREAD_DIST_SQ = 262144.0f;
constexpr float PATH_FAR_PENALTY_STEP = 5.12f;
constexpr float PATH_FLAG_PENALTY = 1024.0f;
constexpr float PATH_DANGER_TIME_MS = 10000.0f;
// The node mode of an animated agent while the agents' movement does not exist yet.
constexpr int PATH_ANIMATED_NODE_MODE = 1;

uint32_t s_ladderUp, s_ladderDown;

// The open list and its scratch block, given back on every way out of a search.
class OpenListScope {
 public:
  OpenListScope() {
    Scratch_Begin(&buffer_, sizeof(PathOpenList));
    list_ = static_cast<PathOpenList*>(Scratch_GetBuffer(&buffer_));
    std::memset(list_, 0, sizeof(PathOpenList));
  }
  ~OpenListScope() { Scratch_End(&buffer_); }
  // A copy would end the same scratch block a second time in its destructor.
  OpenListScope(const OpenListScope&) = delete;
  OpenListScope& operator=(const OpenListScope&) = delete;
  PathOpenList* list() { return list_; }

 private:
  ScratchBuffer buffer_{};
  PathOpenList* list_ = nullptr;
};

PathNode* NodeAt(uint32_t index) { return &Path_GetData()->nodes[index]; }
// The open list's keys (cost + heuristic) by heap place, moved with their entries: a sift reads
// a place's two children side by side instead of through their node indices.
float s_heapKeys[PATH_MAX_NODES];
// Writes an entry's node, back reference and key together. The heap stays usable only while heap,
// heapPos and s_heapKeys agree, so moves go through here.
void Place(PathOpenList* list, uint32_t place, uint16_t index, float key) {
  list->heap[place] = index;
  list->heapPos[index] = static_cast<uint16_t>(place);
  s_heapKeys[place] = key;
}
float KeyOf(const PathNode* node) { return node->cost + node->heuristic; }

bool IsLadder(const PathNode* node) {
  // The string ids are looked up on the first call, with 0 meaning not yet fetched. A node without
  // an animscript is therefore tested for that first and is never a ladder.
  if (!s_ladderUp) {
    s_ladderUp = SL_GetString("ladder_up", 0);
    s_ladderDown = SL_GetString("ladder_down", 0);
  }
  return node->animscript && (node->animscript == s_ladderUp || node->animscript == s_ladderDown);
}

// Null for a number out of range or an entity not in use. The filters below take null as no walker
// and then restrict nothing on its account.
const GameEntity* WalkerOf(uint16_t entNum) {
  if (entNum >= MAX_GENTITIES) return nullptr;
  const GameEntity* ent = &G_GetEntities()[entNum];
  return ent->inUse ? ent : nullptr;
}

// Turns a fraction x and a weight into a cost. A positive weight charges high x, a negative one
// charges low x: x 0.25 costs 128 at weight 2 and 384 at weight -2. x must stay within 0 to 1, or
// a negative weight could yield a negative cost.
float Term(float x, float w) {
  if (w == 0.0f) return 0.0f;
  return w > 0.0f ? x * 256.0f * w : (1.0f - x) * 256.0f * -w;
}

float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

// Sums the cost of the danger entries for one node. The loop stops at the first null node or zero
// weight, so entries must be packed from index 0; one placed after a gap is not read.
float DangerTerms(const PathCostParams* params, const PathNode* n) {
  float v = 0.0f;
  float nodePos[3];
  Path_GetNodeOrigin(n, nodePos);
  for (int i = 0; i < PATH_DANGER_ENTRIES && params->dangerNodes[i] && params->dangerWeights[i] != 0.0f; i++) {
    const PathNode* entry = params->dangerNodes[i];
    float d[3];
    Path_GetNodeOrigin(entry, d);
    float x = 0.0f;
    if (Path_NodeExposedTo(n, nodePos, d, params->exposureTeamMask)) {
      if (n == entry) {
        // The entry's own node has no direction from itself, so it counts as fully in danger
        // without the angle test.
        x = 1.0f;
      } else {
        const float dir[3] = {nodePos[0] - d[0], nodePos[1] - d[1], nodePos[2] - d[2]};
        const float inv = Math_FastInvSqrt(Vec3_LengthSquared(dir));
        const float dot = (dir[0] * params->dangerDirs[i][0] + dir[1] * params->dangerDirs[i][1] +
                           dir[2] * params->dangerDirs[i][2]) *
                          inv;
        // The dot product is the cosine of the angle between the entry's direction and the way to
        // this node when that direction has unit length. A larger dangerMinDot thus means a
        // narrower cone.
        if (dot >= params->dangerMinDot[i]) x = 1.0f;
      }
    }
    // A radius of 0 or less means no distance limit. Within range the term is added even for x 0,
    // because a negative weight charges the unexposed node: weight -1 costs it 256.
    if (params->dangerRadiusSq[i] <= 0.0f || Vec3_DistanceSquared(d, n->origin) < params->dangerRadiusSq[i]) {
      v += Term(x, params->dangerWeights[i]);
    }
  }
  return v;
}

// The open list: a binary heap of node indices by cost + heuristic, each node's place beside.
// Both sifts carry the moving entry's key in a hole instead of swapping.
void SiftUp(PathOpenList* list, uint32_t place) {
  const uint16_t moving = list->heap[place];
  const float key = s_heapKeys[place];
  while (place > 0) {
    const uint32_t parent = (place - 1) / 2;
    const float parentKey = s_heapKeys[parent];
    // Only a strictly greater key stops the climb, so an entry that ties with its parent passes it
    // and the newer of two equal entries is taken first.
    if (key > parentKey) break;
    Place(list, place, list->heap[parent], parentKey);
    place = parent;
  }
  Place(list, place, moving, key);
}

void SiftDown(PathOpenList* list, uint32_t place) {
  const uint16_t moving = list->heap[place];
  const float key = s_heapKeys[place];
  const uint32_t count = list->count;
  for (;;) {
    const uint32_t left = 2 * place + 1, right = left + 1;
    if (left >= count) break;
    uint32_t best = place;
    float bestKey = key;
    const float leftKey = s_heapKeys[left];
    if (bestKey > leftKey) {
      best = left;
      bestKey = leftKey;
    }
    // Compared with the smaller of the entry and its left child, so the hole goes to the least of
    // the three. With key 9 over children 4 and 3, the 3 moves up.
    if (right < count && bestKey > s_heapKeys[right]) {
      best = right;
      bestKey = s_heapKeys[right];
    }
    if (best == place) break;
    Place(list, place, list->heap[best], bestKey);
    place = best;
  }
  Place(list, place, moving, key);
}

// A node may be in the list once only, as heapPos holds a single place for it. Search ensures this
// by stamping a node with its counter before pushing it.
void Push(PathOpenList* list, const PathNode* node, uint16_t index) {
  Place(list, list->count, index, KeyOf(node));
  list->count++;
  if (list->count > 1) SiftUp(list, list->count - 1);
}

void Pop(PathOpenList* list) {
  // The mark is larger than any count, so a later Update finds the node outside the heap. The list
  // must not be empty here, or the count would wrap.
  list->heapPos[list->heap[0]] = PATH_OPEN_TAKEN;
  list->count--;
  // With the last entry gone, heap[0] is still the node just taken. Placing it again would
  // overwrite its taken mark with place 0.
  if (!list->count) return;
  Place(list, 0, list->heap[list->count], s_heapKeys[list->count]);
  if (list->count > 1) SiftDown(list, 0);
}

// Gives a listed node a cheaper route. The entry is sifted only towards the top, so cost must not
// be higher than before. False means the node was already taken; it keeps its cost and parent and
// is not opened again. The node must have been pushed in this search, since a node never listed
// has heapPos 0 and would pass for the top entry.
bool Update(PathOpenList* list, const PathNode* nodes, PathNode* node, PathNode* parent, float cost) {
  const uint32_t index = static_cast<uint32_t>(node - nodes);
  const uint32_t place = list->heapPos[index];
  if (place >= list->count) return false;
  node->cost = cost;
  node->parentNode = parent;
  s_heapKeys[place] = KeyOf(node);
  if (list->count >= 2) SiftUp(list, place);
  return true;
}

// What one search differs in: the full cost model with a path to build, or the bare distance.
struct SearchMode {
  const PathDistanceQuery* distance;  // null: the full search
};

// The links of a node the walker may take, by the filters every search shares.
bool LinkAllowed(const PathRequest* request, const PathNode* node, const PathNode* next, const PathLink* link,
                 int side) {
  // A badPlaceAvoid of 1 or more closes links through bad places; below 1 they stay open and
  // Search adds a cost instead.
  if (request->badPlaceAvoid >= 1.0f && link->badPlaceCount[side]) return false;
  // Links that do not run from a begin type to an end type are accepted here, so neither the
  // traverse tests nor the claim tests below apply to them.
  if (!((1u << node->type) & PATH_TYPES_BEGIN) || !((1u << next->type) & PATH_TYPES_END)) return true;
  if (node->target && node->target == next->targetname) {
    if (!request->allowAnyTraverse && !SV_BotIsWalkTraversal(node)) return false;
    if (!request->allowLadders && IsLadder(node)) return false;
    if (!Path_TraverseUsableBy(node, next, request->entNum)) return false;
  }
  const GameEntity* walker = WalkerOf(request->entNum);
  if (walker && walker->sentient) {
    const uint32_t team = walker->sentient->team;
    // The subtraction is unsigned: team 1 gives side 0, team 2 gives side 1, and team 0 wraps to a
    // huge number and also gives side 1.
    const int s = team - 1 < 1 ? 0 : 1;
    // The claim counter is read first, so that the owner handles are looked up only for nodes with
    // a claim on this side.
    if (node->overlapClaims[s] && Path_IsClaimedByOther(request->entNum, node, s)) return false;
    if (next->overlapClaims[s] && Path_IsClaimedByOther(request->entNum, next, s)) return false;
  }
  return true;
}

float PathLength(const PathDistanceQuery* query, const float* target, const PathNode* goal) {
  const PathNode* start = goal;
  // Follows the parents back to the node the search began at. The step limit ends the walk even if
  // the parent links formed a loop.
  for (uint32_t steps = 0; start->parentNode && steps < PATH_MAX_NODES; steps++) start = start->parentNode;
  const float a[3] = {target[0] - goal->origin[0], target[1] - goal->origin[1], target[2] - goal->origin[2]};
  const float b[3] = {query->startPos[0] - start->origin[0], query->startPos[1] - start->origin[1],
                      query->startPos[2] - start->origin[2]};
  // Joins the legs off the graph to the cost between the nodes: 30 units to the goal, 400 along
  // links and 20 from the start make 450.
  return Vec3_Length(a) + goal->cost + Vec3_Length(b);
}

// Returns 0 when the frontier runs dry. With a distance query it writes the length and returns 1;
// without a path it returns 1 for reachable; otherwise the result is that of Path_Build. params
// must already hold goalNode, and startPos too when node costs are used.
int Search(PathRequest* request, int32_t team, bool hasGoalPos, PathCostParams* params, PathDistanceQuery* distance) {
  OpenListScope scope;
  PathOpenList* list = scope.list();
  if (request->path) request->path->entNum = request->entNum;
  // Index into a link's bad-place counters: team 0 uses the first, teams 1 and up share the
  // second. team must not be negative, since it would be used as the index unchanged.
  const int side = team < 1 ? team : 1;
  PathNode* start = request->startNode;
  float target[3] = {request->goalPos[0], request->goalPos[1], request->goalPos[2]};
  Path_NodeWorldToLocal(start, target);
  const uint32_t counter = Path_NextSearchCounter();
  start->searchFrame = counter;
  start->parentNode = nullptr;
  start->cost = 0.0f;
  start->nodeCost = 0.0f;
  start->heuristic = 0.0f;
  PathNode* nodes = Path_GetData()->nodes;
  Push(list, start, static_cast<uint16_t>(start - nodes));
  while (list->count) {
    PathNode* node = &nodes[list->heap[0]];
    // Tested when the goal reaches the top, not when it is first seen, so a cheaper route found
    // meanwhile can still replace its parent. The test also comes before Path_NodeUsableBy, so a
    // goal node the walker may not use can still end a path.
    if (node == params->goalNode) {
      if (distance) {
        distance->length = PathLength(distance, target, node);
        return 1;
      }
      if (!request->path) return 1;
      return Path_Build(request->path, request->startPos, target, start, node, hasGoalPos,
                        request->allowAnyTraverse != 0, request->randomFlagCosts != 0);
    }
    Pop(list);
    // A node the walker may not use opens none of its links.
    const int linkCount = Path_NodeUsableBy(node, request->entNum) ? node->linkCount : 0;
    for (int i = 0; i < linkCount; i++) {
      const PathLink* link = &node->links[i];
      PathNode* next = &nodes[link->nodeNum];
      if (!LinkAllowed(request, node, next, link, side)) continue;
      // Limits how far a node may lie from the start in a straight line, not how long the route
      // grows.
      if (distance && Vec3_DistanceSquared(next->origin, distance->startPos) > distance->maxDistSq) continue;
      // Without a traverse factor every link costs its length.
      const float linkCost = distance || params->traverseFactor == 0.0f ? link->dist : Path_LinkCost(params, node, i);
      if (next->searchFrame == counter) {
        // Reuses the stored node cost. Path_NodeCost moves its rotor on at each call, so asking
        // again could price the same node differently and make the comparison meaningless.
        const float c = linkCost + node->cost + next->nodeCost;
        if (c < next->cost) Update(list, nodes, next, node, c);
        continue;
      }
      next->searchFrame = counter;
      next->nodeCost = distance ? 0.0f : Path_NodeCost(params, next, target);
      if (request->badPlaceAvoid < 1.0f && link->badPlaceCount[side]) {
        // Scaled by the caller's avoidance: 0.5 adds 128000, which leaves the link as a last
        // resort, and 0 adds nothing.
        next->nodeCost += request->badPlaceAvoid * PATH_BAD_PLACE_COST;
      }
      const float h[3] = {target[0] - next->origin[0], target[1] - next->origin[1], target[2] - next->origin[2]};
      next->heuristic = std::sqrt(Vec3_LengthSquared(h));
      next->parentNode = node;
      // The node's own cost is part of its total, so it is carried along to every node reached
      // through it. cost and heuristic must both be set before Push, which takes the key from
      // them.
      next->cost = linkCost + node->cost + next->nodeCost;
      Push(list, next, link->nodeNum);
    }
    node->openIndex = 0;
  }
  return 0;
}

}  // namespace

// ---- open list ----

void Path_OpenPush(PathOpenList* list, PathNode* node) {
  Push(list, node, static_cast<uint16_t>(Path_NodeIndex(node)));
}
// A caller may have changed the entry's node: its key is taken again.
void Path_OpenSiftUp(PathOpenList* list, uint32_t place) {
  if (place >= list->count) return;
  s_heapKeys[place] = KeyOf(NodeAt(list->heap[place]));
  SiftUp(list, place);
}
void Path_OpenPop(PathOpenList* list) { Pop(list); }
void Path_OpenSiftDown(PathOpenList* list, uint32_t place) {
  if (place >= list->count) return;
  s_heapKeys[place] = KeyOf(NodeAt(list->heap[place]));
  SiftDown(list, place);
}
PathNode* Path_OpenTop(const PathOpenList* list) { return list->count ? NodeAt(list->heap[0]) : nullptr; }
bool Path_OpenUpdate(PathOpenList* list, PathNode* node, PathNode* parent, float cost) {
  return Update(list, Path_GetData()->nodes, node, parent, cost);
}

// ---- filters ----

bool Path_NodeUsableBy(const PathNode* node, uint16_t entNum) {
  // Without a live walker every node is usable.
  const GameEntity* ent = WalkerOf(entNum);
  if (!ent) return true;
  const bool animated = ent->agent && SV_IsAnimatedAgent(ent);
  if (node->spawnflags & PNF_NOT_PLAYERS) {
    if (ent->client) return false;
    if (ent->agent && !animated) return false;
    if (animated && PATH_ANIMATED_NODE_MODE == 0) return false;
  }
  // With the mode constant at 1, animated agents pass the player filter above and are held back by
  // this flag instead.
  if ((node->spawnflags & PNF_NOT_NODE_MODE_1) && animated && PATH_ANIMATED_NODE_MODE == 1) return false;
  if (node->spawnflags & PNF_NO_STAND) {
    if (const PlayerState* ps = G_GetClientOrAgentState(ent)) {
      // A node without standing room needs a walker that may crouch; if the node also rules out
      // crouching, the walker must be allowed to go prone as well. Entities without a player state
      // are not tested.
      if (ps->moveFlags & PMF_NO_CROUCH) return false;
      if ((node->spawnflags & PNF_NO_CROUCH) && (ps->moveFlags & PMF_NO_PRONE)) return false;
    }
  }
  return true;
}

bool Path_TraverseUsableBy(const PathNode* begin, const PathNode* end, uint16_t entNum) {
  const GameEntity* ent = WalkerOf(entNum);
  // Only bots and agents are limited in the traverses they take; other walkers and no walker at
  // all pass.
  if (!ent || !SV_IsBotOrAgent(ent)) return true;
  if (SV_IsAnimatedAgent(ent)) return SV_AnimatedAgentAllowsPass(begin, end, ent);
  return SV_BotTraversalAllowed(begin);
}

Sentient* Path_GetNodeOwner(const PathNode* node, int i, int side) {
  if (i == 0) return SentientHandle_GetSentient(&node->owner[side]);
  const int16_t overlap = node->overlapNodes[i - 1];
  // A negative index marks an unused overlap slot.
  if (overlap < 0) return nullptr;
  return SentientHandle_GetSentient(&Path_GetData()->nodes[overlap].owner[side]);
}

// Looks at the node and its two overlap nodes, as a walker on any of them would be in the way. The
// walker's own claim does not count, so it can path through the node it holds.
bool Path_IsClaimedByOther(uint16_t entNum, const PathNode* node, int side) {
  for (int i = 0; i < 3; i++) {
    const Sentient* owner = Path_GetNodeOwner(node, i, side);
    if (owner && owner->ent && owner->ent->s.number != entNum) return true;
  }
  return false;
}

// ---- costs ----

float Path_LinkCost(const PathCostParams* params, const PathNode* node, int link) {
  const PathLink* l = &node->links[link];
  if (params->traverseFactor == 0.0f) return l->dist;
  const PathNode* next = NodeAt(l->nodeNum);
  if (!Path_IsTraverseLink(node, next)) return l->dist;
  float a[3], b[3];
  Path_GetNodeOrigin(node, a);
  Path_GetNodeOrigin(next, b);
  // The factor applies to traverses that climb, stay level or drop less than a jump height. Longer
  // drops cost their plain length.
  return a[2] - b[2] < BG_GetJumpHeight() ? params->traverseFactor * l->dist : l->dist;
}

// Prices one node for Search, which calls it once per node when first seen. It changes params:
// each call moves rotor to the next of the four random penalties, so neighbouring nodes are priced
// differently and routes vary.
float Path_NodeCost(PathCostParams* params, const PathNode* n, const float* target) {
  const float dStartSq = Vec3_DistanceSquared(params->startPos, n->origin);
  float v = 0.0f;
  // Only nodes more than 256 units from both ends take the random penalty, which leaves the
  // approach to start and goal undisturbed.
  if (dStartSq > PATH_FAR_PENALTY_DIST_SQ && Vec3_DistanceSquared(target, n->origin) > PATH_FAR_PENALTY_DIST_SQ) {
    v = params->farPenalty[params->rotor];
  }
  v += static_cast<float>(n->pathUsers) * params->userPenalty;
  // One more user's worth of cost when the stored use distance is greater than this walker's
  // distance to the node.
  if (n->minusedistsq > 1.0f && n->minusedistsq > dStartSq) v += params->userPenalty;
  if (n->spawnflags & PNF_PENALTY) v += params->flagPenalty[params->rotor];
  // A weight of 0 adds nothing: its table is not read.
  if (params->skyWeight != 0.0f) v += Term(Path_NodeSkyBit(n) ? 1.0f : 0.0f, params->skyWeight);
  if (params->exposureWeight != 0.0f) {
    v += Term(static_cast<float>(Path_NodeExposureSum(n, params->exposureTeamMask)) / 2040.0f, params->exposureWeight);
  }
  if (params->halfExposureWeight != 0.0f) {
    v += Term(static_cast<float>(Path_NodeExposureMaxArc(n, 0.0f, 180.0f, params->exposureTeamMask)) / 255.0f,
              params->halfExposureWeight);
  }
  if (params->exposureByteWeight != 0.0f) {
    v += Term(static_cast<float>(Path_NodeExposureSummary(n)) / 255.0f, params->exposureByteWeight);
  }
  if (params->dangerWeights[0] != 0.0f) v += DangerTerms(params, n);
  if (params->dangerTimeWeight != 0.0f) {
    const float age = static_cast<float>(G_GetLevel()->time - Path_NodeDangerTime(n, params->dangerTimeTeam));
    // Danger fades over ten seconds: 2500 ms after it was noted x is 0.75, and at weight 1 the
    // node costs 192. The clamp gives 0 for older danger and 1 for a time ahead of the level
    // clock.
    v += Term(Clamp01(1.0f - age / PATH_DANGER_TIME_MS), params->dangerTimeWeight);
  }
  if (params->avoidRadius > 0.0f && params->avoidWeight != 0.0f) {
    const float d[3] = {params->avoidPos[0] - n->origin[0], params->avoidPos[1] - n->origin[1],
                        params->avoidPos[2] - n->origin[2]};
    // Falls off linearly from the centre: with radius 400 a node 100 units away gives 0.75. The
    // radius test above also keeps this from dividing by zero.
    v += Term(Clamp01((params->avoidRadius - Vec3_Length(d)) / params->avoidRadius), params->avoidWeight);
  }
  if (params->useZonePenalties && params->zonePenalties) {
    const uint8_t zone = Path_GetNodeZone(n);
    if (zone < PATH_ZONE_NONE) v += params->zonePenalties[zone];
  }
  // Doubles the cost of path nodes without standing room, with a floor of 512: 100 becomes 512 and
  // 300 becomes 600. It must follow all the additions so that it covers them.
  if ((n->spawnflags & PNF_NO_STAND) && n->type == NODE_PATHNODE) v = 2.0f * (v > 256.0f ? v : 256.0f);
  params->rotor = (params->rotor + 1) % 4;
  return v;
}

// Copies the weights and draws the random penalties for one search. It clears params first, so
// goalNode and startPos have to be set afterwards. The request's goalNode should already be found,
// since without it no spread is applied.
void Path_InitCostParams(PathCostParams* params, const PathRequest* request) {
  *params = {};
  const Path* path = request->path;
  uint32_t spread = 0;
  if (path && request->goalNode &&
      Vec3_DistanceSquared(request->goalNode->origin, request->startPos) > PATH_SPREAD_DIST_SQ) {
    spread = path->randomSpread;
  }
  std::memcpy(params->dangerWeights, request->dangerWeights, sizeof(params->dangerWeights));
  if (request->dangerWeights[0] != 0.0f) {
    std::memcpy(params->dangerNodes, request->dangerNodes, sizeof(params->dangerNodes));
    std::memcpy(params->dangerDirs, request->dangerDirs, sizeof(params->dangerDirs));
    std::memcpy(params->dangerMinDot, request->dangerMinDot, sizeof(params->dangerMinDot));
    std::memcpy(params->dangerRadiusSq, request->dangerRadiusSq, sizeof(params->dangerRadiusSq));
  }
  params->exposureTeamMask = request->exposureTeamMask;
  params->skyWeight = request->skyWeight;
  params->exposureWeight = request->exposureWeight;
  params->halfExposureWeight = request->halfExposureWeight;
  params->exposureByteWeight = request->exposureByteWeight;
  params->dangerTimeWeight = request->dangerTimeWeight;
  std::memcpy(params->avoidPos, request->avoidPos, sizeof(params->avoidPos));
  params->avoidWeight = request->avoidWeight;
  params->avoidRadius = request->avoidRadius;
  params->zonePenalties = request->zonePenalties;
  params->useZonePenalties = request->useZonePenalties;
  params->traverseFactor = request->traverseFactor;
  params->dangerTimeTeam = path ? path->team : 0;
  for (float& p : params->farPenalty) {
    // The cast to unsigned keeps the remainder from going negative. A spread of 50 gives penalties
    // from 0 to 250.88.
    p = spread ? static_cast<float>(static_cast<uint32_t>(G_RandomInt()) % spread) * PATH_FAR_PENALTY_STEP : 0.0f;
  }
  if (request->randomFlagCosts) {
    int32_t r = G_RandomInt();
    int32_t b = G_RandomInt() % 4;
    if (b < 0) b += 4;
    // Clearing one random bit leaves at least one of the four slots free of the penalty: low bits
    // 1111 with b 2 become 1011, so slot 2 costs nothing.
    r &= ~(1 << b);
    for (int i = 0; i < 4; i++) params->flagPenalty[i] = (r >> i) & 1 ? PATH_FLAG_PENALTY : 0.0f;
  }
  params->userPenalty = PATH_USER_PENALTY;
}

// ---- searches ----

bool Path_FindRequestNodes(PathRequest* request) {
  // Nodes the caller has set are kept; the nearest-node lookup only fills the gaps.
  const uint32_t mask = request->path ? request->path->traceMask : PATH_DEFAULT_TRACE_MASK;
  if (!request->goalNode) request->goalNode = Path_FindNearestNode(request->goalPos, mask, nullptr);
  if (!request->startNode) request->startNode = Path_FindNearestNode(request->startPos, mask, nullptr);
  return request->goalNode && request->startNode;
}

int Path_FindPath(PathRequest* request) {
  // The nodes must be known before the cost parameters, which measure the distance to the goal
  // node.
  if (!Path_FindRequestNodes(request)) return 0;
  PathCostParams params;
  Path_InitCostParams(&params, request);
  params.goalNode = request->goalNode;
  std::memcpy(params.startPos, request->startPos, sizeof(params.startPos));
  return Path_AStar(request, request->path ? static_cast<int32_t>(request->path->team) : 0, true, &params);
}

int Path_AStar(PathRequest* request, int32_t team, bool hasGoalPos, PathCostParams* params) {
  return Search(request, team, hasGoalPos, params, nullptr);
}

float Path_GetPathDistance(const float* startPos, const float* goalPos, float maxDist, uint32_t allowTraverses) {
  if (!Path_GetData()) return -1.0f;
  PathRequest request = {};
  request.startPos = startPos;
  request.goalPos = goalPos;
  request.allowAnyTraverse = request.allowLadders = allowTraverses;
  request.entNum = PATH_ENTITY_NONE;
  // Closes links through bad places, so no bad-place cost can enter the returned length.
  request.badPlaceAvoid = 1.0f;
  request.goalNode = Path_FindNearestNode(goalPos, PATH_DEFAULT_TRACE_MASK, nullptr);
  request.startNode = Path_FindNearestNode(startPos, PATH_DEFAULT_TRACE_MASK, nullptr);
  if (!request.goalNode || !request.startNode) return -1.0f;
  PathDistanceQuery query = {request.startNode, request.goalNode, {startPos[0], startPos[1], startPos[2]},
                             {goalPos[0], goalPos[1], goalPos[2]}, maxDist * maxDist, 0.0f};
  // The weights can stay zero, as a distance search skips Path_NodeCost and Path_LinkCost. Only
  // the goal node is needed.
  PathCostParams params = {};
  params.goalNode = request.goalNode;
  return Search(&request, 2, true, &params, &query) ? query.length : -1.0f;
}
