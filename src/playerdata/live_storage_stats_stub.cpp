#include "playerdata/live_storage_stats.h"

// Not built yet: no stats are kept, so none is ever modified.
void LiveStorage_ClearStatsModified(int) {}
