#pragma once
// The path network's links that entities and scripts cut and restore (ai/path/path_disconnect.h)
// and the walk along the network. The nodes themselves are ai/path/path_nodes.h.

#include <cstdint>

#include "ai/path/path_disconnect.h"

// Not built yet (the bots' walk along the network): from a node in a direction.
struct PathWalkState {
  float origin[3];
  PathNode* node;
  float weights[2];
};
// The node the walk reached in the time, or null.
PathNode* Path_WalkAhead(PathWalkState* state, const float* direction, float speed, int ms);
