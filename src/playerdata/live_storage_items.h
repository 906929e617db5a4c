#pragma once
// Whether an unlockable item (a row of "mp/unlocktable.csv") is unlocked, hidden or locked and
// why, from the item tables and the player's data; the challenge reads the decision uses, and the
// challenge states a fresh player starts with.

#include <cstdint>

struct DDLContext;
struct StringTable;

constexpr const char* ITEMS_UNLOCK_TABLE = "mp/unlocktable.csv";
constexpr const char* ITEMS_CHALLENGE_TABLE = "mp/allChallengesTable.csv";
constexpr uint32_t ITEMS_DVAR_NO_RANK_LOCKS = 0x5BCE8540;

// Lock-state codes; the detail beside 1, 2 and 13 is the challenge number, rank or prestige.
constexpr int LOCK_STATE_UNLOCKED = 0;
constexpr int LOCK_STATE_CHALLENGE = 1;
constexpr int LOCK_STATE_RANK = 2;
constexpr int LOCK_STATE_NO_DATA = 3;
constexpr int LOCK_STATE_NOT_OWNED = 5;
constexpr int LOCK_STATE_PRESTIGE = 13;
constexpr int LOCK_STATE_HIDDEN = 15;
constexpr int LOCK_STATE_UNBOUND = 16;

// The decision for a row of the unlock table over the given common and ranked data (a null
// context or one without definition reads as zeros); detail may be null.
int LiveStorage_GetItemLockState(int controller, const DDLContext* common, const DDLContext* match,
                                 const StringTable* table, int row, int* detail);
// Over the local client's own data; 3, and the getting-data popup, when it cannot be bound.
int LiveStorage_GetItemLockStateForClient(int localClient, const StringTable* table, int row);
// 0 for a name without a row, 16 when the data cannot be bound, else the decision.
int LiveStorage_GetItemLockStateByName(int localClient, const char* name);
// By the statstable name; an item that is not a default one and that the inventory does not
// hold is hidden (15).
int LiveStorage_GetItemLockStateById(int localClient, uint32_t itemId);
// "Unlocked" for 0, "Hidden" for 15 and 16, else "Locked".
const char* LiveStorage_GetLockStateName(int state);
// The reason of the item's lock, localized; the empty text when it has none.
const char* LiveStorage_GetLockDescription(int localClient, uint32_t itemId);

bool LiveStorage_IsDefaultItem(uint32_t itemId);
bool LiveStorage_IsWeaponCamo(uint32_t itemId);
bool LiveStorage_IsWeaponReticle(uint32_t itemId);
// Sets the item's bit of common "unlockedCamo" / "unlockedReticles" (column 6 of its row in the
// camouflage or reticle table) when it is not set yet.
void LiveStorage_UnlockCamo(int controller, uint32_t itemId);
void LiveStorage_UnlockReticle(int controller, uint32_t itemId);

// Challenge state and progress of the ranked data; for an attachment challenge the progress is
// counted from the weapon stats and the state is the tier that progress reaches. A name that
// cannot be parsed gives state 1 and progress 0.
int LiveStorage_GetChallengeState(const DDLContext* context, const char* challenge);
int LiveStorage_GetChallengeProgress(const DDLContext* context, const char* challenge);
// 1 + the tier targets (columns 10, 12, .. 26 up to the first empty one) the progress reaches.
int LiveStorage_GetChallengeTierForProgress(int progress, const char* challenge);
// An attachment challenge's progress: "<17 characters><attachment>_<weapon>[_N]"; 0 when the
// name cannot be parsed.
int LiveStorage_GetAttachmentProgress(const DDLContext* context, const char* challenge);
// Every named row of the challenge table: state 1 unless the row keeps itself out of the
// defaults; with the seasonal reset the seasonal rows are zeroed first and set states stay.
void LiveStorage_InitChallengeStates(int controller, bool seasonalReset);
