// The frame-time ring: the median rate and the mean deviation of the last 32 frames, with the
// slots not yet written counting as empty.

#include "cgame/cg_frame_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::vector<uint64_t> durations;  // microseconds, oldest first
  int medianFps;
  int jitterMs;
};

std::vector<uint64_t> Repeat(uint64_t us, int n) { return std::vector<uint64_t>(n, us); }

std::vector<uint64_t> Join(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FrameStatsTest, MedianRateAndJitterOfTheLast32Frames) {
  const Case cases[] = {
      {"steady 60", Repeat(16667, 32), 60, 0},
      {"one 100 ms hitch among 16 ms frames", Join(Repeat(16000, 31), {100000}), 63, 5},
      {"the hitch anywhere in the ring", Join(Join(Repeat(16000, 10), {100000}), Repeat(16000, 21)), 63, 5},
      {"only the last 32 count", Join(Repeat(100000, 40), Repeat(33333, 32)), 30, 0},
      {"15 frames: the median is an empty slot", Repeat(16000, 15), 0, 8},
      {"16 frames: the median is a frame", Repeat(16000, 16), 63, 8},
      {"nothing recorded", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_ResetFrameTimes();
    // The first call measures from the reset's zero: the clock starts there.
    uint64_t now = 0;
    for (uint64_t d : c.durations) CG_RecordFrameTimeAt(now += d);
    EXPECT_EQ(CG_GetMedianFps(), c.medianFps);
    EXPECT_EQ(CG_GetFrameTimeJitterMs(), c.jitterMs);
  }
}

}  // namespace
