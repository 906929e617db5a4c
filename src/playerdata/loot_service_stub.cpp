#include "playerdata/loot.h"

namespace {
LootServiceForTest s_loot;
}  // namespace

// Not built yet: item-set rewards answer what a test set.
bool LootService_CanClaimItemSet(int, int) { return s_loot.canClaim; }
bool LootService_ClaimItemSet(int, int) { return s_loot.claimStarted; }

LootServiceForTest* LootService_GetForTest() { return &s_loot; }
