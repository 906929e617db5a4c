/*
 * Floods the path graph outward from a node and turns what it reaches into candidates to look at,
 * walk to or scout. Path_SweepBuild scores and packs them into a sweep; Path_SweepNext then works
 * through that sweep call after call, counting sightings, dropping entries and remembering its
 * pick, until liveCount is 0 and a new build is needed. Path_WalkAhead takes the best entry of a
 * throwaway sweep, while Path_CollectFarNodes floods without one. Costs and list links live in the
 * nodes themselves, so starting a flood destroys the search state of the one before.
 */
#include "ai/path/path_sweep.h"

#include <cmath>
#include <cstring>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_path.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_records.h"

namespace {

constexpr float SWEEP_DIR_MIN_LENGTH = 0.1f;
constexpr float SWEEP_AWAY_MIN_DOT = -0.1f;
constexpr float SWEEP_BOT_REACHED_SQ = 2025.0f;
constexpr float SWEEP_LOOK_HEIGHT = 40.0f;
constexpr int SWEEP_PATIENT_LIMIT = 15;
constexpr int SWEEP_LIMIT = 6;
constexpr float SWEEP_FACING_DOTS[3] = {0.77f, 0.1f, -0.4f};

// Unit horizontal direction from a to b; zero when they stand on one vertical.
void FlatDir(const float* a, const float* b, float* out) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  out[0] = len > 0.0f ? dx / len : 0.0f;
  out[1] = len > 0.0f ? dy / len : 0.0f;
}

// Node takes bits 0 to 13, score 14 to 26, checks 27 to 31. Nothing is masked here, so an
// oversized value would spill into the next field. Node 5, score 1000 and 2 checks give 5 +
// 16384000 + 268435456 = 284819461.
uint32_t Entry(uint32_t node, uint32_t score, uint32_t checks) {
  return node | (score << PATH_SWEEP_SCORE_SHIFT) | (checks << PATH_SWEEP_CHECK_SHIFT);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The distance score: 1000 at the preferred distance, falling to 0 at 0 and at far.
int32_t DistanceScore(float d, float nearDist, float farDist) {
  const float off = std::fabs(d - nearDist);
  // Each side of nearDist has its own slope. With nearDist 200 and farDist 600, a node at 100
  // scores 500 and so does one at 400.
  const float s = d <= nearDist ? 1.0f - off / nearDist : 1.0f - off / (farDist - nearDist);
  return static_cast<int32_t>(Clamp01(s) * 1000.0f);
}

// The distance score blended with how well the direction from the origin to the node lines up.
int32_t BlendDirection(int32_t score, const float* flatDir, const float* origin, const float* n, float speed) {
  float u[2];
  FlatDir(origin, n, u);
  // A dot product of 0.7 or less counts as 0 and a perfect line-up as 1000. The two weights add up
  // to 1, and a slower speed moves weight from direction to distance. At full speed a distance
  // score of 1000 drops to about 450 for a node off the direction; at speed 0 it keeps about 650.
  const int32_t c =
      static_cast<int32_t>(Clamp01((u[0] * flatDir[0] + u[1] * flatDir[1] - 0.7f) * 3.3333333f) * 1000.0f);
  const float g = (1.0f - speed / PATH_SWEEP_MAX_SPEED) * 0.2f;
  const float dirWeight = (c < 1 ? 0.55f : 0.4f) - g;
  const float distWeight = g + (c > 0 ? 0.6f : 0.45f);
  return static_cast<int32_t>(dirWeight * static_cast<float>(c) + distWeight * static_cast<float>(score));
}

void StartFlood(PathNode* start, PathWorkList* list) {
  Path_ClearSearchData();
  // The floods take a cost above 0 to mean already reached, so the start needs a small positive
  // cost or a link back would queue it again.
  start->cost = 0.5f;
  list->Push(start);
}

// The best score of a group, and its entry.
struct Best {
  int32_t score = -1;
  int32_t node = -1;
  void Offer(uint32_t entry) {
    const int32_t s = static_cast<int32_t>(Path_SweepEntryScore(entry));
    if (s > score) {
      score = s;
      node = static_cast<int32_t>(Path_SweepEntryNode(entry));
    }
  }
};

}  // namespace

