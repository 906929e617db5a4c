#pragma once
// The client's server-time delta, corrected on each new snapshot towards one averaged snapshot
// interval (and 16 ms) behind the newest snapshot.

#include <cstdint>

constexpr uint32_t CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES = 0x3E71F912;  // registered by the client
constexpr int32_t CG_TIME_DELTA_RESET_MSEC = 500;
constexpr int32_t CG_TIME_DELTA_FAST_MSEC = 100;
constexpr int32_t CG_TIME_DELTA_LAG_MSEC = 16;

void CG_AdjustServerTimeDelta(int localClientNum);
