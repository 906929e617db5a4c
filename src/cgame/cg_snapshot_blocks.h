#pragma once
// The client game's own parts of a snapshot message, read after the agents.

#include <cstdint>

struct NetMsg;

// Not built yet: the client game's block (breakable glass changes since the base's time).
void CG_ReadSnapshotGameBlock(int localClient, NetMsg* msg, int baseServerTime);
// Not built yet: the side block (scriptable states) delta-coded against the base's.
void CG_ReadSnapshotSideBlock(int localClient, NetMsg* msg, const uint16_t* from, uint16_t* to, int words);
