#include "playerdata/loot.h"

// Not built yet: the gate stays closed.
bool Loot_IsServiceActive() { return false; }
void Loot_SendClientValue(uint64_t, int) {}
// No loot state is kept: the archive holds none of it.
void Loot_WriteArchive(MemFile*) {}
void Loot_ReadArchive(MemFile*) {}
