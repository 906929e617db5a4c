#include "playerdata/live_storage_stats.h"

// Not built yet: the stored data is never of a wrong version.
bool LiveStorage_IsStatsWarningPending(int) { return false; }
