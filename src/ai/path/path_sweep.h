#pragma once
// Node sweeps: the graph flooded outward from a node by path distance, the reached nodes scored
// by how well they match a preferred distance and direction, handed out one at a time as a bot
// looks at them; and the scouting nodes at the edge of what a point sees. Both use the nodes'
// search fields, so they never interleave with a path search (server thread).

#include <cstdint>

#include "ai/path/path_data.h"

struct BotBrain;
struct GameEntity;

constexpr int PATH_SWEEP_ENTRIES = 128;
constexpr float PATH_SWEEP_RESET_FRACTION = 0.9f;
constexpr float PATH_SWEEP_MAX_SPEED = 170.0f;
constexpr uint32_t PATH_SWEEP_INDEX_MASK = 0x3fff;
constexpr uint32_t PATH_SWEEP_SCORE_SHIFT = 14;
constexpr uint32_t PATH_SWEEP_SCORE_MASK = 0x1fff;
constexpr uint32_t PATH_SWEEP_CHECK_SHIFT = 27;
constexpr uint32_t PATH_SCOUT_MAX_NODES = 32;
constexpr float PATH_SCOUT_SEARCH_RADIUS = 512.0f;
constexpr float PATH_SCOUT_MAX_REACH = 2000.0f;
constexpr float PATH_SPREAD_MIN_DIST_SQ = 22500.0f;
constexpr int PATH_WIDE_CANDIDATES = 768;
static_assert(PATH_MAX_NODES - 1 <= PATH_SWEEP_INDEX_MASK, "a node index fits an entry");

struct NodeSweep {
  float origin[3];
  PathNode* startNode;
  uint16_t entryCount;
  uint16_t liveCount;
  int32_t pickIndex;
  float resetFraction;
  float nearScale;
  float farScale;
  uint32_t keepPicked;
  uint32_t entries[PATH_SWEEP_ENTRIES];  // node index, score, check count
};

inline uint32_t Path_SweepEntryNode(uint32_t entry) { return entry & PATH_SWEEP_INDEX_MASK; }
inline uint32_t Path_SweepEntryScore(uint32_t entry) {
  return (entry >> PATH_SWEEP_SCORE_SHIFT) & PATH_SWEEP_SCORE_MASK;
}
inline uint32_t Path_SweepEntryChecks(uint32_t entry) { return entry >> PATH_SWEEP_CHECK_SHIFT; }

// A flood's work list through the nodes' nextInList, first in first out.
struct PathWorkList {
  PathNode* head = nullptr;
  PathNode* tail = nullptr;
  void Push(PathNode* node) {
    node->nextInList = nullptr;
    (tail ? tail->nextInList : head) = node;
    tail = node;
  }
  PathNode* Pop() {
    PathNode* node = head;
    if (node) head = node->nextInList;
    if (!head) tail = nullptr;
    return node;
  }
};

// The caller sets origin, startNode, nearScale and farScale first. seeker (when given) is where
// the searcher stands; with awayFromSeeker only nodes not behind the origin from it are kept.
void Path_SweepBuild(NodeSweep* sweep, const float* dir, float speed, uint32_t timeMs, GameEntity** seeker,
                     bool awayFromSeeker, uint32_t keepPicked);
// The live entry with the highest score (the first among equals), null with none.
PathNode* Path_SweepBest(const NodeSweep* sweep);
// The node the bot should look at next, -1 for none; entries the bot has seen or stands on go.
int32_t Path_SweepNext(NodeSweep* sweep, BotBrain* brain, bool useFacing, bool pick, bool patient);

uint32_t Path_FindScoutNodes(const float* origin, uint32_t* outIndices, uint32_t max);
PathNode* Path_FindNearestNodeWide(const float* origin, float radius);
uint32_t Path_CollectFarNodes(PathNode* start, uint32_t* outIndices, uint32_t max);
void Path_AddSpreadNode(uint32_t* list, uint32_t* count, uint32_t nodeIndex, const PathNode* node);

// A walk from a node along a direction: the best node of a sweep built there, the weights its
// near and far scales.
struct PathWalkState {
  float origin[3];
  PathNode* node;
  float weights[2];
};
PathNode* Path_WalkAhead(PathWalkState* state, const float* direction, float speed, int ms);
