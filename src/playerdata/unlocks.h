#pragma once
// Whether the items of "mp/unlocktable.csv" are unlocked for a local client, now and before the
// last game.

constexpr const char* UNLOCK_TABLE = "mp/unlocktable.csv";

// Not built yet: an item's lock state for a local client (0 unlocked); whether the unlock state
// is known and the stats valid; whether the table row was unlocked before the last game.
int Unlock_GetItemLockState(int localClient, const char* itemName);
bool Unlock_IsStateReady(int localClient);
bool Unlock_WasUnlockedBeforeGame(int localClient, int row);

// Tests: the stand-in's state; locked items are named, and the rows unlocked before the game are
// a mask of the first 32 rows.
void Unlock_SetStateForTest(bool ready, const char* const* lockedItems, int lockedCount, unsigned beforeGameMask);
