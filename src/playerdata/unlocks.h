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

// Lock states of unlockable items by GUID and by reference (0 unlocked, 15 and 16 hidden).
constexpr int UNLOCK_STATE_UNLOCKED = 0;
constexpr int UNLOCK_STATE_HIDDEN = 15;
constexpr int UNLOCK_STATE_NO_DATA = 16;
// Not built yet: from the unlock tables (a listed reference's state; 16 without player data).
int Unlock_GetItemLockState(int controller, uint32_t guid);
int Unlock_GetItemLockStateByRef(int controller, const char* reference);
// Not built yet: the localized text of the lock's reason; the empty text for none.
const char* Unlock_GetLockDescription(int controller, uint32_t guid);
const char* Unlock_GetLockDescriptionByRef(int controller, const char* reference);
