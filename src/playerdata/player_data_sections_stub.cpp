// Not built yet: the cac section follows the online flag alone.
#include "playerdata/player_data_sections.h"

#include "online/platform/live_main.h"
#include "playerdata/live_storage_stats.h"

int LiveStorage_GetCacSection() { return Live_IsOnlineGame() ? 0 : 1; }

