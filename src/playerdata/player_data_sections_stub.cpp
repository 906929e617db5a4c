// Not built yet: the cac section follows the online flag alone.
#include "playerdata/player_data_sections.h"

#include "online/platform/live_main.h"
#include "playerdata/live_storage_stats.h"

int LiveStorage_GetCacSection() { return Live_IsOnlineGame() ? 0 : 1; }

void LiveStorage_SetUnlockBit(int, uint32_t, int, bool) {}
void LiveStorage_SetPrivateCommonBit(int, uint32_t, int, bool) {}
int LiveStorage_GetRankedInt(int, uint32_t) { return 0; }

void LiveStorage_SetCommonInt(int, uint32_t, int) {}
