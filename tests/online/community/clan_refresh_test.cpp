// The player's clan downloaded stage by stage over the teams and storage services, with the
// wait after failures, the first-fetch delay and the manual refresh.

#include "online/community/clan_refresh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "online/community/clan.h"
#include "online/community/clan_ops.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_user_storage.h"

namespace {

// Runs the clan download and the clan operations against services whose requests are caught by a
// test connection and answered by hand. Each test alternates between a frame that sends a request
// and an answer that the following frame takes, and checks the stage, the clan data and the menus'
// record on the way. Time comes from a fake clock, so waits and minimum popup times are exact. The
// operations build on the download: a successful one may start it again, and the tests follow that
// reload too. Clan state, services, hooks and publisher variables are global, so the fixtures set
// them up and undo them around each test.
constexpr uint64_t kUser = 0x1100000000000042ull;
constexpr uint64_t kSorrel = 500;
constexpr uint64_t kTeam = 77;

// Milliseconds, moved only by the tests and their helpers. Waits can therefore be checked to the
// millisecond.
uint32_t s_now = 1000;
uint32_t FakeNow() { return s_now; }

// Writes an account id with its type in the service's own format, for use inside the hand-made
// answers.
void Account(qvByteBuffer& b, uint64_t id, const char* type = "Sorrel") { qvAccountId(id, type).serialize(b); }

class ClanRefreshTest : public q7test::QvMemoryTest {
 protected:
  // The order matters: the services need the manager, which needs the connection, and the clan
  // state is reset and initialised last, when the clock, services, variables and linked account
  // are in place. The enabled variable, the ready flag and the linked account are all conditions
  // for a request to go out.
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_now = 1000;
    Clan_SetClockForTest(FakeNow);
    Live_SetUserForTest(0, "Player", kUser);
    connection = new q7test::TakingConnection();
    manager = new qvRemoteTaskManager(qvReference<qvLobbyConnection>(connection.get()), 0);
    teams = new qvTeamsService(manager, "");
    storage = new qvUserStorageService(manager, CLAN_TITLE_ID);
    zqLobbyService_SetTeamsServiceForTest(teams);
    zqLobbyService_SetUserStorageServiceForTest(storage);
    Live_SetOnlineServiceConnectedForTest(true);
    PublisherVariables_ResetIntsForTest();
    PublisherVariables_SetIntForTest(CLAN_DVAR_ENABLED, 1);
    PublisherVariables_SetReadyForTest(true);
    Wayfarer_ResetState();
    const qvAccountId linked(kSorrel, WAYFARER_VRX_PLATFORM);
    Wayfarer_SetLinkedAccountsForTest(&linked, 1);
    Clan_ResetForTest();
    Clan_Init();
  }
  // Takes things down in the reverse direction: the clan code is shut down while its services
  // still exist, the global service pointers are cleared before the objects are deleted, and the
  // connection is released before the base class finishes.
  void TearDown() override {
    Clan_Shutdown();
    Clan_SetClockForTest(nullptr);
    Live_ClearOnlineServiceAnswerForTest();
    PublisherVariables_SetReadyForTest(false);
    PublisherVariables_ResetIntsForTest();
    zqLobbyService_SetTeamsServiceForTest(nullptr);
    zqLobbyService_SetUserStorageServiceForTest(nullptr);
    Wayfarer_ResetState();
    delete storage;
    delete teams;
    delete manager;
    connection.reset();
    QvMemoryTest::TearDown();
  }
  // Frames until a request is sent (or a few frames pass); true when one went out.
  bool Step() {
    // Runs a single frame one millisecond later, so true means that this very frame sent a
    // request.
    const size_t before = connection->sent.size();
    s_now += 1;
    Clan_Frame(0);
    return connection->sent.size() > before;
  }
  uint32_t Stage() const { return Clan_GetRefresh(0)->stage; }
  // The service answers the oldest waiting request; the next frame takes the answer.
  void Answer(uint32_t error, uint32_t count = 0, uint32_t total = 0,
              const std::function<void(qvByteBuffer&)>& results = nullptr) {
    // Each answer gets a fresh transaction number. The frame below lets the waiting stage take the
    // result, and the next stage's request goes out on a later frame, which is why Exchange begins
    // with Step.
    q7test::QvAnswerOldest(*manager, ++transaction, error, count, total, results);
    s_now += 1;
    Clan_Frame(0);
  }
  // The next stage's request goes out and is answered.
  void Exchange(uint32_t error, uint32_t count = 0, uint32_t total = 0,
                const std::function<void(qvByteBuffer&)>& results = nullptr) {
    // A failed ASSERT returns from this helper only, not from the calling test, so the callers
    // check the stage again themselves.
    ASSERT_TRUE(Step()) << "stage " << Stage();
    Answer(error, count, total, results);
  }

