#include "online/platform/live_tracker.h"

namespace {
TrackerEventForTest s_last;
}  // namespace

// Not built yet: the event is only remembered, nothing is sent.
void Tracker_RecordEvent(int controller, int kind, uint64_t playerId) { s_last = {controller, kind, playerId}; }
TrackerEventForTest* Tracker_GetLastEventForTest() { return &s_last; }
