#include "playerdata/loot.h"

namespace {
LootServiceForTest s_loot;
}  // namespace

// Not built yet: the loot service answers what a test set.
void LootService_OpenSupplyDrop(int controller, int drop) {
  s_loot.openedController = controller;
  s_loot.openedDrop = drop;
}
bool LootService_CanOpenSupplyDrop(int, int) { return s_loot.canOpen; }
void LootService_GetSupplyDropPrice(int, LootPrice* out) { *out = s_loot.price; }
bool LootService_CanClaimItemSet(int, int) { return s_loot.canClaim; }
bool LootService_ClaimItemSet(int, int) { return s_loot.claimStarted; }
int32_t LootService_GetLastActivityRewards() { return s_loot.lastActivityRewards; }
int32_t LootService_GetLastPlayTime() { return s_loot.lastPlayTime; }

LootServiceForTest* LootService_GetForTest() { return &s_loot; }

// Not built yet: the menus are not told; the result is kept for tests.
void Loot_DispatchResults(int controller, const SupplyDropResult* result) {
  s_loot.dispatchedController = controller;
  s_loot.dispatchCount++;
  s_loot.dispatched = result ? *result : SupplyDropResult{};
}