  qvReference<q7test::TakingConnection> connection;
  qvRemoteTaskManager* manager = nullptr;
  qvTeamsService* teams = nullptr;
  qvUserStorageService* storage = nullptr;
  uint64_t transaction = 0;
};

TEST_F(ClanRefreshTest, RetriesWaitLongerEachTimeUpToTheCap) {
  // The wait in seconds is 2 to the power of step seconds times failures, held to the cap. A step
  // of 2000 gives 4, then 16, then 64 cut to 30; a step of 0 gives 1 each time. With 20000 the
  // first wait would already be 1048576 seconds, and later powers outgrow 32 bits, yet the result
  // must stay at 300.
  struct Case {
    int step, cap;
    int32_t waits[6];  // seconds after each failure
  } cases[] = {
      {1000, 30000, {2, 4, 8, 16, 30, 30}},
      {2000, 30000, {4, 16, 30, 30, 30, 30}},
      {1000, 5000, {2, 4, 5, 5, 5, 5}},
      {0, 30000, {1, 1, 1, 1, 1, 1}},
      {20000, 300000, {300, 300, 300, 300, 300, 300}},
  };
  for (const Case& c : cases) {
    PublisherVariables_SetIntForTest(0x5CE9A431, c.step);
    PublisherVariables_SetIntForTest(0x6789C31D, c.cap);
    // A zeroed refresh starts the failure count afresh for each case. The clock stands still
    // during the loop, so each wait is measured from the same moment: at 1000, the third failure
    // of the first case gives 9000.
    ClanRefresh r = {};
    for (int i = 0; i < 6; i++) {
      Clan_RetryBackoff(&r, 0x5CE9A431, 0x6789C31D);
      EXPECT_EQ(static_cast<int32_t>(s_now) + c.waits[i] * 1000, r.nextAttemptTime)
          << "step " << c.step << " cap " << c.cap << " failure " << i + 1;
    }
  }
}

// Kept at file scope so that the hook, a lambda without captures, can count in it.
int s_profileClears = 0;

// An empty membership answer skips the stages that need a clan and goes straight to the proposals,
// so the whole download takes two requests.
TEST_F(ClanRefreshTest, APlayerWithoutAClanFetchesOnlyTheProposals) {
  s_profileClears = 0;
  Clan_SetProfileHooks({[](int) { s_profileClears++; }, nullptr, nullptr, nullptr});
  Exchange(0, 0, 0);  // memberships: none
  // The hooks are global, so they are removed as soon as the call has been counted.
  Clan_SetProfileHooks({});
  EXPECT_EQ(1, s_profileClears) << "the profile's clan fields were not cleared";
  EXPECT_EQ(CLAN_STAGE_PROPOSALS, Stage());
  EXPECT_EQ(0u, Clan_GetData(0)->membership.teamId);
  Exchange(0, 0, 0);
  EXPECT_EQ(CLAN_STAGE_COMPLETE, Stage());
  EXPECT_EQ(2u, connection->sent.size());
  EXPECT_FALSE(Step()) << "the resting stage asks nothing";
  EXPECT_FALSE(Clan_IsMember(0));
}

