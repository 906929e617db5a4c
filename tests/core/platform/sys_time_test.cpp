/*
 * Checks the tick arithmetic on its own, then the clock functions over a counter that the test
 * sets by hand, then the real clock. In the fixture tests the count held when
 * Sys_SetTimeSourceForTest runs becomes time zero for Sys_GetTimeMs and Sys_GetTimeUs, so
 * s_fakeCounter has to be set first. Later changes to s_fakeCounter are the only passage of time
 * those tests see.
 */
#include "core/platform/sys_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

TEST(SysTimeCalibration, SecondsPerTickFromTheReferenceInterval) {
  struct Case {
    uint64_t referenceStart, referenceEnd, frequency, counterStart, counterEnd;
    double secondsPerTick;
  };
  const Case cases[] = {
      // 250 000 000 ticks in 0.25 s of a 1 GHz reference: a 1 GHz counter.
      {1000, 1000 + 250000000ull, 1000000000ull, 0, 250000000ull, 1e-9},
      // 0.25 s of a 10 MHz reference across 750 000 000 ticks: a 3 GHz counter.
      {5, 5 + 2500000ull, 10000000ull, 1ull << 40, (1ull << 40) + 750000000ull, 1.0 / 3e9},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Sys_SecondsPerTick(c.referenceStart, c.referenceEnd, c.frequency,
                                        c.counterStart, c.counterEnd),
                     c.secondsPerTick);
  }
}

// 2999999 ticks at 1e-6 come to 2.999999 units and give 2, not 3. The last three rows have results
// of 2^63 and more, which a conversion through a signed 64-bit integer could not hold.
TEST(SysTimeCalibration, CounterToUnitsTruncatesAndKeepsTheUpperHalf) {
  struct Case {
    uint64_t counter;
    double unitsPerTick;
    uint64_t units;
  };
  const Case cases[] = {
      {1000000, 1e-6, 1},
      {999999, 1e-6, 0},
      {2999999, 1e-6, 2},
      {1ull << 63, 1.0, 1ull << 63},
      {3ull << 62, 1.0, 3ull << 62},
      {(1ull << 62) + (1ull << 61), 2.0, (1ull << 63) + (1ull << 62)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_CounterToUnits(c.counter, c.unitsPerTick), c.units) << c.counter;
  }
}

uint64_t s_fakeCounter;
uint64_t FakeCounter() { return s_fakeCounter; }

class SysTimeFake : public ::testing::Test {
 protected:
  // Runs after a failed test too, so FakeCounter is not left installed for the next one.
  void TearDown() override { Sys_SetTimeSourceForTest(nullptr, 0.0); }
};

TEST_F(SysTimeFake, MillisecondsRiseOncePerMillionTicksOfAGigahertzCounter) {
  s_fakeCounter = 5000000000ull;
  Sys_SetTimeSourceForTest(FakeCounter, 1e-9);
  EXPECT_EQ(Sys_GetTimeMs(), 0u);
  s_fakeCounter += 999999;
  EXPECT_EQ(Sys_GetTimeMs(), 0u);
  s_fakeCounter += 1;
  EXPECT_EQ(Sys_GetTimeMs(), 1u);
  // 3500000 ticks since the base are 3.5 ms: 3 whole milliseconds, or 3500 microseconds.
  s_fakeCounter += 2500000;
  EXPECT_EQ(Sys_GetTimeMs(), 3u);
  EXPECT_EQ(Sys_GetTimeUs(), 3500u);
}

TEST_F(SysTimeFake, MillisecondsWrapAfterTwoToThe32AndSignedDifferencesStillWork) {
  s_fakeCounter = 123456;
  Sys_SetTimeSourceForTest(FakeCounter, 1e-3);  // one tick per millisecond
  EXPECT_EQ(Sys_GetTimeMs(), 0u);
  s_fakeCounter += 0xFFFFFFFFull - 5;
  uint32_t before = Sys_GetTimeMs();
  EXPECT_EQ(before, 0xFFFFFFFAu);
  // 0xFFFFFFFA plus 6 is 2^32, which is 0 in 32 bits.
  s_fakeCounter += 6;
  EXPECT_EQ(Sys_GetTimeMs(), 0u);
  s_fakeCounter += 10;
  uint32_t after = Sys_GetTimeMs();
  EXPECT_EQ(after, 10u);
  EXPECT_EQ(static_cast<int32_t>(after - before), 16);
  EXPECT_EQ(static_cast<int32_t>(before - after), -16);
}

TEST_F(SysTimeFake, RawMillisecondsIgnoreTheBaseAndDropTheTopBit) {
  // The base equals the counter here, so a reading relative to it would be 0; the expected 5 is
  // the low 31 bits of the count.
  s_fakeCounter = 0x80000005ull;
  Sys_SetTimeSourceForTest(FakeCounter, 1e-3);
  EXPECT_EQ(Sys_GetTimeMsRaw(), 5);
  s_fakeCounter = 0x7FFFFFFFull;
  EXPECT_EQ(Sys_GetTimeMsRaw(), 0x7FFFFFFF);
}

TEST(SysTimeReal, ClockNeverRunsBackwards) {
  Sys_InitTimers();
  uint32_t previous = Sys_GetTimeMs();
  uint64_t previousUs = Sys_GetTimeUs();
  for (int i = 0; i < 1000; i++) {
    uint32_t now = Sys_GetTimeMs();
    uint64_t nowUs = Sys_GetTimeUs();
    // The signed difference stays right if the 32-bit milliseconds wrap during the loop.
    EXPECT_GE(static_cast<int32_t>(now - previous), 0);
    EXPECT_GE(nowUs, previousUs);
    previous = now;
    previousUs = nowUs;
  }
}

TEST(SysTimeReal, UnixTimeMatchesTheCLibrary) {
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  uint32_t ours = Sys_GetUnixTime();
  uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  // time() reads the coarse clock, which may still show the last second when the fine one has
  // moved on.
  EXPECT_GE(ours, before);
  EXPECT_LE(ours, after + 1);
}

}  // namespace
