// The game's lobby connection against the test authentication server and the test lobby: an
// attempt from its start to the connected state, the answers that end it, the time-outs, the
// reconnect back-off on a driven clock, and a lost connection.

#include "online/platform/zq_lobby_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "online/peer/qv_host_lookup.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_platform.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_location.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_auth.h"

namespace {

// Milliseconds, moved only by the tests. The connection fixture doesn't set it back, so its value
// carries over from one test to the next; tests there add to it or work from lastAttemptTime and
// never expect an absolute time.
uint32_t s_now = 1000000;
uint32_t Clock() { return s_now; }
// Stands in for the random part of the back-off: 0 gives the shortest wait, and values near 1 give
// the longest.
float s_unit = 0.0f;
float Unit() { return s_unit; }

// Atomic because the held-lookup test clears it from a second thread while HeldLookup is polling
// it.
std::atomic<bool> s_holdLookup{false};
// Stays inside the resolver until the flag clears, then answers as the real resolver does, so a
// released lookup still finishes normally.
uint32_t HeldLookup(const char* name, qvIPAddress* addresses, uint32_t maximum) {
  while (s_holdLookup.load()) usleep(1000);
  return qvNet::resolveHost(name, addresses, maximum);
}
std::atomic<uint64_t> s_jump{0};
// Real time in microseconds plus a jump, so a test can pass a time-out without sleeping through
// it. The unit has to match the 1000000 ticks a second given to qvClock::setCounterSource.
uint64_t JumpedCounter() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + s_jump.load();
}
// Zero addresses written is the answer for a name that does not resolve.
uint32_t NoAddress(const char*, qvIPAddress*, uint32_t) { return 0; }

void SetText(const char* name, const std::string& value) {
  Dvar_SetStringByHash(Dvar_HashName(name), name, value.c_str());
}
void SetPort(const char* name, int value) { Dvar_SetIntByHash(Dvar_HashName(name), name, value); }

// 24 bytes in hex. The authentication server issues this secret and the lobby is told to expect
// it, so both must be given the same text.
const char kSecret[] = "303c8eef2d3343a2c0a9d4ba7102f72d40914e4c35a83076";

