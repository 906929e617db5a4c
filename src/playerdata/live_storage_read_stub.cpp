#include "playerdata/live_storage_stats.h"

// Not built yet: no online read runs, so the ranked source gets no records; the profile still
// follows it, as after any read.
void LiveStorage_StartStatsRead(int controller) {
  LiveStorage_SyncGamerProfile(controller, LiveStorage_GetStatsSource(controller));
}