void Path_SweepBuild(NodeSweep* sweep, const float* dir, float speed, uint32_t timeMs, GameEntity** seeker,
                     bool awayFromSeeker, uint32_t keepPicked) {
  std::memset(sweep->entries, 0, sizeof(sweep->entries));
  sweep->entryCount = sweep->liveCount = 0;
  sweep->pickIndex = -1;
  sweep->resetFraction = PATH_SWEEP_RESET_FRACTION;
  sweep->keepPicked = keepPicked;
  if (!sweep->startNode || !Path_GetData()) return;
  float flatDir[2] = {0.0f, 0.0f};
  bool useDir = false;
  if (dir) {
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (len > SWEEP_DIR_MIN_LENGTH) {
      useDir = true;
      const bool unit = std::fabs(len - 1.0f) <= 0.01f;
      flatDir[0] = unit ? dir[0] : dir[0] / len;
      flatDir[1] = unit ? dir[1] : dir[1] / len;
    }
  }
  const float r = speed < PATH_SWEEP_MAX_SPEED ? speed : PATH_SWEEP_MAX_SPEED;
  const float t = static_cast<float>(timeMs) / 1000.0f;
  // The outer limit always uses the full speed, the preferred distance the capped one. For 2000 ms
  // at speed 100 with both scales 1, farDist is 340 and nearDist 200.
  const float farDist = t * PATH_SWEEP_MAX_SPEED * sweep->farScale;
  const float nearDist = t * r * sweep->nearScale;
  const GameEntity* from = seeker ? *seeker : nullptr;
  const bool away = awayFromSeeker && from;
  float awayDir[2] = {0.0f, 0.0f};
  if (away) FlatDir(from->currentOrigin, sweep->origin, awayDir);

  PathNode* nodes = Path_GetData()->nodes;
  PathWorkList list;
  StartFlood(sweep->startNode, &list);
  while (PathNode* node = list.Pop()) {
    const float d = node->cost;
    if (!(d < farDist)) continue;
    float n[3];
    Path_GetNodeOrigin(node, n);
    bool candidate = sweep->entryCount < PATH_SWEEP_ENTRIES;
    if (candidate && away) {
      float u[2];
      FlatDir(from->currentOrigin, n, u);
      // Keeps nodes up to about 96 degrees off the line from the seeker through the origin. A
      // rejected node is still expanded below, so the flood can pass through it to nodes that
      // qualify.
      candidate = u[0] * awayDir[0] + u[1] * awayDir[1] > SWEEP_AWAY_MIN_DOT;
    }
    if (candidate) {
      int32_t score = DistanceScore(d, nearDist, farDist);
      if (useDir) score = BlendDirection(score, flatDir, sweep->origin, n, r);
      if (score < 1) score = 1;
      if (score > static_cast<int32_t>(PATH_SWEEP_SCORE_MASK)) score = PATH_SWEEP_SCORE_MASK;
      sweep->entries[sweep->entryCount++] =
          Entry(static_cast<uint32_t>(Path_NodeIndex(node)), static_cast<uint32_t>(score), 0);
      sweep->liveCount++;
    }
    for (int i = 0; i < node->linkCount; i++) {
      PathNode* next = &nodes[node->links[i].nodeNum];
      // The first arrival fixes the cost and nothing lowers it later. As the list is first in
      // first out, that is the route with the fewest links, not necessarily the shortest one.
      if (next->cost > 0.0f) continue;
      next->cost = d + node->links[i].dist;
      list.Push(next);
    }
  }
}

PathNode* Path_SweepBest(const NodeSweep* sweep) {
  Best best;
  for (int i = 0; i < sweep->liveCount; i++) best.Offer(sweep->entries[i]);
  return best.node < 0 ? nullptr : Path_NodeFromIndex(best.node);
}