// One authentication server serves the whole suite, while each test gets a fresh lobby because it
// is a fixture member. State left in the authentication server therefore has to be cleared in
// SetUp, but a test may end its lobby freely.
class ZqLobbyConnectionTest : public q7test::QvMemoryTest {
 protected:
  static void SetUpTestSuite() {
    s_auth = new q7test::TestService("auth_server.py");
    zqLobbyConnection_RegisterSettings();
  }
  static void TearDownTestSuite() {
    delete s_auth;
    s_auth = nullptr;
  }
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_NE(s_auth->port(), 0) << "the test authentication server did not start";
    ASSERT_NE(lobby->port(), 0) << "the test lobby did not start";
    // The server outlives each test. Without the clear, requests and faults of an earlier test
    // could reach this one, and the exact counts from AuthRequests would no longer hold.
    ASSERT_EQ(s_auth->Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");
    ASSERT_EQ(s_auth->Control(std::string("{\"cmd\": \"issue\", \"secret\": \"") + kSecret + "\"}"), "{\"ok\": true}");
    Login("null");
    // The source must know its server before it is installed. It is a fixture member installed by
    // address, so TearDown takes it out again before the fixture goes away.
    source.server = s_auth;
    qvPlatformAuthService::setTicketSource(&source);
    // A ticket cached by an earlier test would otherwise be able to stand in for one from this
    // test's source.
    qvPlatformAuthService::clearTicketCache();
    zqLobbyConnection_ResetForTest();
    zqLobbyConnection_SetClockForTest(Clock);
    zqLobbyConnection_SetRandomForTest(Unit);
    qvHostLookup::setResolverForTest(nullptr);
    s_unit = 0.0f;
    SetText("zq_authHost", "127.0.0.1");
    SetPort("zq_authPort", s_auth->port());
    SetText("zq_lobbyHost", "127.0.0.1");
    SetPort("zq_lobbyPort", lobby->port());
    SetText("zq_authKeyFile", std::string(Q7_SOURCE_DIR) + "/content/online/auth_public_key.der");
    SetText("zq_authCAFile", std::string(Q7_SOURCE_DIR) + "/content/online/zq-dev-ca.crt");
  }
  void TearDown() override {
    // Comes first: if an assertion left the held-lookup test early, its lookup would still be
    // waiting on this flag, and the clean-up below could wait on that lookup.
    s_holdLookup = false;
    zqLocation_ResetForTest();
    zqLobbyService_Destroy();
    zqLobbyConnection_ResetForTest();
    zqLobbyConnection_SetClockForTest(nullptr);
    zqLobbyConnection_SetRandomForTest(nullptr);
    qvHostLookup::setResolverForTest(nullptr);
    qvPlatformAuthService::clearTicketCache();
    qvPlatformAuthService::setTicketSource(nullptr);
    // With no lobby host the frames start no attempt, so nothing run later in this process
    // connects to the lobby that ends here.
    SetText("zq_lobbyHost", "");
    QvMemoryTest::TearDown();
  }
  // The argument is pasted in as raw JSON: "null" lets the login through, and a number such as
  // "17" makes the lobby refuse it. The value 4660 is the user id the first test reads back.
  void Login(const char* refuse) {
    ASSERT_EQ(lobby->Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + kSecret +
                            "\", \"identity\": 1, \"value\": 4660, \"refuse\": " + refuse + "}"),
              "{\"ok\": true}");
  }
  // The text continues an open JSON object, so it must be empty or begin with a comma. Empty gives
  // a bare fault command, which the tests use to end the fault set before.
  void Fault(const std::string& json) {
    ASSERT_EQ(s_auth->Control("{\"cmd\": \"fault\"" + json + "}"), "{\"ok\": true}");
  }
  // Driver frames until the condition holds (a bound on real time); the states passed through.
  template <class Until>
  std::vector<uint32_t> Drive(Until until) {
    // A state is noted when it differs from the last one noted, after each frame. States entered
    // and left within a single frame do not show up, so callers must allow for gaps.
    std::vector<uint32_t> seen;
    // 20000 turns of at least 0.5 ms bound the wait to some ten seconds or more. The condition is
    // tested before the frame, so one that already holds runs no frame and returns an empty list.
    for (int i = 0; i < 20000 && !until(); i++) {
      LiveConnection_Frame(0);
      const uint32_t state = zqLobbyConnection_Get().state;
      if (seen.empty() || seen.back() != state) seen.push_back(state);
      usleep(500);
    }
    return seen;
  }
  // Frames until the attempt under way has ended (connected or back to 0).
  std::vector<uint32_t> DriveAttempt() {
    // This frame starts the attempt. Without it the status would still be 0, the condition below
    // would hold at once, and no attempt would be driven.
    LiveConnection_Frame(0);
    return Drive([] { return zqLobbyConnection_GetStatus(0) != 1; });
  }
  // Counts what the server has received since its last clear; an answer without a request list
  // counts as 0.
  uint32_t AuthRequests() {
    const std::string arrived = s_auth->Control("{\"cmd\": \"arrived\"}");
    qvJSONValue root(arrived.c_str()), list;
    return root.getMemberArray("requests", list) ? list.getCount() : 0;
  }

  static inline q7test::TestService* s_auth = nullptr;
  // Held by pointer so that a test can end the lobby midway, as the lost-link test does.
  std::unique_ptr<q7test::TestService> lobby = std::make_unique<q7test::TestService>("lobby_server.py");
  q7test::FakeTicketSource source;
};

TEST_F(ZqLobbyConnectionTest, AnAttemptAuthenticatesThenConnectsTheLobby) {
  EXPECT_EQ(qvLobby_GetService(0), nullptr);
  const std::vector<uint32_t> seen = DriveAttempt();
  ASSERT_EQ(zqLobbyConnection_GetStatus(0), 2) << "the attempt ended without a connection";
  const std::vector<uint32_t> order = {ZQ_LOBBY_PREPARING, ZQ_LOBBY_START_AUTH, ZQ_LOBBY_WAIT_AUTH,
                                       ZQ_LOBBY_AUTHENTICATED, ZQ_LOBBY_WAIT_CONNECT, ZQ_LOBBY_CONNECTED};
  std::vector<uint32_t> steps;
  for (uint32_t s : seen)
    if (s != ZQ_LOBBY_ATTEMPT_SCHEDULED) steps.push_back(s);
  // The answer and the lobby may come in the frame they were asked for.
  EXPECT_EQ(steps.front(), ZQ_LOBBY_PREPARING);
  EXPECT_EQ(steps.back(), ZQ_LOBBY_CONNECTED);
  // Sorted rather than equal to a fixed list, since fast answers may skip states. This relies on
  // the state constants rising in the order an attempt passes through them.
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_TRUE(Live_IsLobbyConnected(0));
  EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), 1u);
  EXPECT_EQ(zqLobbyConnection_Get().resolved.getIPv4(), qvIPAddress("127.0.0.1").getIPv4());
  ASSERT_NE(qvLobby_GetService(0), nullptr);
  uint64_t user = 0;
  EXPECT_TRUE(zqLobbyService_GetUserId(0, &user));
  // The id given in Login, which shows that the connected service carries the identity of this
  // login.
  EXPECT_EQ(user, 4660u);
  EXPECT_EQ(AuthRequests(), 1u);

  // Connected: frames pump the lobby and stay connected.
  for (int i = 0; i < 20; i++) LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 2);
}

