// The hosted session's updates through the test lobby: an update reaches the registration a
// search then finds, a failed one is told and sent again while updates are enabled, and the timer
// that paces them.

#include "online/platform/matchmaking_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "online/platform/matchmaking_info.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_test_lobby.h"

namespace {

class MatchmakingUpdateTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    if (!Dvar_FindByHash(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY))
      Dvar_RegisterBool(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY, "", true, 0);
    slot.active = 1;
  }
  void TearDown() override {
    TaskManager_ReleaseTask(&slot);
    Dvar_SetBoolByHash(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY, "", true);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // Polls the update until it is over; the text of a raised error, "" for none.
  std::string Settled(MatchMakingInfo* info, int* result) {
    std::string raised;
    EXPECT_TRUE(PumpUntil([&] {
      try {
        ComErrorJumpPoint point;
        *result = Matchmaking_PollUpdateSession(&slot, info);
      } catch (const ComErrorJump&) {
        raised = Com_GetErrorText();
        Com_ResetErrorState();
        *result = ONLINE_TASK_FAILED;
      }
      return *result != ONLINE_TASK_IN_PROGRESS;
    }));
    return raised;
  }
  OnlineTask slot{};
};

TEST_F(MatchmakingUpdateTest, AnUpdateReachesTheRegistrationASearchFinds) {
  qvMatchmakingService* matchmaking = service.getMatchmakingService("");
  ASSERT_NE(matchmaking, nullptr);
  MatchMakingInfo info;
  const qvSocketAddress local("10.0.0.5:3074");
  qvReference<qvPeerAddress> host = new qvPeerAddress();
  ASSERT_TRUE(host->initFromAddresses(&local, 1, 1, qvSocketAddress("81.2.3.4:3074"), 1));
  info.setHostAddress(host);
  info.playlist = 3;
  qvSessionIdBlob id;
  ASSERT_EQ(Finish(matchmaking->task1(info, &id)), QV_TASK_DONE);
  memcpy(info.keyId, id.sessionId.bytes, 8);
  info.playlist = 9, info.openSlots = 4, info.advertised = true, info.dirty = true;
  ASSERT_TRUE(Matchmaking_UpdateSession(&slot, &info));
  EXPECT_FALSE(info.dirty) << "sent";
  int result = 0;
  EXPECT_EQ(Settled(&info, &result), "");
  EXPECT_EQ(result, ONLINE_TASK_SUCCEEDED);
  MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query query;
  query.queryId = 7, query.secondValue = 5;
  static MatchMakingInfo found[4];
  qvReference<qvRemoteTask> search = matchmaking->search(query, 4, found);
  ASSERT_EQ(Finish(search), QV_TASK_DONE);
  ASSERT_EQ(search->getNumResults(), 1u);
  EXPECT_EQ(found[0].playlist, 9);
  EXPECT_EQ(found[0].openSlots, 4u);
}

TEST_F(MatchmakingUpdateTest, AFailedUpdateIsToldAndSentAgainWhileUpdatesAreEnabled) {
  const struct Case {
    const char* name;
    uint32_t code;
    bool enabled, retryAfterLostLobby;
    const char* raised;  // "" none
    bool dirty;
  } cases[] = {
      {"done", 0, true, true, "", false},
      {"another code: quiet, sent again", 7, true, true, "", true},
      {"too many tasks", 1, true, true, "XBOXLIVE_TOOMANYTASKS", true},
      {"lost lobby, retry on", 2101, true, true, "XBOXLIVE_LOBBY_CONNECTION_ERR", true},
      {"lost lobby, retry off", 2101, true, false, "XBOXLIVE_LOBBY_CONNECTION_ERR", false},
      {"updates not enabled", 7, false, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dvar_SetBoolByHash(MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY, "", c.retryAfterLostLobby);
    Script("{\"code\": " + std::to_string(c.code) + "}");
    MatchMakingInfo info;
    info.updatesEnabled = c.enabled;
    slot.active = 1;
    ASSERT_TRUE(Matchmaking_UpdateSession(&slot, &info));
    int result = 0;
    const std::string raised = Settled(&info, &result);
    if (*c.raised) {
      EXPECT_NE(raised.find(c.raised), std::string::npos) << raised;
    } else {
      EXPECT_EQ(raised, "");
    }
    EXPECT_EQ(result, c.code ? ONLINE_TASK_FAILED : ONLINE_TASK_SUCCEEDED);
    EXPECT_EQ(info.dirty, c.dirty);
    if (c.code) {
      EXPECT_FALSE(slot.active) << "a failure releases the task";
    }
    TaskManager_ReleaseTask(&slot);
  }
}

TEST_F(MatchmakingUpdateTest, WithoutTheServiceNothingIsSentAndTheErrorIsTold) {
  zqLobbyService_SetForTest(nullptr);
  MatchMakingInfo info;
  bool raised = false;
  try {
    ComErrorJumpPoint point;
    Matchmaking_UpdateSession(&slot, &info);
  } catch (const ComErrorJump&) {
    raised = strstr(Com_GetErrorText(), "LOBBY_CONNECTION_ERR") != nullptr;
    Com_ResetErrorState();
  }
  EXPECT_TRUE(raised);
  EXPECT_FALSE(slot.active);
}

TEST(MatchmakingUpdateTimerTest, TheTimerFiresAtItsMaximumOrAtItsMinimumWhenSomethingChanged) {
  MatchMakingInfo info;
  EXPECT_FALSE(Matchmaking_UpdateTimerTick(&info, 9000, 1000, 5000)) << "updates not enabled";
  EXPECT_EQ(info.updateTimer, 0u);
  info.updatesEnabled = true;
  const struct Step {
    uint32_t elapsed;
    bool dirty, fires;
    uint32_t timerAfter;
  } steps[] = {
      {500, true, false, 500},    // below the minimum, even changed
      {600, false, false, 1100},  // past the minimum, unchanged
      {0, true, true, 0},         // changed: fires, restarted
      {4999, false, false, 4999},
      {1, false, true, 0},  // the maximum, unchanged
  };
  for (const Step& s : steps) {
    info.dirty = s.dirty;
    EXPECT_EQ(Matchmaking_UpdateTimerTick(&info, s.elapsed, 1000, 5000), s.fires) << s.elapsed;
    EXPECT_EQ(info.updateTimer, s.timerAfter) << s.elapsed;
  }
}

}  // namespace
