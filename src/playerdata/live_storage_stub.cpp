#include "playerdata/live_storage.h"

// Not built yet: the default costume.
void LiveStorage_GetActiveCostume(int, uint32_t* costume) {
  for (int i = 0; i < 4; i++) costume[i] = 0;
}
void LiveStorage_UploadMatchRecord(int) {}
