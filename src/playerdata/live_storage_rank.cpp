// A controller's experience, prestige and rank from the ranked match data of its current source.
#include "core/text/com_helpers.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "playerdata/live_storage.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"

int LiveStorage_GetPrestige(int controller) {
  if (Live_IsSystemLink() || Live_IsGuest(controller)) return 0;
  return LiveStorage_GetIntByHash(controller, Com_HashString("prestige", 0), PLAYERDATA_SECTION_RANKED);
}

int LiveStorage_GetExperience(int controller) {
  // Splitscreen outside an online game also reads as 0 experience; the prestige getter has no such
  // test.
  if (Live_IsSystemLink() || (Live_IsSplitscreen() && !Live_IsOnlineGame()) || Live_IsGuest(controller)) return 0;
  if (!Live_IsOnlineServiceConnected(controller)) return 0;
  DDLContext context;
  // A source without data ends here with 0, before anything is read through the context.
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED)) return 0;
  return LiveStorage_ReadExperience(&context);
}

int LiveStorage_GetRank(int controller) {
  // A 0 from either getter goes into the lookup unchanged, so a guest gets the rank for 0
  // experience at prestige 0.
  return Rank_GetRankForXP(LiveStorage_GetExperience(controller), LiveStorage_GetPrestige(controller));
}
