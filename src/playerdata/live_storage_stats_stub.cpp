#include "playerdata/live_storage_stats.h"

#include "client/cl_gamer_profile.h"

// Not built yet: no stats are kept, so none is ever modified.
void LiveStorage_ClearStatsModified(int) {}
int LiveStorage_GetStatsSource(int) { return 0; }
// Not built yet: there is nothing to read, so the read ends at once with no data; the profile
// still follows it, as after any read.
void LiveStorage_StartStatsRead(int controller) {
  GamerProfile_SyncWithPlayerData(controller, LiveStorage_GetStatsSource(controller));
}

namespace {
uint8_t s_statsBuffers[4][LIVE_STORAGE_STATS_SIZE];
}  // namespace

// Not built yet: one buffer per controller, always available, never uploaded.
uint8_t* LiveStorage_GetStatsBuffer(int controller) {
  return controller >= 0 && controller < 4 ? s_statsBuffers[controller] : nullptr;
}
void LiveStorage_MarkStatsChanged(int) {}
void PlayerData_MarkSectionChanged(int, int) {}