// Walks through the stages in order, answering each with data that can be recognised later. The
// stage is asserted after most answers because an answer in the wrong format for its stage would
// make the rest of the test meaningless.
TEST_F(ClanRefreshTest, AWholeClanIsDownloadedAndShownToTheMenus) {
  Exchange(0, 1, 1, [](qvByteBuffer& b) {
    b.writeUInt64(kTeam), b.writeString("Night Owls", QV_TEAM_NAME_SIZE), Account(b, kSorrel),
        b.writeUChar8(CLAN_STATUS_LEADER);
  });
  ASSERT_EQ(CLAN_STAGE_MEMBERS, Stage());
  Exchange(0, 2, 2, [](qvByteBuffer& b) {
    b.writeUInt64(kTeam), Account(b, kSorrel), b.writeString("me", 64), b.writeBool(false), b.writeUChar8(2);
    b.writeUInt64(kTeam), Account(b, 600), b.writeString("pal", 64), b.writeBool(false), b.writeUChar8(0);
  });
  ASSERT_EQ(CLAN_STAGE_STATISTICS, Stage());
  EXPECT_EQ(2, Clan_GetData(0)->memberCount);
  Exchange(1000);  // no "stats" stored for this team: no error
  ASSERT_EQ(CLAN_STAGE_CLAN_WARS, Stage());
  uint8_t wars[CLAN_WARS_FILE_SIZE] = {};
  // This is byte 28, the lowest byte of a little-endian number, so the points read back as 0x10.
  wars[16 + 12] = 0x10;  // clan points, the fourth u32
  Exchange(0, 1, 1, [&](qvByteBuffer& b) { b.writeBlob(wars, sizeof(wars)); });
  ASSERT_EQ(CLAN_STAGE_TOKEN, Stage());
  EXPECT_EQ(0x10u, Clan_GetData(0)->clanWars.clanPoints);
  // Only the first byte is set and the rest is zero, so the count reads back as 9.
  uint8_t token[CLAN_TOKEN_FILE_SIZE] = {9};
  Exchange(0, 1, 1, [&](qvByteBuffer& b) { b.writeBlob(token, sizeof(token)); });
  ASSERT_EQ(CLAN_STAGE_PUBLIC_PROFILE, Stage());
  EXPECT_EQ(9u, Clan_GetData(0)->token.count);
  PublicTeamProfile profile;
  snprintf(profile.tag, sizeof(profile.tag), "OWL");
  snprintf(profile.motto, sizeof(profile.motto), "hoot");
  profile.background = 3;
  Exchange(0, 1, 1, [&](qvByteBuffer& b) { b.writeUInt64(kTeam), profile.serialize(b); });
  ASSERT_EQ(CLAN_STAGE_PRIVATE_PROFILES, Stage());
  PrivateTeamMemberProfile mine, pal;
  mine.platformId = kUser;
  snprintf(mine.platformName, sizeof(mine.platformName), "PLAYER");
  pal.platformId = 0x1100000000000099ull;
  snprintf(pal.platformName, sizeof(pal.platformName), "Pal");
  // The profiles come in the opposite order to the members. The player's own entry therefore lands
  // at index 1, and a lookup that assumed matching indexes would fail the checks below.
  Exchange(0, 2, 2, [&](qvByteBuffer& b) {
    b.writeUInt64(600), b.writeUInt64(kTeam), pal.serialize(b);
    b.writeUInt64(kSorrel), b.writeUInt64(kTeam), mine.serialize(b);
  });
  ASSERT_EQ(CLAN_STAGE_OWN_PRIVATE_PROFILE, Stage());
  EXPECT_EQ(1, Clan_GetData(0)->ownPrivateProfile);
  EXPECT_EQ(pal.platformId, Clan_LookupPlatformId(Clan_GetData(0), 600));
  // This stage sends a request of its own and needs no results back. The downloaded name was
  // PLAYER, and afterwards the entry holds Player, the local name given in SetUp.
  Exchange(0);
  EXPECT_STREQ("Player", Clan_GetData(0)->privateProfiles[1].platformName) << "the own entry carries the local name";
  Step();  // the member notification
  ASSERT_EQ(CLAN_STAGE_PROPOSALS, Stage());
  ClanProposalAttachment sent = {};
  snprintf(sent.inviterName, sizeof(sent.inviterName), "Recruiter");
  sent.clanPoints = 4500;
  qvByteBuffer attachment(512, true);
  // The attachment goes through the clan code's own writer, so the sender name and the 4500 points
  // checked at the end have passed through both writing and reading.
  ASSERT_TRUE(Clan_WriteProposalAttachment(sent, attachment));
  // One proposal is delivered out of a total of three, which keeps the number held and the number
  // waiting at the service apart in the checks below.
  Exchange(0, 1, 3, [&](qvByteBuffer& b) {
    Account(b, 900), b.writeUInt64(88), b.writeString("", 64), b.writeString("Larks", 64);
    b.writeBlob(attachment.getData(), attachment.getDataSize());
  });
  ASSERT_EQ(CLAN_STAGE_COMPLETE, Stage());

  EXPECT_TRUE(Clan_IsMember(0));
  EXPECT_TRUE(Clan_IsLeader(0));
  EXPECT_EQ(kTeam, Clan_GetClanId(0));
  EXPECT_STREQ("OWL", Clan_GetTag(0));
  EXPECT_EQ(3u, Clan_GetBackground(0));
  EXPECT_EQ(2u, Clan_GetMemberCount(0));
  EXPECT_EQ(1u, Clan_GetProposalCount(0));
  EXPECT_EQ(3u, Clan_GetTotalProposalCount(0));
  EXPECT_STREQ("Larks", Clan_GetProposalClanName(0, 0));
  EXPECT_STREQ("Recruiter", Clan_GetProposalSenderName(0, 0));
  EXPECT_EQ(4500, Clan_GetProposal(0, 0)->totalCP);
}

