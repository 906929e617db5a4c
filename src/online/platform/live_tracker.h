#pragma once
// The record of reports a player makes about another.

#include <cstdint>

// Not built yet: records one (kind, player id) event at most once per 120000 ms.
void Tracker_RecordEvent(int controller, int kind, uint64_t playerId);

// Tests: the last event recorded (kind -1 none).
struct TrackerEventForTest {
  int controller = -1, kind = -1;
  uint64_t playerId = 0;
};
TrackerEventForTest* Tracker_GetLastEventForTest();
// Tests: forgets the last event and its time.
void Tracker_ResetForTest();
