#pragma once
// Whether the items of "mp/unlocktable.csv" are unlocked for a local client.

#include <cstdint>

constexpr const char* UNLOCK_TABLE = "mp/unlocktable.csv";

// Not built yet: an item's lock state for a local client (0 unlocked); whether the unlock state
// is known and the stats valid.
int Unlock_GetItemLockState(int localClient, const char* itemName);
bool Unlock_IsStateReady(int localClient);

// Tests: the stand-in's state; locked items are named.
void Unlock_SetStateForTest(bool ready, const char* const* lockedItems, int lockedCount);