int32_t Path_SweepNext(NodeSweep* sweep, BotBrain* brain, bool useFacing, bool pick, bool patient) {
  const uint32_t limit = patient ? SWEEP_PATIENT_LIMIT : SWEEP_LIMIT;
  GameEntity* bot = brain->ent;
  if (!bot) return -1;
  PathNode* botNode = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  // With the default fraction of 0.9 the sweep is given up once fewer than a tenth of its entries
  // are left: of 128, 13 still go on and 12 do not. The empty case is tested first to avoid
  // dividing by zero.
  if (sweep->entryCount == 0 ||
      static_cast<float>(sweep->liveCount) / static_cast<float>(sweep->entryCount) < 1.0f - sweep->resetFraction) {
    sweep->liveCount = 0;
    sweep->pickIndex = -1;
  }
  float forward[2] = {0.0f, 0.0f};
  if (useFacing) {
    const float yaw = (brain->ps ? brain->ps->viewAngles[1] : bot->currentAngles[1]) * MATH_DEG2RAD;
    forward[0] = std::cos(yaw);
    forward[1] = std::sin(yaw);
  }
  const bool hadPick = sweep->pickIndex >= 0;
  bool confirmed = false;
  Best groups[3], overall;
  for (int i = 0; i < sweep->liveCount;) {
    uint32_t entry = sweep->entries[i];
    const uint32_t index = Path_SweepEntryNode(entry);
    PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(index));
    float n[3] = {0.0f, 0.0f, 0.0f};
    if (node) Path_GetNodeOrigin(node, n);
    uint32_t checks = Path_SweepEntryChecks(entry);
    if (!node) {
      checks = limit + 1;
    } else if (botNode && Path_NodeAndNeighboursVisible(node, botNode)) {
      if (Vec3_DistanceSquared(bot->currentOrigin, n) < SWEEP_BOT_REACHED_SQ) {
        checks = limit + 1;
      } else {
        const float look[3] = {n[0], n[1], n[2] + SWEEP_LOOK_HEIGHT};
        // Each call in which the bot sees the point adds one check, so an entry goes at its 7th
        // sighting, or its 16th when patient.
        if (Brain_CanSeePoint(brain, look, brain->viewConeCos, brain->peripheralConeCos, brain->maxsightdistsqrd,
                              ENTITYNUM_NONE, 0)) {
          checks++;
        }
      }
    }
    if (checks > limit) {
      // The last live entry fills the gap and i stays put, so the moved entry is examined next.
      sweep->entries[i] = sweep->entries[--sweep->liveCount];
      continue;
    }
    entry = Entry(index, Path_SweepEntryScore(entry), checks);
    sweep->entries[i++] = entry;
    if (confirmed) continue;
    // The earlier pick holds for as long as its entry lives, even with checks on it, so the bot
    // does not switch targets at every call. The loop still runs on to update the remaining
    // entries.
    if (pick && static_cast<int32_t>(index) == sweep->pickIndex) {
      confirmed = true;
      continue;
    }
    if (checks != 0 && !sweep->keepPicked) continue;
    if (botNode && Path_NodesVisible(node, botNode)) continue;
    if (useFacing) {
      float u[2];
      FlatDir(bot->currentOrigin, n, u);
      const float dot = u[0] * forward[0] + u[1] * forward[1];
      // The groups reach to about 40, 84 and 114 degrees from the facing. A node further behind is
      // offered to overall alone and wins only when all three groups are empty.
      for (int g = 0; g < 3; g++) {
        if (dot > SWEEP_FACING_DOTS[g]) {
          groups[g].Offer(entry);
          break;
        }
      }
    }
    overall.Offer(entry);
  }
  if (!pick) return overall.node;
  int32_t answer = -1;
  if (confirmed) {
    answer = sweep->pickIndex;
  } else if (sweep->keepPicked || !hadPick) {
    answer = overall.node;
    if (useFacing) {
      for (const Best& g : groups) {
        if (g.node >= 0) {
          answer = g.node;
          break;
        }
      }
    }
  }
  if (answer < 0 || !(confirmed || sweep->keepPicked || !hadPick)) sweep->liveCount = 0;
  sweep->pickIndex = answer;
  return answer;
}