TEST_F(ZqLobbyConnectionTest, RefusedAnswersEndTheAttemptAndSayWhy) {
  struct Case {
    const char* fault;
    uint32_t accountLocked;
    bool rateLimited;
  } const cases[] = {
      {", \"kind\": \"code\", \"code\": 714", 1, false},
      {", \"kind\": \"code\", \"code\": 799", 0, true},
      {", \"kind\": \"code\", \"code\": 716", 0, false},
      {", \"kind\": \"status\", \"code\": 503", 0, false},
      {", \"kind\": \"wrong_marker\"", 0, false},
  };
  for (const Case& c : cases) {
    // Forgets the last attempt, so the next case starts at once instead of waiting out a back-off
    // on a clock that stands still here.
    zqLobbyConnection_ResetForTest();
    Fault(c.fault);
    DriveAttempt();
    EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0) << c.fault;
    EXPECT_EQ(zqLobbyConnection_GetAccountLocked(), c.accountLocked) << c.fault;
    EXPECT_EQ(zqLobbyConnection_Get().rateLimited, c.rateLimited) << c.fault;
    // The refusal comes before the lobby's host is looked up, so no lookup may be left behind.
    EXPECT_EQ(zqLobbyConnection_Get().lookup, nullptr) << c.fault;
    EXPECT_EQ(qvLobby_GetService(0), nullptr) << c.fault;
  }
}

TEST_F(ZqLobbyConnectionTest, EveryAttemptAsksWithAClientOfItsOwn) {
  // The first attempt's answer is refused; the next one asks anew, and connects.
  Fault(", \"kind\": \"code\", \"code\": 716");
  DriveAttempt();
  ASSERT_EQ(zqLobbyConnection_GetStatus(0), 0);
  Fault("");
  // After one attempt with the random part at 0 the wait is 2000 ms, so 3000 ms is enough for the
  // next attempt to start.
  s_now += 3000;
  DriveAttempt();
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 2);
  EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), 2u);
  EXPECT_EQ(AuthRequests(), 2u);
}

TEST_F(ZqLobbyConnectionTest, AfterARateLimitTheNextAttemptStartsTenSecondsAfterTheLast) {
  Fault(", \"kind\": \"code\", \"code\": 799");
  DriveAttempt();
  ASSERT_EQ(zqLobbyConnection_GetStatus(0), 0);
  ASSERT_TRUE(zqLobbyConnection_Get().rateLimited);
  // The ten seconds run from the start of the attempt, not from the refusal. The usual wait here
  // would be 2000 ms, so still being idle at 9999 ms shows that the longer limit applies.
  const uint32_t started = zqLobbyConnection_Get().lastAttemptTime;
  s_now = started + 9999;
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  s_now = started + 10000;
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 1);
  EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), 2u);
}

TEST_F(ZqLobbyConnectionTest, AnAnswerThatTakesTooLongEndsTheAttempt) {
  // The delay runs in real time while the time-out runs on the driven clock, so the answer is
  // still outstanding when the clock is moved.
  Fault(", \"kind\": \"delay\", \"ms\": 4000");
  LiveConnection_Frame(0);
  Drive([] { return zqLobbyConnection_Get().state == ZQ_LOBBY_WAIT_AUTH; });
  // Driving to this state left the clock alone, so the wait began at the present value. One
  // millisecond short must keep waiting, and exactly the limit must end the attempt.
  s_now += ZQ_LOBBY_AUTH_TIMEOUT_MS - 1;
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_Get().state, ZQ_LOBBY_WAIT_AUTH) << "still within its time";
  s_now += 1;
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
}

