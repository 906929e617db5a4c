// The server-time delta's correction on each new snapshot: large errors reset or halve it,
// small ones move it a millisecond at a time, an extrapolated snapshot pulls it back by two.
#include "cgame/cg_client_clock.h"

#include <gtest/gtest.h>

#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "cg_test_process.h"

namespace {

class ClientClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    Dvar_SetIntByHash(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES, "", 8);
    g_clCGameTime[0] = ClientGameTime{};
    g_clRuntime.realtime = 10000;
    Com_SetTimeScale(1.0f);
  }
  void TearDown() override {
    Com_SetTimeScale(1.0f);
    Dvar_SetIntByHash(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES, "", 8);
  }
  // A snapshot of that server time arriving at that real time, with the delta before it.
  static int32_t Adjust(int32_t serverTime, int32_t realtime) {
    g_clSnap[0].snap.serverTime = serverTime;
    g_clSnap[0].newSnapshots = 1;
    g_clRuntime.realtime = realtime;
    CG_AdjustServerTimeDelta(0);
    EXPECT_EQ(g_clSnap[0].newSnapshots, 0);
    return g_clCGameTime[0].serverTimeDelta;
  }
  // Snapshots every 50 ms with the client's clock keeping pace: the target stays put.
  static void Steady(int count, int32_t* server, int32_t* real) {
    for (int i = 0; i < count; i++) {
      *server += 50;
      *real += 50;
      Adjust(*server, *real);
    }
  }
};

TEST_F(ClientClockTest, TheDeltaSettlesOneIntervalAndSixteenMillisecondsBehind) {
  int32_t server = 5000, real = 10000;
  g_clCGameTime[0].serverTimeDelta = server - real;
  Adjust(server, real);  // the first snapshot: no interval yet, 16 ms behind by single steps
  EXPECT_EQ(g_clCGameTime[0].serverTimeDelta, -5001);
  Steady(100, &server, &real);
  EXPECT_EQ(g_clCGameTime[0].serverTimeDelta, -5000 - 50 - 16);
}

TEST_F(ClientClockTest, LargeErrorsResetOrHalveTheDelta) {
  const struct {
    int32_t delta;     // before the snapshot
    int32_t expected;  // after
    bool reset;
  } cases[] = {
      {-5066 + 501, -5016, true},    // far ahead: reset to the snapshot
      {-5066 - 551, -5016, true},    // far behind, counting the interval: the same
      {-5066 + 300, (-5066 + 300 - 5066) >> 1, false},
      {-5066 - 300, (-5066 - 300 - 5066) >> 1, false},
      {-5066 + 100, -5066 + 99, false},  // exactly 100: a single step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    g_clCGameTime[0] = ClientGameTime{};
    int32_t server = 5000, real = 10000;
    g_clCGameTime[0].serverTimeDelta = -5066;
    Adjust(server, real);
    Steady(8, &server, &real);
    ASSERT_EQ(g_clCGameTime[0].serverTimeDelta, -5066);
    g_clCGameTime[0].serverTimeDelta = c.delta;
    g_clCGameTime[0].serverTime = 1;
    EXPECT_EQ(Adjust(server + 50, real + 50), c.expected);
    EXPECT_EQ(g_clCGameTime[0].serverTime, c.reset ? server + 50 : 1);
  }
}

TEST_F(ClientClockTest, ADeltaBehindByLessThanTheIntervalOnlyStepsUnlessTheIntervalIsLong) {
  // With 600 ms snapshots the exception no longer holds: 400 ms ahead of the target halves.
  for (const int32_t interval : {50, 600}) {
    SCOPED_TRACE(interval);
    g_clCGameTime[0] = ClientGameTime{};
    int32_t server = 5000, real = 10000;
    Adjust(server, real);
    for (int i = 0; i < 8; i++) {
      server += interval;
      real += interval;
      Adjust(server, real);
    }
    const int32_t target = server + interval - (real + interval) - interval - 16;
    const int32_t ahead = interval == 50 ? 40 : 400;
    g_clCGameTime[0].serverTimeDelta = target - ahead;  // the delta behind the target
    const int32_t got = Adjust(server + interval, real + interval);
    EXPECT_EQ(got, interval == 50 ? target - ahead + 1 : (2 * target - ahead) >> 1);
  }
}

TEST_F(ClientClockTest, OutsideNormalTimeScaleOnlyLargeStepsHappen) {
  int32_t server = 5000, real = 10000;
  g_clCGameTime[0].serverTimeDelta = -5066;
  Adjust(server, real);
  Steady(8, &server, &real);
  g_clCGameTime[0].serverTimeDelta = -5060;
  Com_SetTimeScale(0.5f);
  EXPECT_EQ(Adjust(server + 50, real + 50), -5060);
  g_clCGameTime[0].extrapolatedSnapshot = 1;
  Com_SetTimeScale(1.0f);
  EXPECT_EQ(Adjust(server + 100, real + 100), -5062);
  EXPECT_EQ(g_clCGameTime[0].extrapolatedSnapshot, 0);
}

TEST_F(ClientClockTest, TheAverageFollowsTheSettingAndZeroTakesEachInterval) {
  int32_t server = 5000, real = 10000;
  Adjust(server, real);
  Steady(4, &server, &real);
  EXPECT_EQ(g_clCGameTime[0].snapshotIntervalCount, 4);
  Dvar_SetIntByHash(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES, "", 2);
  Steady(5, &server, &real);
  EXPECT_EQ(g_clCGameTime[0].snapshotIntervalCount, 5) << "rebuilt for the new setting";
  EXPECT_EQ(g_clCGameTime[0].snapshotIntervalSum, 100);
  Dvar_SetIntByHash(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES, "", 0);
  Steady(1, &server, &real);
  EXPECT_EQ(g_clCGameTime[0].snapshotIntervalCount, 0);
}

}  // namespace
