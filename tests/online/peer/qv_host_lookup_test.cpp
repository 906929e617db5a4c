// The host lookup on its own thread, the resolution held by a test resolver: what start, the
// time-out and stop leave behind.

#include "online/peer/qv_host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

std::atomic<bool> s_hold{false};
std::atomic<bool> s_entered{false};
std::atomic<bool> s_returned{false};
std::atomic<uint32_t> s_found{0};
std::atomic<uint64_t> s_jump{0};

uint64_t JumpedCounter() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + s_jump.load();
}

// Answers s_found addresses 10.0.0.1, 10.0.0.2, ... once released, up to the room it is given.
uint32_t HeldResolver(const char*, qvIPAddress* addresses, uint32_t maximum) {
  s_entered.store(true);
  while (s_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint32_t count = s_found.load() < maximum ? s_found.load() : maximum;
  for (uint32_t i = 0; i < count; i++) addresses[i].setIPv4(htonl(0x0A000001u + i));
  s_returned.store(true);
  return s_found.load();
}

class QvHostLookupTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_hold = false;
    s_entered = false;
    s_returned = false;
    s_found = 1;
    s_jump = 0;
    qvHostLookup::setResolverForTest(HeldResolver);
    qvClock::setCounterSource(JumpedCounter, 1000000);
  }
  void TearDown() override {
    s_hold = false;
    qvClock::setCounterSource(nullptr, 0);
    qvHostLookup::setResolverForTest(nullptr);
    QvMemoryTest::TearDown();
  }
  static bool WaitWhileRunning(qvHostLookup& lookup) {
    for (int i = 0; i < 5000 && lookup.getState() == QV_HOST_LOOKUP_RUNNING; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return lookup.getState() != QV_HOST_LOOKUP_RUNNING;
  }
};

TEST_F(QvHostLookupTest, ResolvedNamesKeepAtMostFourAddressesInTheirOrder) {
  struct Case {
    uint32_t found, kept;
    uint32_t state;
  } const cases[] = {
      {0, 0, QV_HOST_LOOKUP_FAILED},
      {1, 1, QV_HOST_LOOKUP_RESOLVED},
      {4, 4, QV_HOST_LOOKUP_RESOLVED},
      {5, 4, QV_HOST_LOOKUP_RESOLVED},
  };
  for (const Case& c : cases) {
    s_found = c.found;
    qvHostLookup lookup;
    ASSERT_TRUE(lookup.start("lobby.test", 3.0f));
    ASSERT_TRUE(WaitWhileRunning(lookup));
    EXPECT_EQ(lookup.getState(), c.state) << c.found;
    ASSERT_EQ(lookup.getAddressCount(), c.kept) << c.found;
    for (uint32_t i = 0; i < c.kept; i++) EXPECT_EQ(lookup.getAddress(i).getIPv4(), htonl(0x0A000001u + i));
    EXPECT_FALSE(lookup.getAddress(c.kept).isValid()) << "past the count: the placeholder";
    lookup.stop();
    EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_IDLE);
  }
}

TEST_F(QvHostLookupTest, AStartWhileOneRunsIsRefusedAndChangesNothing) {
  s_hold = true;
  qvHostLookup lookup;
  ASSERT_TRUE(lookup.start("first.test", 3.0f));
  EXPECT_FALSE(lookup.start("second.test", 3.0f));
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_RUNNING);
  s_hold = false;
  ASSERT_TRUE(WaitWhileRunning(lookup));
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_RESOLVED);
  // Reused only after a stop.
  EXPECT_FALSE(lookup.start("second.test", 3.0f));
  lookup.stop();
  EXPECT_TRUE(lookup.start("second.test", 3.0f));
}

TEST_F(QvHostLookupTest, ATimeOutMarksTheLookupAndStopWaitsForTheResolution) {
  s_hold = true;
  qvHostLookup lookup;
  // Below the checked range: still used as given.
  ASSERT_TRUE(lookup.start("slow.test", 0.5f));
  for (int i = 0; i < 5000 && !s_entered.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(s_entered.load());
  s_jump = 400000;
  lookup.checkTimeout();
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_RUNNING);
  s_jump = 600000;
  lookup.checkTimeout();
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_TIMED_OUT);

  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s_hold = false;
  });
  lookup.stop();
  EXPECT_TRUE(s_returned.load()) << "stop returned before the resolution did";
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_IDLE);
  release.join();
}

TEST_F(QvHostLookupTest, CancelOnlyMarksARunningLookup) {
  qvHostLookup idle;
  idle.cancel();
  EXPECT_EQ(idle.getState(), QV_HOST_LOOKUP_IDLE);
  s_hold = true;
  qvHostLookup lookup;
  ASSERT_TRUE(lookup.start("held.test", 3.0f));
  lookup.cancel();
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_CANCELLED);
  s_hold = false;
  lookup.stop();
  EXPECT_EQ(lookup.getState(), QV_HOST_LOOKUP_IDLE);
}

}  // namespace
