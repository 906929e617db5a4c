#include "ai/path_node.h"

// Not built yet: there is no path network; the node is dropped.
void Path_SpawnNode(const char*) {}
void Path_DisconnectPaths(GameEntity*) {}
void Path_ConnectPaths(GameEntity*) {}
