#include "ai/path_node.h"

// The walk reaches no node.
PathNode* Path_WalkAhead(PathWalkState*, const float*, float, int) { return nullptr; }
