// Joins through a presence record and the party's test for a player invited a moment ago.

#include "online/community/friends_join.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/sys_time.h"
#include "online/community/friends_list.h"
#include "online/community/presence.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_service.h"

namespace {

// Feeds hand-built presence records and friend entries to the join and recent-invite checks and
// reads the outcome from shared platform state. A join shows up in two places: partyError holds
// the refusal, empty when there is none, and the join target holds the lobby asked for. Both
// outlive a single call, so the fixture clears what it can around each test and the join loop
// clears again between rows.
constexpr uint64_t LOBBY = 0x0184000000001234ull;  // a platform lobby id
constexpr uint64_t FRIEND = 0x0110000100000042ull;

class FriendsJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Live_SetOnlineServiceConnectedForTest(true);
    Live_ClearPendingJoin();
    *Live_GetFriendsForTest() = {};
  }
  void TearDown() override {
    Live_ClearPendingJoin();
    Live_ClearOnlineServiceAnswerForTest();
    FriendsList_SetForTest(0, nullptr, 0);
    *Live_GetFriendsForTest() = {};
  }
};

TEST_F(FriendsJoinTest, APresenceRecordIsJoinedOnlyWhenItsLobbyAndFlagsAllowIt) {
  // Rows with several flags pin which refusal wins: no session is reported before full, and full
  // before private.
  struct Case {
    uint64_t lobby;
    uint32_t flags;
    bool connected;
    const char* refusal;  // "" joins
  } cases[] = {
      {LOBBY, PRESENCE_FLAG_THIS_PROGRAM, true, ""},
      {0, PRESENCE_FLAG_THIS_PROGRAM, true, "MENU_JOIN_SESSION_INVALID"},
      {0x0110000100000042ull, PRESENCE_FLAG_THIS_PROGRAM, true, "MENU_JOIN_SESSION_INVALID"},  // a user id
      {LOBBY, PRESENCE_FLAG_NO_SESSION | PRESENCE_FLAG_FULL | PRESENCE_FLAG_THIS_PROGRAM, true,
       "MENU_JOIN_SESSION_INVALID"},
      {LOBBY, PRESENCE_FLAG_FULL | PRESENCE_FLAG_PRIVATE | PRESENCE_FLAG_THIS_PROGRAM, true, "XBOXLIVE_JOIN_FULL_GAME"},
      {LOBBY, PRESENCE_FLAG_PRIVATE | PRESENCE_FLAG_THIS_PROGRAM, true, "MENU_JOIN_SESSION_PRIVATE"},
      {LOBBY, 0, true, "PLATFORM_JOIN_WRONG_EXE_SP"},
      {LOBBY, PRESENCE_FLAG_THIS_PROGRAM, false, "PLATFORM_INVITE_NOT_CONNECTED"},
  };
  uint64_t next = LOBBY;
  for (const Case& c : cases) {
    // gtest runs SetUp once per test, so the loop calls it again to wipe the previous row's error
    // and pending join.
    SetUp();
    Live_SetOnlineServiceConnectedForTest(c.connected);
    PresenceState record = {};
    // The first row asks for a lobby ending in 1235, the fourth for 1236. A target left by an
    // earlier row therefore cannot pass for a join in this one.
    record.lobbyId = c.lobby == LOBBY ? ++next : c.lobby;  // each case its own lobby
    record.flags = c.flags;
    Friends_JoinThroughPresence(0, FRIEND, &record);
    EXPECT_EQ(std::string(Live_GetFriendsForTest()->partyError), c.refusal) << std::hex << c.lobby << " " << c.flags;
    EXPECT_EQ(Live_GetJoinTarget() == record.lobbyId, !c.refusal[0]) << std::hex << c.lobby << " " << c.flags;
  }
  // The last row left the connection off, so this also shows that a missing record is reported
  // ahead of a missing connection.
  Friends_JoinThroughPresence(0, FRIEND, nullptr);
  EXPECT_EQ(std::string(Live_GetFriendsForTest()->partyError), "MENU_JOIN_SESSION_INVALID");
}

// A clock that stands still: the invite times below are told from "now" exactly, and none of
// them lands on 0, which means "never invited".
uint64_t StillClock() { return 5000; }

TEST_F(FriendsJoinTest, AFriendInvitedUnderFiveMinutesAgoCountsAsRecentlyInvited) {
  Sys_SetTimeSourceForTest(StillClock, 0.001);
  const uint32_t now = Sys_GetTimeMs();
  struct Case {
    int32_t state;
    uint32_t invitedAgoMs;  // 0: never invited
    bool recent;
  } cases[] = {
      {5, 4 * 60 * 1000, true},
      {8, 1, true},
      {5, FRIENDS_RECENT_INVITE_MS - 1, true},
      {5, FRIENDS_RECENT_INVITE_MS, false},
      {5, 5 * 60 * 1000 + 1, false},
      {5, 0, false},
      {FRIEND_STATE_OFFLINE, 1000, false},
  };
  for (const Case& c : cases) {
    FriendEntry entry = {};
    entry.playerId = FRIEND;
    entry.state = c.state;
    // The subtraction is unsigned and may wrap. With now at 5000, an invite 240000 ms ago is
    // stored as 4294732296, and now minus that value gives 240000 again.
    entry.lastInviteMs = c.invitedAgoMs ? now - c.invitedAgoMs : 0;
    FriendsList_SetForTest(0, &entry, 1);
    EXPECT_EQ(Friends_RecentlyInvited(0, FRIEND), c.recent) << c.state << " " << c.invitedAgoMs;
    EXPECT_FALSE(Friends_RecentlyInvited(0, FRIEND + 1));
  }
  // TearDown does not put the clock back, so the test does it; a failed EXPECT does not leave the
  // function early.
  Sys_SetTimeSourceForTest(nullptr, 0);
}

}  // namespace
