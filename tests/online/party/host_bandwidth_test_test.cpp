// The host bandwidth test on a clock the test steps: the candidate's bursts, the receivers'
// counts and reports, and the coordinator's verdict.

#include <gtest/gtest.h>

#include <vector>

#include "core/platform/sys_time.h"
#include "online/party/host_bandwidth_test.h"

namespace {

// Plays the candidate, receiver and coordinator roles of the bandwidth test in one process,
// without a network or real waiting. The fixture installs a stepped clock and fills a context
// whose callbacks record into g_calls. A test then marks slots present, feeds in a round, received
// bytes or results, moves the clock with Step and calls HostBandwidthTest_Frame, because moving
// the clock does no work by itself. Assertions read g_calls and the state in test. The clock is
// not rewound between tests, so expectations rest on elapsed time.
uint64_t g_now = 5000000;
uint64_t Clock() { return g_now; }

struct Sent {
  int slot, length;
};
struct Calls {
  std::vector<Sent> packets;
  std::vector<int> requests;
  std::vector<int32_t> reports;
  int finished = 0;
};
Calls g_calls;

class HostBandwidthTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_SetTimeSourceForTest(Clock, 0.001);
    g_calls = Calls{};
    HostBandwidthTest_Reset(&test);
    context = HostBandwidthTestContext{};
    context.localSlot = 0;
    // Valid slots are 0 to 17, which makes 18 the first one out of range.
    context.totalSlots = 18;
    context.requiredBandwidth = 80000;
    context.scale = 1.0f;
    // The callbacks capture nothing, so what they see goes into the global g_calls, which SetUp
    // empties first.
    context.request = [](int slot, int) { g_calls.requests.push_back(slot); };
    context.report = [](int, int, int32_t bytes) { g_calls.reports.push_back(bytes); };
    // Returning the requested size unchanged makes the length seen by sendPacket equal to the
    // computed packet size.
    context.makePacket = [](int, int size, uint8_t*, int) { return size; };
    context.sendPacket = [](int slot, const uint8_t*, int length) { g_calls.packets.push_back({slot, length}); };
    context.finished = [] { g_calls.finished++; };
  }
  void TearDown() override { Sys_SetTimeSourceForTest(nullptr, 0); }
  // Marks slots present but clears none, so it relies on the fresh context from SetUp.
  void Present(std::initializer_list<int> slots) {
    for (int s : slots) context.present[s] = 1;
  }
  static void Step(int ms) { g_now += uint64_t(ms); }
  HostBandwidthTest test;
  HostBandwidthTestContext context;
};

// The expected size is the share of one packet less 4 bytes: 2500 bytes in three parts give 833,
// hence 829.
TEST(HostBandwidthTestSizeTest, ABurstIsSharedAmongTheMembersInPacketsOfAtMost1252Bytes) {
  const struct Case {
    int required, members, size, packets;
  } cases[] = {
      // The burst is (2 x required) x 500 / 1000 / 8 / 10 bytes, shared, split above 1000.
      {80000, 1, 996, 1},        // 1000 bytes: not split
      {80000, 2, 496, 1},        // 500 each
      {200000, 1, 829, 3},       // 2500: 1250 is still above 1000, 833 is not
      {3600000, 2, 974, 23},     // 22500: 22 parts are 1022, 23 are 978
      {100, 1, 1252, 1},         // a 1-byte share wraps below zero and is limited
  };
  for (const Case& c : cases) {
    int packets = 0;
    EXPECT_EQ(HostBandwidthTest_PacketSize(c.required, c.members, &packets), c.size) << c.required << "/" << c.members;
    EXPECT_EQ(packets, c.packets);
  }
}

TEST_F(HostBandwidthTestTest, TheCandidateSendsTenBurstsFiftyMillisecondsApartToEveryOtherMember) {
  Present({0, 3, 5});
  // The whole burst is 5000 bytes, split between slots 3 and 5; slot 0 is the sender itself.
  context.requiredBandwidth = 400000;  // 2500 bytes a member a burst: three packets of 829
  HostBandwidthTest_OnRound(&test, &context, 1);
  EXPECT_EQ(g_calls.packets.size(), 2u * 3u) << "the first burst at once";
  // Bursts fall due at 0, 50 and 100 ms, so a single late frame has to catch up on two of them.
  Step(120);
  HostBandwidthTest_Frame(&test, &context);
  EXPECT_EQ(g_calls.packets.size(), 3u * 2u * 3u) << "bursts 2 and 3 are due after 120 ms";
  Step(5000);
  HostBandwidthTest_Frame(&test, &context);
  HostBandwidthTest_Frame(&test, &context);
  EXPECT_EQ(g_calls.packets.size(), size_t(HOST_BANDWIDTH_TEST_BURSTS) * 2 * 3) << "never more than ten bursts";
  for (const Sent& p : g_calls.packets) {
    EXPECT_TRUE(p.slot == 3 || p.slot == 5);
    EXPECT_EQ(p.length, 829);
  }
  EXPECT_FALSE(test.sending);
  // Round 1 has already been sent, so a repeated request for it must add no packets.
  HostBandwidthTest_OnRound(&test, &context, 1);
  EXPECT_EQ(g_calls.packets.size(), size_t(HOST_BANDWIDTH_TEST_BURSTS) * 2 * 3) << "an old round is not sent again";
}