// The stage numbers are set directly and no frame runs, so only the query is tested. The change
// falls between 6 and 7, and a controller without a linked account is not downloading at any stage
// tried here.
TEST_F(ClanRefreshTest, DownloadingLastsUntilTheOwnPrivateProfileStage) {
  struct Case {
    uint32_t stage;
    bool account;
    bool downloading;
  } cases[] = {{0, true, true}, {6, true, true}, {7, true, false}, {11, true, false}, {3, false, false}};
  for (const Case& c : cases) {
    Wayfarer_State(0)->hasVrxAccount = c.account;
    Clan_GetRefresh(0)->stage = c.stage;
    EXPECT_EQ(c.downloading, Clan_IsDownloading(0)) << c.stage << " " << c.account;
  }
  // The number of controllers is itself the first index out of range, and it has to give false.
  EXPECT_FALSE(Clan_IsDownloading(CLAN_REFRESH_CONTROLLERS));
  struct Remote {
    uint32_t stage;
    bool downloading;
  } remote[] = {{10, true}, {0, true}, {6, true}, {7, false}, {11, false}};
  // The remote view has the same change between 6 and 7, but its stage 10 counts as downloading
  // again.
  for (const Remote& r : remote) {
    Clan_GetRemoteView()->refresh.stage = r.stage;
    EXPECT_EQ(r.downloading, Clan_IsDownloadingRemote()) << r.stage;
  }
}

TEST_F(ClanRefreshTest, AFailedStageWaitsItsBackOffAndThenAsksAgain) {
  Exchange(0, 1, 1, [](qvByteBuffer& b) {
    b.writeUInt64(kTeam), b.writeString("Night Owls", QV_TEAM_NAME_SIZE), Account(b, kSorrel), b.writeUChar8(0);
  });
  Exchange(7);  // the members fail
  EXPECT_EQ(CLAN_STAGE_MEMBERS, Stage());
  EXPECT_EQ(0, Clan_GetData(0)->memberCount);
  const int32_t retry = Clan_GetRefresh(0)->nextAttemptTime;
  EXPECT_EQ(static_cast<int32_t>(s_now) + 2000, retry);
  // Step adds a millisecond before its frame. With the retry at 3004, the first frame runs at
  // exactly 3004 and must stay quiet, and the second runs at 3005 and asks, so the wait ends only
  // once its time has passed.
  s_now = static_cast<uint32_t>(retry) - 1;
  EXPECT_FALSE(Step()) << "asked when the wait was not yet over";
  EXPECT_TRUE(Step()) << "not asked after the wait";
}

