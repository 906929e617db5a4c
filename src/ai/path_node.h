#pragma once
// The path network's nodes as the map's entity text places them.

// Not built yet: a path node from the current spawn variables.
void Path_SpawnNode(const char* classname);
struct GameEntity;
// Not built yet: remove and restore the path links through an entity's bounds.
void Path_DisconnectPaths(GameEntity* ent);
void Path_ConnectPaths(GameEntity* ent);