TEST_F(HostBandwidthTestTest, AReceiverCountsItsFirst500MsAndReportsEvery200MsUntil1500) {
  context.localSlot = 4;
  Present({0, 4});
  EXPECT_TRUE(HostBandwidthTest_CountReceived(&test, &context, 2, 1000)) << "a new round";
  EXPECT_FALSE(HostBandwidthTest_CountReceived(&test, &context, 1, 5000)) << "an older round";
  // At 499 ms the 300 bytes still count and one millisecond later the 7000 do not, which leaves
  // 1000 + 300 = 1300.
  Step(499);
  HostBandwidthTest_CountReceived(&test, &context, 2, 300);
  Step(1);
  HostBandwidthTest_CountReceived(&test, &context, 2, 7000);  // 500 ms on: not counted
  std::vector<int> reportedAt;
  // ms is the time since the round's first packet, as 499 + 1 ms have already passed. No report is
  // expected at 1500, where receiving ends.
  for (int ms = 500; ms <= 1600; ms += 50) {
    const size_t before = g_calls.reports.size();
    HostBandwidthTest_Frame(&test, &context);
    if (g_calls.reports.size() > before) reportedAt.push_back(ms);
    Step(50);
  }
  EXPECT_EQ(reportedAt, (std::vector<int>{500, 700, 900, 1100, 1300}));
  for (int32_t bytes : g_calls.reports) EXPECT_EQ(bytes, 1300);
  EXPECT_FALSE(test.receiving);
}

TEST_F(HostBandwidthTestTest, TheCoordinatorPassesOnHalfTheAnswersAndFailsOnFewer) {
  // Candidate 1, receivers 2 to 5; the coordinator (slot 0) takes no part, as a game server's
  // does not. 80000 bit/s over 500 ms is 5000 bytes, counted over all the receivers.
  const struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> answers;
    int waitMs;
    int passed;
  } cases[] = {
      {"all four with enough", {{2, 1250}, {3, 1250}, {4, 1250}, {5, 1250}}, 0, 1},
      {"all four, one byte short", {{2, 1250}, {3, 1250}, {4, 1250}, {5, 1249}}, 0, HOST_BANDWIDTH_TEST_NO_SLOT},
      {"two of four, extrapolated", {{2, 1250}, {3, 1250}}, 2001, 1},
      {"one of four by the deadline", {{2, 100000}}, 2001, HOST_BANDWIDTH_TEST_NO_SLOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh test and an empty g_calls, or the requests of earlier cases would
    // break the check for exactly one.
    SetUp();
    context.coordinator = true;
    Present({1, 2, 3, 4, 5});
    HostBandwidthTest_Start(&test, &context, 1, "Candidate");
    EXPECT_EQ(g_calls.requests, std::vector<int>{1});
    for (const auto& [slot, bytes] : c.answers) HostBandwidthTest_SetResult(&test, &context, slot, test.round, bytes);
    if (c.waitMs) {
      // With answers missing, a frame before the wait must not settle the verdict, even when half
      // are in.
      HostBandwidthTest_Frame(&test, &context);
      EXPECT_TRUE(HostBandwidthTest_IsRunning(&test)) << "answers are awaited";
      Step(c.waitMs);
    }
    HostBandwidthTest_Frame(&test, &context);
    EXPECT_FALSE(HostBandwidthTest_IsRunning(&test));
    EXPECT_EQ(HostBandwidthTest_GetPassedSlot(&test), c.passed);
  }
}

TEST_F(HostBandwidthTestTest, TheRequestIsRepeatedAndStrayResultsAreIgnored) {
  context.coordinator = true;
  Present({0, 1, 2});
  HostBandwidthTest_Start(&test, &context, 1, "Candidate");
  HostBandwidthTest_SetResult(&test, &context, 2, test.round + 1, 9000);  // another round
  HostBandwidthTest_SetResult(&test, &context, 18, test.round, 9000);     // no such slot
  // The request sent by Start plus one after each of four 200 ms steps makes five.
  for (int i = 0; i < 4; i++) {
    Step(200);
    HostBandwidthTest_Frame(&test, &context);
  }
  EXPECT_EQ(g_calls.requests.size(), 5u) << "asked again every 200 ms while answers are missing";
  EXPECT_TRUE(HostBandwidthTest_IsRunning(&test));
  context.present[1] = 0;
  HostBandwidthTest_Frame(&test, &context);
  EXPECT_FALSE(HostBandwidthTest_IsRunning(&test)) << "a candidate that left ends the test";
  EXPECT_EQ(HostBandwidthTest_GetPassedSlot(&test), HOST_BANDWIDTH_TEST_NO_SLOT);

  // A candidate alone passes at once; sending with nobody to send to finishes.
  HostBandwidthTestContext alone = context;
  alone.present[1] = 0;
  alone.present[2] = 0;
  HostBandwidthTest_Start(&test, &alone, 0, "Me");
  EXPECT_EQ(g_calls.finished, 1);
  EXPECT_EQ(HostBandwidthTest_GetPassedSlot(&test), 0);
}

}  // namespace