PathNode* Path_FindNearestNodeWide(const float* origin, float radius) {
  // Static, so calls share one buffer and must not overlap.
  static NodeHit s_hits[PATH_WIDE_CANDIDATES];
  const NodeQuery query = {origin,
                           PATH_DEFAULT_TRACE_MASK,
                           PATH_TYPES_ALL_BUT_ERROR,
                           radius,
                           nullptr,
                           &g_pathShapeStand,
                           0,
                           ENTITYNUM_NONE,
                           0,
                           0,
                           1};
  uint32_t count = 0;
  if (PathNode* node = Path_FindReachableNode(&query, s_hits, PATH_WIDE_CANDIDATES, &count)) return node;
  return Path_FindNearestNodeLinear(origin, radius);
}

uint32_t Path_FindScoutNodes(const float* origin, uint32_t* outIndices, uint32_t max) {
  if (!Path_GetData()) return 0;
  PathNode* start = Path_FindNearestNodeWide(origin, PATH_SCOUT_SEARCH_RADIUS);
  return start ? Path_CollectFarNodes(start, outIndices, max) : 0;
}

void Path_AddSpreadNode(uint32_t* list, uint32_t* count, uint32_t nodeIndex, const PathNode* node) {
  float n[3];
  Path_GetNodeOrigin(node, n);
  for (uint32_t i = 0; i < *count; i++) {
    if (list[i] == nodeIndex) return;
    float m[3];
    Path_GetNodeOrigin(Path_NodeFromIndex(static_cast<int32_t>(list[i])), m);
    if (Vec3_DistanceSquared(m, n) < PATH_SPREAD_MIN_DIST_SQ) return;
  }
  // There is no bound check here: the caller must leave room for one more index, as
  // Path_CollectFarNodes does by testing count before each pop.
  list[(*count)++] = nodeIndex;
}

uint32_t Path_CollectFarNodes(PathNode* start, uint32_t* outIndices, uint32_t max) {
  PathWorkList list;
  StartFlood(start, &list);
  float sizeX = 0.0f, sizeY = 0.0f;
  Bot_GetLevelSize(&sizeX, &sizeY);
  // Four fifths of the mean level size: 1500 by 2500 gives 1600.
  float reach = 0.8f * (sizeX + sizeY) / 2.0f;
  if (reach > PATH_SCOUT_MAX_REACH || (sizeX == 0.0f && sizeY == 0.0f)) reach = PATH_SCOUT_MAX_REACH;
  // Each node carries in nodeCost the last node on its way that the start could see.
  start->nodeCost = static_cast<float>(Path_NodeIndex(start));
  PathNode* nodes = Path_GetData()->nodes;
  uint32_t count = 0;
  while (count < max) {
    PathNode* node = list.Pop();
    if (!node) break;
    // A node out of the start's sight keeps the index inherited from the node that reached it, so
    // what is collected at the edge is the last visible point on the way there. Node indices are
    // small enough for a float to hold exactly.
    if (Path_NodesVisible(start, node)) node->nodeCost = static_cast<float>(Path_NodeIndex(node));
    const uint32_t tag = static_cast<uint32_t>(node->nodeCost);
    if (node->cost >= reach) {
      Path_AddSpreadNode(outIndices, &count, tag, &nodes[tag]);
      continue;
    }
    for (int i = 0; i < node->linkCount; i++) {
      PathNode* next = &nodes[node->links[i].nodeNum];
      if (next->cost > 0.0f) continue;
      next->cost = node->cost + node->links[i].dist;
      next->nodeCost = node->nodeCost;
      list.Push(next);
    }
  }
  return count;
}

PathNode* Path_WalkAhead(PathWalkState* state, const float* direction, float speed, int ms) {
  if (!state->node || ms <= 0) return nullptr;
  NodeSweep sweep = {};
  std::memcpy(sweep.origin, state->origin, sizeof(sweep.origin));
  sweep.startNode = state->node;
  sweep.nearScale = state->weights[0];
  sweep.farScale = state->weights[1];
  Path_SweepBuild(&sweep, direction, speed, static_cast<uint32_t>(ms), nullptr, false, 0);
  return Path_SweepBest(&sweep);
}
