#include "playerdata/live_storage.h"

// Not built yet: a new player with no stats and the default costume.
int LiveStorage_GetRank(int) { return 0; }
int LiveStorage_GetPrestige(int) { return 0; }
void LiveStorage_GetActiveCostume(int, uint32_t* costume) {
  for (int i = 0; i < 4; i++) costume[i] = 0;
}
void LiveStorage_UploadMatchRecord(int) {}
