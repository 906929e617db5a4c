#pragma once
// The loot service as the player methods reach it.

#include <cstdint>

class qvCommerceJsonAction;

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

// The loot service of the menus: supply drops and item-set rewards.
struct LootPrice {
  int32_t currencyType;
  int32_t amount;
};
// Not built yet: the service's calls (answers from what a test set).
void LootService_OpenSupplyDrop(int controller, int drop);
bool LootService_CanOpenSupplyDrop(int controller, int drop);
void LootService_GetSupplyDropPrice(int drop, LootPrice* out);
bool LootService_CanClaimItemSet(int controller, int itemSet);
bool LootService_ClaimItemSet(int controller, int itemSet);
int32_t LootService_GetLastActivityRewards();
int32_t LootService_GetLastPlayTime();

// The player data's two overflow GUIDs ("lootOverflow").
constexpr int LOOT_OVERFLOW_COUNT = 2;
// Not built yet: read from and written to the player data.
void LootOverflow_Get(int controller, uint32_t* out);
void LootOverflow_Set(int controller, int index, uint32_t guid);

// What opening a supply drop gave, for the menus: the first items granted and currencies
// changed.
constexpr int SUPPLY_DROP_RESULT_MAX = 4;
struct SupplyDropCurrency {
  uint32_t slot;
  int32_t amount;
};
struct SupplyDropResult {
  uint32_t itemCount;
  uint32_t items[SUPPLY_DROP_RESULT_MAX];
  uint32_t currencyCount;
  SupplyDropCurrency currencies[SUPPLY_DROP_RESULT_MAX];
};
// Not built yet: the menus' "supply_drop" event (a null result is a failure).
void Loot_DispatchResults(int controller, const SupplyDropResult* result);

// Tests: the stand-in's answers and the last call it was asked.
struct LootServiceForTest {
  bool canOpen = false, canClaim = false, claimStarted = false;
  LootPrice price = {};
  int32_t lastActivityRewards = 0, lastPlayTime = 0;
  int openedController = -1, openedDrop = -1;
  uint32_t overflow[LOOT_OVERFLOW_COUNT] = {};
  int dispatchedController = -1, dispatchCount = 0;
  SupplyDropResult dispatched = {};
};
LootServiceForTest* LootService_GetForTest();

// The server's reply to a JSON action: "ReportCurrency" sets balances, "ConsumeSupplyDrop"
// grants, sets and removes, then dispatches the result; other actions, texts that are not JSON
// objects and members of another shape are passed over.
void Commerce_OnJsonActionReply(int controller, const qvCommerceJsonAction& result);
// The lobby's push of an action's reply for the controller.
void SupplyDrop_OnActionPush(int controller, const char* text, const qvCommerceJsonAction& document);
