#pragma once
// The path network's links that entities and scripts cut and restore, and the movers that
// block paths. The nodes themselves are ai/path/path_nodes.h.

#include <cstdint>

#include "ai/path/path_disconnect.h"

// Not built yet (the path network): a cut between two nodes is kept as its (from, to) record so
// that a script can restore it; nothing routes through the links. Nodes are path node numbers.
constexpr int PATH_CUT_RECORDS = 64;
// False when the table is full; a pair already cut stays one record.
bool Path_CutLinks(uint32_t fromNode, uint32_t toNode);
// Restores the links of the record and drops it; false when the pair has no record.
bool Path_RestoreCutLinks(uint32_t fromNode, uint32_t toNode);
bool Path_HasCutLinks(uint32_t fromNode, uint32_t toNode);
void Path_ClearCutLinks();
struct MemFile;
// Not built yet: the path link pool in the game-state archive: a group count of 0. A count
// other than 0 has nowhere to go and is a drop error.
void PathLinks_WriteArchive(MemFile* file);
void PathLinks_ReadArchive(MemFile* file);
// Not built yet: whether the path system runs, and the level's path-blocking movers.
bool Path_IsActive();
// The mover's place among the path-blocking movers, -1 when it is none of them.
int Path_FindBlocker(const GameEntity* mover);
// Sets or clears the blocker's bit in the active mask and re-evaluates the links it covers.
void Path_SetBlockerActive(int blocker, bool on);
