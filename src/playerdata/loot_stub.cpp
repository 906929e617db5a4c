#include "playerdata/loot.h"

// Not built yet: the gate stays closed.
bool Loot_IsServiceActive() { return false; }
void Loot_SendClientValue(uint64_t, int) {}
