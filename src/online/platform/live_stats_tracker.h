#pragma once
// Per-player tracker values of the match, recorded for the online services by column.

#include <cstdint>

constexpr int LIVE_TRACKER_COLUMN_COUNT = 100;

// Not built yet: the value is not recorded anywhere.
void Live_RecordTrackerValue(uint64_t playerId, int column, int value);
