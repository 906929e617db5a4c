#pragma once
// The loot service as the player methods reach it.

#include <cstdint>

// Not built yet: whether the loot service's gate is open (its settings, an online party game
// outside system link and the "horde" game types).
bool Loot_IsServiceActive();
// Not built yet: sends the value to the game-session member with that player id while the gate
// is open.
void Loot_SendClientValue(uint64_t playerId, int value);

struct MemFile;
// Not built yet: the match's loot and inventory state in the game-state archive (none is kept).
void Loot_WriteArchive(MemFile* file);
void Loot_ReadArchive(MemFile* file);