TEST_F(ZqLobbyConnectionTest, ALobbyHostThatDoesNotResolveEndsTheAttempt) {
  // A name replaces the numeric address from SetUp, and the resolver set next finds no address for
  // it.
  SetText("zq_lobbyHost", "lobby.test");
  qvHostLookup::setResolverForTest(NoAddress);
  DriveAttempt();
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  EXPECT_EQ(zqLobbyConnection_Get().lookup, nullptr);
}

TEST_F(ZqLobbyConnectionTest, AHeldLookupEndsTheAttemptAfterThreeSeconds) {
  s_jump = 0;
  // The lookup's time-out is measured on this counter and not on the driven millisecond clock, so
  // moving s_now would not end it.
  qvClock::setCounterSource(JumpedCounter, 1000000);
  s_holdLookup = true;
  qvHostLookup::setResolverForTest(HeldLookup);
  LiveConnection_Frame(0);
  // Authentication has to finish first. The attempt stays in the authenticated state for as long
  // as the lookup runs.
  Drive([] { return zqLobbyConnection_Get().lookup != nullptr; });
  ASSERT_EQ(zqLobbyConnection_Get().state, ZQ_LOBBY_AUTHENTICATED);
  for (int i = 0; i < 5; i++) LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_Get().state, ZQ_LOBBY_AUTHENTICATED) << "waits while the lookup runs";
  // 3.1 s in microseconds, just past the three-second limit.
  s_jump = 3100000;
  LiveConnection_Frame(0);  // the time-out
  // The next frame blocks until the held resolver returns, so the flag must be cleared from
  // another thread. Clearing it on this thread after the frame would never be reached.
  std::thread release([] {
    usleep(50000);
    s_holdLookup = false;
  });
  LiveConnection_Frame(0);  // the timed-out lookup fails: stopped, waiting for the resolution
  release.join();
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  EXPECT_EQ(zqLobbyConnection_Get().lookup, nullptr);
  // TearDown restores the resolver and the hold but not the counter, so it is put back here.
  qvClock::setCounterSource(nullptr, 0);
}

TEST_F(ZqLobbyConnectionTest, ALobbyThatRefusesOrDropsTheLoginEndsTheAttempt) {
  Login("17");
  DriveAttempt();
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  // Peek is used because the failed attempt leaves its service in place: it exists but is not
  // connected.
  ASSERT_NE(zqLobbyService_Peek(), nullptr);
  EXPECT_NE(zqLobbyService_Peek()->getStatus(), QV_LOBBY_CONNECTED);
}

TEST_F(ZqLobbyConnectionTest, ALostLobbyLinkHandsBackToTheScheduler) {
  DriveAttempt();
  ASSERT_EQ(zqLobbyConnection_GetStatus(0), 2);
  lobby.reset();  // the test lobby closes its link as it ends
  Drive([] { return zqLobbyConnection_GetStatus(0) != 2; });
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  EXPECT_EQ(qvLobby_GetService(0), nullptr);
}

TEST_F(ZqLobbyConnectionTest, AfterTheLobbyNoticeNothingConnectsAgain) {
  DriveAttempt();
  ASSERT_EQ(zqLobbyConnection_GetStatus(0), 2);
  // Called directly, in place of a push from the lobby. It blocks reconnecting, which is different
  // from the lost link above, where the scheduler takes over again.
  Live_OnLobbyConnectionLost(ZQ_LOBBY_LOST_LOGIN_ELSEWHERE);
  EXPECT_TRUE(zqLobbyConnection_IsBlocked());
  EXPECT_EQ(zqLobbyConnection_Get().lostReason, ZQ_LOBBY_LOST_LOGIN_ELSEWHERE);
  zqLobbyService_Destroy();
  for (int i = 0; i < 10; i++) {
    // 200 s is longer than the longest back-off of 70 s and the long pause of 141 s, so only the
    // block can be holding the attempts back.
    s_now += 200000;
    LiveConnection_Frame(0);
    EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  }
  EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), 1u);
}

