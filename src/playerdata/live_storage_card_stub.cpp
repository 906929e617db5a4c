#include "playerdata/live_storage_card.h"

namespace {
LiveStorageCardForTest s_card;
}  // namespace

// Not built yet: one card for every controller, a new player's unless a test sets it.
int LiveStorage_GetAlienRank(int) { return s_card.alienRank; }
int LiveStorage_GetAlienPrestige(int) { return s_card.alienPrestige; }
bool LiveStorage_HasMasterPrestigeIcon(int) { return s_card.masterPrestigeIcon; }
uint32_t LiveStorage_GetPatch(int) { return s_card.patch; }
uint32_t LiveStorage_GetBackground(int) { return s_card.background; }
const char* Customization_GetCategoryName(int category) {
  static const char* const kNames[] = {"gender", "shirt", "head", "gloves"};
  return category >= 0 && category < 4 ? kNames[category] : nullptr;
}
void LiveStorage_SetCardForTest(const LiveStorageCardForTest& card) { s_card = card; }
