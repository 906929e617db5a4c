#include "online/platform/live_tracker.h"

#include "core/platform/sys_time.h"

namespace {
constexpr uint32_t TRACKER_EVENT_INTERVAL_MS = 120000;
TrackerEventForTest s_last;
bool s_recorded;
uint32_t s_lastTime;
}  // namespace

// Not built yet: the event is only remembered, nothing is sent; one every two minutes at most.
void Tracker_RecordEvent(int controller, int kind, uint64_t playerId) {
  const uint32_t now = Sys_GetTimeMs();
  if (s_recorded && static_cast<int32_t>(now - s_lastTime) < static_cast<int32_t>(TRACKER_EVENT_INTERVAL_MS)) return;
  s_recorded = true;
  s_lastTime = now;
  s_last = {controller, kind, playerId};
}
TrackerEventForTest* Tracker_GetLastEventForTest() { return &s_last; }
void Tracker_ResetForTest() {
  s_last = {};
  s_recorded = false;
}