// Each condition alone has to hold the download back, and without counting as a failure: the retry
// count stays 0, so no wait is left over when the condition ends.
TEST_F(ClanRefreshTest, NothingIsAskedOfflineInAGameOrWithClansOff) {
  struct Case {
    const char* name;
    std::function<void()> set, undo;
  } cases[] = {
      {"offline", [] { Live_SetOnlineServiceConnectedForTest(false); },
       [] { Live_SetOnlineServiceConnectedForTest(true); }},
      {"in a game", [] { Clan_SetInGameQuery([] { return true; }); }, [] { Clan_SetInGameQuery(nullptr); }},
      {"clans off", [] { PublisherVariables_SetIntForTest(CLAN_DVAR_ENABLED, 0); },
       [] { PublisherVariables_SetIntForTest(CLAN_DVAR_ENABLED, 1); }},
      {"variables not ready", [] { PublisherVariables_SetReadyForTest(false); },
       [] { PublisherVariables_SetReadyForTest(true); }},
      {"no account", [] { Wayfarer_State(0)->hasVrxAccount = false; },
       [] { Wayfarer_State(0)->hasVrxAccount = true; }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_FALSE(Step()) << c.name;
    EXPECT_EQ(0u, Clan_GetRefresh(0)->retryCount) << c.name << ": a back-off ran";
    c.undo();
  }
  // With every condition undone the very next frame asks, which also shows that each undo worked.
  EXPECT_TRUE(Step());
}

// A negative delay holds the first fetch back for as long as it stands; 100 seconds change
// nothing. The console command sets the variable to 0 and so releases the fetch.
TEST_F(ClanRefreshTest, ANegativeFirstDelayWaitsForTheStartCommand) {
  PublisherVariables_SetIntForTest(CLAN_PV_FIRST_FETCH_DELAY, -1);
  Clan_ScheduleFirstFetch();
  s_now += 100000;
  EXPECT_FALSE(Step());
  Cmd_ExecuteString(0, 0, "startcobaltclan");
  // The fallback of -5 differs from the expected 0, so a variable that was never written cannot
  // pass.
  EXPECT_EQ(0, PublisherVariables_GetInt(CLAN_PV_FIRST_FETCH_DELAY, -5));
  EXPECT_TRUE(Step());

  PublisherVariables_SetIntForTest(CLAN_PV_FIRST_FETCH_DELAY, 5000);
  Clan_Init();
  Clan_ScheduleFirstFetch();
  EXPECT_EQ(static_cast<int32_t>(s_now) + 5000, Clan_GetRefresh(0)->nextAttemptTime);
}

// A mark made before the first fetch is dropped, since that fetch brings current data anyway. The
// command therefore leaves the stage at rest the first time, and restarts from the memberships
// only after a request made once the download is complete.
TEST_F(ClanRefreshTest, ANotificationAsksForTheManualRefreshOnlyOnceFetched) {
  Clan_MarkForRefresh(0);
  Exchange(0, 0, 0);
  Exchange(0, 0, 0);
  ASSERT_EQ(CLAN_STAGE_COMPLETE, Stage());
  s_now += 120000;
  Cmd_ExecuteString(0, 0, "cobaltclan_refresh");
  EXPECT_EQ(CLAN_STAGE_COMPLETE, Stage()) << "a notice before the first fetch was kept";
  Clan_RequestRefresh(0);
  Cmd_ExecuteString(0, 0, "cobaltclan_refresh");
  EXPECT_EQ(CLAN_STAGE_MEMBERSHIPS, Stage());
  EXPECT_TRUE(Step());
}

// The operations over the same services, with the menus they open and leave noted.
std::vector<std::string> s_menus;
// The answer that the hook for offensive text gives for any name.
bool s_offensive = false;

// Adds menu hooks that write each call into one list, in order, so a test can compare the whole
// sequence of popups and notice an extra or missing one. The base fixture is set up first and
// taken down last.
class ClanOpsTest : public ClanRefreshTest {
 protected:
  void SetUp() override {
    ClanRefreshTest::SetUp();
    s_menus.clear();
    s_offensive = false;
    Clan_SetMenuHooks({[](int, const char* m) { s_menus.push_back(std::string("open ") + m); },
                       [](int, const char* m) { s_menus.push_back(std::string("leave ") + m); },
                       [](int, const char* key) { s_menus.push_back(std::string("party error ") + key); },
                       [](const char*) { return s_offensive; }});
  }
  void TearDown() override {
    Clan_SetMenuHooks({});
    ClanRefreshTest::TearDown();
  }
  // The player's download without a clan, to its resting stage.
  void RestWithoutClan() {
    Exchange(0, 0, 0);
    Exchange(0, 0, 0);
    ASSERT_EQ(CLAN_STAGE_COMPLETE, Stage());
  }
  static std::string Message() { return Dvar_GetStringByHash(CLAN_DVAR_MESSAGE); }
  // Advances in steps of 100 ms with a frame at each, so timers are seen the way a running game
  // would see them. A time that is not a multiple of 100 is rounded up.
  void Frames(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      s_now += 100;
      Clan_Frame(0);
    }
  }
};