// The scheduler alone, on the driven clock: each attempt is failed by hand as it starts.
class ZqLobbySchedulerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zqLobbyConnection_RegisterSettings(); }
  void SetUp() override {
    zqLobbyConnection_ResetForTest();
    zqLobbyConnection_SetClockForTest(Clock);
    zqLobbyConnection_SetRandomForTest(Unit);
    // A fixed start, so these tests do not depend on how far others moved the clock.
    s_now = 5000000;
  }
  void TearDown() override {
    zqLobbyConnection_ResetForTest();
    zqLobbyConnection_SetClockForTest(nullptr);
    zqLobbyConnection_SetRandomForTest(nullptr);
  }
  // Milliseconds from the last start to the next, in steps of 250 ms; the attempt is failed.
  static uint32_t NextStart() {
    // Read before the loop, because the attempt that starts there replaces it.
    const uint32_t last = zqLobbyConnection_Get().lastAttemptTime;
    // 4000 steps of 250 ms cover 1000 s, well over the 70 s cap. A wait is found only to the next
    // 250 ms step, so expected waits should be multiples of that.
    for (int i = 0; i < 4000; i++) {
      zqLobbyConnection_ScheduleAttempt(0);
      if (zqLobbyConnection_GetStatus(0) == 1) {
        // Back to idle counts as a failed attempt and lets the next one be scheduled; the attempt
        // count stays as it is.
        zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
        return s_now - last;
      }
      s_now += 250;
    }
    return UINT32_MAX;
  }
};

// After n attempts the wait is 2^n seconds plus the whole part of the random share of 2^n, capped
// at 70. For n = 2 and 0.5 that is 4 + 2 = 6 s; for n = 6 and 0.99 it is 64 + 63 = 127, cut to 70.
TEST_F(ZqLobbySchedulerTest, AttemptsWaitTheirBackOff) {
  struct Case {
    uint32_t failedBefore;  // attempts already made
    float unit;
    uint32_t waitMs;
  } const cases[] = {
      {1, 0.0f, 2000},    // 2 + 0
      {1, 0.999f, 3000},  // 2 + floor(1.998)
      {2, 0.5f, 6000},    // 4 + 2
      {6, 0.0f, 64000},
      {6, 0.99f, 70000},  // 64 + 63 capped
      {7, 0.0f, 70000},   // 128 capped
      {12, 0.0f, 70000},
  };
  for (const Case& c : cases) {
    zqLobbyConnection_ResetForTest();
    // The attempts leading up to the measured one use the shortest waits; the case's own random
    // value is set just before the measurement.
    s_unit = 0.0f;
    zqLobbyConnection_ScheduleAttempt(0);
    ASSERT_EQ(zqLobbyConnection_GetStatus(0), 1) << "the first attempt starts at once";
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    while (zqLobbyConnection_GetAttemptCount() < c.failedBefore) NextStart();
    s_unit = c.unit;
    EXPECT_EQ(NextStart(), c.waitMs) << c.failedBefore << " " << c.unit;
    EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), c.failedBefore + 1);
  }
}

TEST_F(ZqLobbySchedulerTest, ALongPauseStartsAtOnceAndCountsAgainFromOne) {
  zqLobbyConnection_ScheduleAttempt(0);
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  while (zqLobbyConnection_GetAttemptCount() < 7) NextStart();
  // One second more than twice the 70 s cap. The eighth attempt then starts at once and is counted
  // as the first, so the back-off begins again from its shortest wait.
  s_now = zqLobbyConnection_Get().lastAttemptTime + 141000;
  zqLobbyConnection_ScheduleAttempt(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 1);
  EXPECT_EQ(zqLobbyConnection_GetAttemptCount(), 1u);
}

TEST_F(ZqLobbySchedulerTest, ABlockedReconnectSchedulesNothingUntilCleared) {
  // Frames schedule only with a host set, so it is given one here; otherwise the missing host, and
  // not the block, would keep the status at 0.
  Dvar_SetStringByHash(Dvar_HashName("zq_lobbyHost"), "zq_lobbyHost", "lobby.test");
  LiveService_SetBlockReconnect(1);
  for (int i = 0; i < 5; i++) LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0);
  LiveService_SetBlockReconnect(0);
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 1);
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  Dvar_SetStringByHash(Dvar_HashName("zq_lobbyHost"), "zq_lobbyHost", "");
  LiveConnection_Frame(0);
  EXPECT_EQ(zqLobbyConnection_GetStatus(0), 0) << "without a lobby host the engine stays offline";
}

TEST_F(ZqLobbySchedulerTest, EveryStateBetweenIdleAndConnectedReadsConnecting) {
  // Covers the states by number: 0 is idle, 9 is connected, and 1 to 8 must all read as
  // connecting. A state added to the enumeration has to keep the two ends in step with this.
  for (uint32_t state = 0; state <= 9; state++) {
    zqLobbyConnection_SetState(state);
    EXPECT_EQ(zqLobbyConnection_GetStatus(0), state == 0 ? 0 : state == 9 ? 2 : 1) << state;
    EXPECT_EQ(Live_IsLobbyConnected(0), state == 9) << state;
  }
}

}  // namespace
