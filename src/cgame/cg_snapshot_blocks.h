#pragma once
// The client game's own parts of a snapshot message, read after the agents (the glass block
// first: cgame/cg_glass_states.h).

#include <cstdint>

struct NetMsg;

// The side block (the networked scriptable part states) delta-coded against the base's (null: none).
void CG_ReadSnapshotSideBlock(int localClient, NetMsg* msg, const uint16_t* from, uint16_t* to, int words);
