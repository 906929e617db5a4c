/*
 * Keeps a ring of the latest frame durations and derives a median rate and a mean deviation from
 * it. Recording overwrites the oldest slot and moves the counter on. Both queries read the whole
 * ring, so slots still at 0 take part until it has filled.
 */
#include "cgame/cg_frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/platform/sys_time.h"

namespace {

constexpr int kMedianSlot = 16;

struct CgFrameStats {
  uint64_t durations[CG_FRAME_TIME_SLOTS];  // microseconds; slots not yet written hold 0
  uint32_t counter;
  uint64_t lastUs;
};
CgFrameStats s_cgFrameStats;

}  // namespace

void CG_RecordFrameTimeAt(uint64_t nowUs) {
  CgFrameStats& s = s_cgFrameStats;
  s.durations[s.counter % CG_FRAME_TIME_SLOTS] = nowUs - s.lastUs;
  s.lastUs = nowUs;
  s.counter++;
}

void CG_RecordFrameTime() { CG_RecordFrameTimeAt(Sys_GetTimeUs()); }

int CG_GetFrameTimeJitterMs() {
  const uint64_t* d = s_cgFrameStats.durations;
  double sum = 0.0;
  for (int i = 0; i < CG_FRAME_TIME_SLOTS; i++) sum += static_cast<double>(d[i]);
  const double mean = sum / CG_FRAME_TIME_SLOTS;
  double deviation = 0.0;
  for (int i = 0; i < CG_FRAME_TIME_SLOTS; i++) deviation += std::fabs(static_cast<double>(d[i]) - mean);
  // The extra 1000 turns microseconds into milliseconds, and adding 0.5 before the floor rounds to
  // nearest: durations alternating between 16000 and 18000 deviate by 1000 each and give 1.
  return static_cast<int>(std::floor(deviation / (CG_FRAME_TIME_SLOTS * 1000.0) + 0.5));
}

int CG_GetMedianFps() {
  uint64_t sorted[CG_FRAME_TIME_SLOTS];
  std::memcpy(sorted, s_cgFrameStats.durations, sizeof(sorted));
  // Reorders its input, hence the copy: the ring must keep its order for the next write.
  std::nth_element(sorted, sorted + kMedianSlot, sorted + CG_FRAME_TIME_SLOTS);
  const uint64_t median = sorted[kMedianSlot];
  // Until 16 slots are written, the median is an empty one: no rate rather than a division by 0.
  if (median == 0) return 0;
  return static_cast<int>(std::floor(1000000.0 / static_cast<double>(median) + 0.5));
}

void CG_ResetFrameTimes() { s_cgFrameStats = {}; }
