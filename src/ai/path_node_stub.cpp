#include "ai/path_node.h"

// Not built yet: there is no path network; the node is dropped and no reference names a node.
void Path_SpawnNode(const char*) {}
void Path_DisconnectPaths(GameEntity*) {}
void Path_ConnectPaths(GameEntity*) {}
bool Path_IsPathDisconnector(const GameEntity*) { return false; }
PathNode* Path_NodeFromScriptRef(uint32_t) { return nullptr; }
PathNode* Scr_GetPathNode(uint32_t) { return nullptr; }
void Path_DisconnectNode(PathNode*) {}
void Path_DisconnectNodeLinks(PathNode*, PathNode*) {}
void Path_ConnectNode(PathNode*) {}
