// Not built yet: there are no online services to hand tracker values to.
#include "online/platform/live_stats_tracker.h"

void Live_RecordTrackerValue(uint64_t, int, int) {}