TEST_F(ClanOpsTest, AQuickCreateKeepsTheUpdatingPopupForTheMinimumTimeAndEndsAfterTheReload) {
  RestWithoutClan();
  const size_t before = connection->sent.size();
  Clan_StartCreate(0, true, "Night Owls");
  // The request goes out from the start call itself, without waiting for a frame.
  ASSERT_EQ(before + 1, connection->sent.size());
  EXPECT_EQ(CLAN_OP_CREATE, Clan_GetOperation()->state);
  EXPECT_EQ(std::vector<std::string>{"open popup_cobalt_clan_updating"}, s_menus);
  Answer(0, 1, 1, [](qvByteBuffer& b) {
    b.writeUInt64(kTeam), b.writeString("Night Owls", QV_TEAM_NAME_SIZE), Account(b, kSorrel), b.writeUChar8(2);
  });
  Frames(1700);
  EXPECT_EQ(CLAN_OP_CREATE, Clan_GetOperation()->state) << "acted on before the minimum time";
  // The answer's own frame added 1 ms, so the operation is still held at 1701 ms after the start
  // and has moved on by 2101 ms. The minimum time lies between the two.
  Frames(400);
  EXPECT_EQ(CLAN_OP_FINISHING, Clan_GetOperation()->state);
  EXPECT_EQ("MENU_CLAN_CREATED", Message());
  EXPECT_EQ(1u, s_menus.size()) << "finished before the clan was downloaded again";
  EXPECT_EQ(CLAN_STAGE_MEMBERSHIPS, Stage());
  EXPECT_EQ(1u, Clan_GetRefresh(0)->pending) << "the reload did not start";
  // The reload's first request was already sent during Frames, so it is answered directly;
  // Exchange would wait for another one. An empty membership is enough here, because the operation
  // only waits for the download to complete.
  Answer(0, 0, 0);
  Exchange(0, 0, 0);
  ASSERT_EQ(CLAN_STAGE_COMPLETE, Stage());
  Frames(100);
  EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state);
  EXPECT_EQ((std::vector<std::string>{"open popup_cobalt_clan_updating", "leave popup_cobalt_clan_updating",
                                      "open popup_update_clan_finished"}),
            s_menus);
}

// Runs all failures in one clan, which works because a failed operation leaves the clan and the
// proposal as they were and returns to idle. Codes without a message of their own, such as 7 and
// 999, fall back to the operation's general one.
TEST_F(ClanOpsTest, EachFailureShowsItsMessageWithoutAReload) {
  struct Case {
    std::function<void()> start;
    uint32_t error;
    const char* key;
  } cases[] = {
      {[] { Clan_StartCreate(0, true, "X"); }, 114, "MENU_CLAN_NAME_IS_INVALID"},
      {[] { Clan_StartCreate(0, true, "X"); }, 301, "MENU_CLAN_NAME_EXISTS"},
      {[] { Clan_StartCreate(0, true, "X"); }, 312, "MENU_CLAN_NAME_IS_OFFENSIVE"},
      {[] { Clan_StartCreate(0, true, "X"); }, 316, "MENU_CLAN__NAME_IS_TOO_SHORT"},
      {[] { Clan_StartCreate(0, true, "X"); }, 999, "MENU_CLAN_CREATION_PROBLEM"},
      {[] { Clan_StartAcceptProposal(0, 0); }, 302, "MENU_CLAN_ALREADY_IN_A_CLAN"},
      {[] { Clan_StartAcceptProposal(0, 0); }, 311, "MENU_CLAN_IS_FULL"},
      {[] { Clan_StartAcceptProposal(0, 0); }, 7, "MENU_CLAN_ACCEPT_INVITE_PROBLEM"},
      {[] { Clan_StartDeclineProposal(0, 0); }, 7, "MENU_CLAN_DECLINE_INVITE_PROBLEM"},
      {[] { Clan_StartKick(0); }, 7, "MENU_CLAN_KICK_PROBLEM"},
      {[] { Clan_StartChangeStatus(0, 1); }, 7, "CLANS_POSITION_CHANGE_FAIL"},
      {[] { Clan_StartLeave(0); }, 7, "CLANS_LEAVE_FAIL"},
      {[] { Clan_StartTransferLeadership(0); }, 7, "CLANS_TRANSFER_OWNER_FAIL"},
  };
  // In a clan, with one proposal held.
  Exchange(0, 1, 1, [](qvByteBuffer& b) {
    b.writeUInt64(kTeam), b.writeString("Night Owls", QV_TEAM_NAME_SIZE), Account(b, kSorrel), b.writeUChar8(2);
  });
  // Jumps over the stages between, which these cases do not need. The held proposal is what lets
  // accept and decline send a request at all.
  Clan_GetRefresh(0)->stage = CLAN_STAGE_PROPOSALS;
  Exchange(0, 1, 1, [](qvByteBuffer& b) {
    Account(b, 900), b.writeUInt64(88), b.writeString("", 64), b.writeString("Larks", 64), b.writeBlob("x", 1);
  });
  ASSERT_EQ(CLAN_STAGE_COMPLETE, Stage());
  for (const Case& c : cases) {
    s_menus.clear();
    const size_t before = connection->sent.size();
    c.start();
    ASSERT_EQ(before + 1, connection->sent.size()) << c.key;
    Answer(c.error);
    // Longer than the minimum popup time, so the answer has been acted on when the checks run.
    Frames(2100);
    EXPECT_EQ(c.key, Message()) << c.error;
    EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state) << c.key;
    EXPECT_EQ(CLAN_STAGE_COMPLETE, Stage()) << c.key << ": the clan was reloaded";
    EXPECT_EQ((std::vector<std::string>{"open popup_cobalt_clan_updating", "leave popup_cobalt_clan_updating",
                                        "open popup_update_clan_finished"}),
              s_menus)
        << c.key;
  }
}

