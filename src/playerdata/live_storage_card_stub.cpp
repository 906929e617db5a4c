#include "playerdata/live_storage_card.h"

namespace {
LiveStorageCardForTest s_card;
}  // namespace

// Not built yet: one card for every controller, a new player's unless a test sets it (the
// emblem and the master-prestige icon live in player data).
bool LiveStorage_HasMasterPrestigeIcon(int) { return s_card.masterPrestigeIcon; }
uint32_t LiveStorage_GetPatch(int) { return s_card.patch; }
uint32_t LiveStorage_GetBackground(int) { return s_card.background; }
void LiveStorage_SetCardForTest(const LiveStorageCardForTest& card) { s_card = card; }
