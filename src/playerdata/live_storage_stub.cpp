#include "playerdata/live_storage.h"

// Not built yet: the default costume.
void LiveStorage_GetActiveCostume(int, uint32_t* costume) {
  for (int i = 0; i < 4; i++) costume[i] = 0;
}
void LiveStorage_UploadMatchRecord(int) {}

// Not built yet: no online service answers, so its time is not known.
namespace {
uint32_t s_serverTimeForTest;
}  // namespace
uint32_t LiveStorage_GetServerTime() { return s_serverTimeForTest; }
void LiveStorage_SetServerTimeForTest(uint32_t seconds) { s_serverTimeForTest = seconds; }
bool LiveStorage_IsServerTimeKnown() { return false; }
int32_t LiveStorage_GetServerTimeOffset() { return 0; }
