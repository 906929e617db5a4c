#pragma once
// The durations of the last 32 frames, from which the renderer judges whether the frame rate
// is steady: the median rate and the mean deviation.

#include <cstdint>

constexpr int CG_FRAME_TIME_SLOTS = 32;

// Stores the time since the previous call (microseconds) in the next slot of the ring.
void CG_RecordFrameTime();
// The same with the time given, for a caller that read the clock itself.
void CG_RecordFrameTimeAt(uint64_t nowUs);
// Mean absolute deviation of the 32 durations from their mean, in whole milliseconds.
int CG_GetFrameTimeJitterMs();
// The rate of the median duration, in whole frames per second; 0 while the median is 0
// (fewer than 16 slots written).
int CG_GetMedianFps();
// Every slot empty again, and no previous call.
void CG_ResetFrameTimes();
