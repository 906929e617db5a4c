#pragma once
// The A* search over the connected links of the node graph, with the caller's cost weights
// (distance, danger, exposure, crowding, zones, bad places), and the path distance between two
// points. One open list from the scratch region and the nodes' search fields: searches never
// interleave (server thread).

#include <cstdint>

#include "ai/path/path_data.h"

struct Path;

constexpr int PATH_DANGER_ENTRIES = 5;
constexpr float PATH_BAD_PLACE_COST = 256000.0f;
constexpr float PATH_USER_PENALTY = 300.0f;
constexpr uint32_t PATH_OPEN_TAKEN = 65535;

struct PathRequest {
  Path* path;  // may be null for a reachability test
  const float* startPos;
  const float* goalPos;
  PathNode* startNode;  // filled by the search when null
  PathNode* goalNode;
  uint32_t allowAnyTraverse;
  uint32_t allowLadders;
  uint32_t randomFlagCosts;
  uint16_t entNum;  // the walker, 2047 none
  float badPlaceAvoid;
  uint32_t exposureTeamMask;
  PathNode* dangerNodes[PATH_DANGER_ENTRIES];
  float dangerDirs[PATH_DANGER_ENTRIES][3];
  float dangerMinDot[PATH_DANGER_ENTRIES];
  float dangerWeights[PATH_DANGER_ENTRIES];
  float dangerRadiusSq[PATH_DANGER_ENTRIES];
  float skyWeight;
  float exposureWeight;
  float halfExposureWeight;
  float exposureByteWeight;
  const uint16_t* zonePenalties;
  uint32_t useZonePenalties;
  float dangerTimeWeight;
  float avoidPos[3];
  float avoidWeight;
  float avoidRadius;
  float traverseFactor;
};

struct PathCostParams {
  PathNode* goalNode;
  float startPos[3];
  int32_t rotor;
  float farPenalty[4];
  float flagPenalty[4];
  float userPenalty;
  uint32_t exposureTeamMask;
  PathNode* dangerNodes[PATH_DANGER_ENTRIES];
  float dangerDirs[PATH_DANGER_ENTRIES][3];
  float dangerMinDot[PATH_DANGER_ENTRIES];
  float dangerWeights[PATH_DANGER_ENTRIES];
  float dangerRadiusSq[PATH_DANGER_ENTRIES];
  float skyWeight;
  float exposureWeight;
  float halfExposureWeight;
  float exposureByteWeight;
  const uint16_t* zonePenalties;
  uint32_t useZonePenalties;
  float dangerTimeWeight;
  uint32_t dangerTimeTeam;
  float avoidPos[3];
  float avoidWeight;
  float avoidRadius;
  float traverseFactor;
};

// A min-heap of node indices by cost + heuristic, with each node's place in it.
struct PathOpenList {
  uint16_t heapPos[PATH_MAX_NODES];
  uint16_t heap[PATH_MAX_NODES];
  uint32_t count;
};
static_assert(sizeof(PathOpenList) == 32772);

struct PathDistanceQuery {
  PathNode* startNode;
  PathNode* goalNode;
  float startPos[3];
  float goalPos[3];
  float maxDistSq;
  float length;
};

int Path_FindPath(PathRequest* request);
bool Path_FindRequestNodes(PathRequest* request);
void Path_InitCostParams(PathCostParams* params, const PathRequest* request);
int Path_AStar(PathRequest* request, int32_t team, bool hasGoalPos, PathCostParams* params);
// -1 when no node lies near an end or no path joins them within maxDist of the start.
float Path_GetPathDistance(const float* startPos, const float* goalPos, float maxDist, uint32_t allowTraverses);
float Path_LinkCost(const PathCostParams* params, const PathNode* node, int link);
float Path_NodeCost(PathCostParams* params, const PathNode* node, const float* target);

bool Path_NodeUsableBy(const PathNode* node, uint16_t entNum);
bool Path_TraverseUsableBy(const PathNode* begin, const PathNode* end, uint16_t entNum);
// The sentient holding the node (i 0), or one of its overlap nodes (i 1, 2), for a side.
struct Sentient;
Sentient* Path_GetNodeOwner(const PathNode* node, int i, int side);
bool Path_IsClaimedByOther(uint16_t entNum, const PathNode* node, int side);

void Path_OpenPush(PathOpenList* list, PathNode* node);
void Path_OpenPop(PathOpenList* list);
PathNode* Path_OpenTop(const PathOpenList* list);
void Path_OpenSiftUp(PathOpenList* list, uint32_t place);
void Path_OpenSiftDown(PathOpenList* list, uint32_t place);
bool Path_OpenUpdate(PathOpenList* list, PathNode* node, PathNode* parent, float cost);
