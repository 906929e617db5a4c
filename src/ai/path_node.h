#pragma once
// The path network's nodes as the map's entity text places them.

#include <cstdint>

// Not built yet: a path node from the current spawn variables.
void Path_SpawnNode(const char* classname);
struct GameEntity;
struct PathNode;
// Not built yet: remove and restore the path links through an entity's bounds.
void Path_DisconnectPaths(GameEntity* ent);
void Path_ConnectPaths(GameEntity* ent);
bool Path_IsPathDisconnector(const GameEntity* ent);
// Not built yet: the node of a script reference (class 2), or null.
PathNode* Path_NodeFromScriptRef(uint32_t ref);
// Not built yet: the node of a script argument, or null.
PathNode* Scr_GetPathNode(uint32_t argIndex);
// Not built yet: cut the links into node (from other only, when given) and restore them.
void Path_DisconnectNode(PathNode* node);
void Path_DisconnectNodeLinks(PathNode* node, PathNode* other);
void Path_ConnectNode(PathNode* node);
