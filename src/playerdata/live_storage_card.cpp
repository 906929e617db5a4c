#include "playerdata/live_storage_card.h"

#include "playerdata/rank_table.h"

// The alien mode keeps no progression of its own here: prestige 0, the rank of no experience.
int LiveStorage_GetAlienRank(int) { return Rank_GetAlienRankForXP(0, 0); }
int LiveStorage_GetAlienPrestige(int) { return 0; }

const char* Customization_GetCategoryName(int category) {
  static const char* const names[] = {"gender", "shirt", "head", "gloves"};
  return category >= 0 && category < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[category] : nullptr;
}
