#pragma once
// The path network's nodes as the map's entity text places them.

// Not built yet: a path node from the current spawn variables.
void Path_SpawnNode(const char* classname);
