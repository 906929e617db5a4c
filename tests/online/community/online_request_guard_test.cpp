// The store's and loot's request guard: arming, the busy refusal and the capped back-off.

#include "online/community/online_request_guard.h"

#include <gtest/gtest.h>

namespace {

// Rows give the guard as busy, attempts, time of the last attempt in ms, armed and data. The wait
// is two to the power of the attempts in seconds: 3 attempts at 1000 ms allow a start from 9000
// ms, and 10 attempts would mean 1024 s but stop at the cap of 60. Without attempts there is no
// wait, even at time 0.
TEST(OnlineRequestGuardTest, ARequestMayStartOnlyArmedIdleAndAfterItsBackoff) {
  struct Case {
    const char* what;
    OnlineRequestGuard guard;
    uint32_t capSeconds;
    uint32_t nowMs;
    bool mayStart;
  } cases[] = {
      {"not armed", {0, 0, 0, 0, {}}, 60, 0, false},
      {"armed, no attempt yet", {0, 0, 0, 1, {}}, 60, 0, true},
      {"busy", {1, 0, 0, 1, {}}, 60, 0, false},
      {"third attempt, 7 s after", {0, 3, 1000, 1, {}}, 60, 8000, false},
      {"third attempt, 8 s after", {0, 3, 1000, 1, {}}, 60, 9000, true},
      {"tenth attempt, capped at 60 s", {0, 10, 0, 1, {}}, 60, 60000, true},
      {"tenth attempt, 59 s after", {0, 10, 0, 1, {}}, 60, 59999, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnlineRequestGuard_MayStart(&c.guard, c.capSeconds, c.nowMs), c.mayStart) << c.what;
  }
  EXPECT_FALSE(OnlineRequestGuard_MayStart(nullptr, 60, 0));
}

TEST(OnlineRequestGuardTest, ABusyGuardRefusesToArmAndAResetClearsEverything) {
  OnlineRequestGuard guard = {1, 4, 500, 0, {}};
  // A mark in the data, to show that the reset clears it along with the counters.
  guard.data[31] = 9;
  EXPECT_TRUE(OnlineRequestGuard_IsBusy(&guard));
  EXPECT_FALSE(OnlineRequestGuard_Arm(&guard));
  EXPECT_EQ(guard.armed, 0);
  OnlineRequestGuard_Reset(&guard);
  EXPECT_FALSE(OnlineRequestGuard_IsBusy(&guard));
  EXPECT_EQ(guard.attempts, 0u);
  EXPECT_EQ(guard.data[31], 0);
  EXPECT_TRUE(OnlineRequestGuard_Arm(&guard));
  // Time 0 is accepted only because the reset also cleared the four attempts.
  EXPECT_TRUE(OnlineRequestGuard_MayStart(&guard, 60, 0));
}

}  // namespace