TEST_F(ClanOpsTest, ADeclineFetchesOnlyTheProposalsAgain) {
  Clan_GetRefresh(0)->stage = CLAN_STAGE_PROPOSALS;
  Exchange(0, 1, 1, [](qvByteBuffer& b) {
    Account(b, 900), b.writeUInt64(88), b.writeString("", 64), b.writeString("Larks", 64), b.writeBlob("x", 1);
  });
  Clan_StartDeclineProposal(0, 0);
  Answer(0);
  Frames(2100);
  EXPECT_EQ("MENU_CLAN_DECLINED_INVITATION", Message());
  // The reload starts at the proposals and not at the memberships, since declining changes nothing
  // about the clan itself. Its request is left unanswered.
  EXPECT_EQ(CLAN_STAGE_PROPOSALS, Stage());
}

TEST_F(ClanOpsTest, RequestsThatCannotStartOrGoOfflineEndAtOnce) {
  // A proposal index that was never received sends nothing.
  Clan_StartAcceptProposal(0, 3);
  EXPECT_EQ("MENU_CLAN_ACCEPT_INVITE_PROBLEM", Message());
  // No request was sent, so the updating popup never opened and only the finished one appears.
  EXPECT_EQ(std::vector<std::string>{"open popup_update_clan_finished"}, s_menus);
  EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state);

  // An offensive name: the party's error popup and nothing else.
  s_menus.clear();
  s_offensive = true;
  const size_t before = connection->sent.size();
  Clan_StartCreate(0, true, "rude");
  EXPECT_EQ(before, connection->sent.size());
  EXPECT_EQ(std::vector<std::string>{"party error MENU_OFFENSIVETEXT"}, s_menus);
  s_offensive = false;
  // The false flag stops the create even though the name is now acceptable.
  Clan_StartCreate(0, false, "cancelled");
  EXPECT_EQ(before, connection->sent.size());

  // Going offline ends a running request silently.
  s_menus.clear();
  // The message from the first part is cleared, so the empty text at the end proves that going
  // offline wrote none. Leaving needs a clan, hence the team id below.
  Dvar_SetStringByHash(CLAN_DVAR_MESSAGE, "clan_message", "");
  Clan_GetData(0)->membership.teamId = kTeam;
  Clan_StartLeave(0);
  ASSERT_EQ(CLAN_OP_LEAVE, Clan_GetOperation()->state);
  Live_SetOnlineServiceConnectedForTest(false);
  Clan_Frame(0);
  EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state);
  // The controller goes back to -1 along with the idle state. The updating popup is closed, but no
  // finished popup follows.
  EXPECT_EQ(-1, Clan_GetOperation()->controller);
  EXPECT_EQ((std::vector<std::string>{"open popup_cobalt_clan_updating", "leave popup_cobalt_clan_updating"}), s_menus);
  EXPECT_EQ("", Message());
}

// The profile as the teams service sends it back for the fetch.
void DownloadedProfile(qvByteBuffer& b) {
  PublicTeamProfile p;
  snprintf(p.name, sizeof(p.name), "Night Owls");
  snprintf(p.tag, sizeof(p.tag), "OWL");
  snprintf(p.motto, sizeof(p.motto), "hoot");
  p.background = 3;
  // No edit touches this value, so finding it again after an update shows that the rest of the
  // profile was carried over.
  p.valueA = 1234;
  b.writeUInt64(kTeam), p.serialize(b);
}

TEST_F(ClanOpsTest, AMottoOnlyEditSendsTheDownloadedProfileWithThatMottoAndNoRename) {
  Clan_GetRefresh(0)->stage = CLAN_STAGE_COMPLETE;  // the clan is at rest, downloaded
  Clan_GetData(0)->membership.teamId = kTeam;
  // A null text or a background of -1 leaves that field alone. The update first fetches the stored
  // profile, so that sending it back does not overwrite fields the player did not edit.
  Clan_StartProfileUpdate(0, nullptr, nullptr, "wise and watchful", -1, 0);
  ASSERT_EQ(CLAN_OP_PROFILE_FETCH, Clan_GetOperation()->state);
  Answer(0, 1, 1, DownloadedProfile);
  Frames(2100);
  ASSERT_EQ(CLAN_OP_PROFILE_SEND, Clan_GetOperation()->state);
  // The profile sent: the downloaded one with the new motto.
  const std::vector<uint8_t>& wire = connection->sent.back();
  const std::string bytes(wire.begin(), wire.end());
  EXPECT_NE(std::string::npos, bytes.find("wise and watchful"));
  EXPECT_NE(std::string::npos, bytes.find("OWL"));
  EXPECT_EQ(std::string::npos, bytes.find("hoot"));
  const size_t sends = connection->sent.size();
  Answer(0);
  Frames(2100);
  EXPECT_EQ(sends, connection->sent.size()) << "a rename was asked for";
  EXPECT_EQ("CLANS_SUCCESS_UPDATING", Message());
  EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state);
  EXPECT_STREQ("wise and watchful", Clan_GetData(0)->profile.motto);
  EXPECT_STREQ("OWL", Clan_GetData(0)->profile.tag);
  EXPECT_EQ(1234u, Clan_GetData(0)->profile.valueA);
  // The record the menus read is updated as well, without a new download.
  EXPECT_STREQ("wise and watchful", Clan_GetRecord(0)->motto) << "the menus do not show the new motto";
}

// An update with a name takes three requests: fetch the profile, store it, then rename. The tag
// and background are kept before the rename is answered, so a refused name does not undo them; the
// clan's name changes only when the answer is 0.
TEST_F(ClanOpsTest, ANewNameRenamesTheClanAfterTheProfileIsStored) {
  struct Case {
    uint32_t error;
    const char* key;
    const char* name;
  } cases[] = {
      {0, "CLANS_SUCCESS_UPDATING", "Barn Owls"},
      {301, "MENU_CLAN_NAME_EXISTS", "Night Owls"},
      {303, "MENU_CLAN_CREATION_PROBLEM", "Night Owls"},
      {316, "MENU_CLAN__NAME_IS_TOO_SHORT", "Night Owls"},
      {999, "CLANS_ERROR_UPDATING", "Night Owls"},
  };
  Clan_GetRefresh(0)->stage = CLAN_STAGE_COMPLETE;
  for (const Case& c : cases) {
    // The first case succeeds and leaves Barn Owls behind, so the old name is put back before each
    // case.
    snprintf(Clan_GetData(0)->membership.name, QV_TEAM_NAME_SIZE, "Night Owls");
    Clan_GetData(0)->membership.teamId = kTeam;
    Clan_StartProfileUpdate(0, "Barn Owls", "BRN", nullptr, 5, 0);
    Answer(0, 1, 1, DownloadedProfile);
    Frames(2100);
    Answer(0);
    Frames(2100);
    ASSERT_EQ(CLAN_OP_RENAME, Clan_GetOperation()->state) << c.key;
    EXPECT_STREQ("BRN", Clan_GetData(0)->profile.tag) << "the stored profile was not kept";
    EXPECT_EQ(5u, Clan_GetData(0)->profile.background);
    Answer(c.error);
    Frames(2100);
    EXPECT_EQ(c.key, Message()) << c.error;
    EXPECT_STREQ(c.name, Clan_GetData(0)->membership.name) << c.error;
    EXPECT_EQ(CLAN_OP_IDLE, Clan_GetOperation()->state);
  }
}

}  // namespace
