// The friends list as the platform fills it: its friends' states and games, joins of a friend's
// game through the platform, and invites spaced against spam.

#include "online/community/friends_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/sys_time.h"
#include "online/community/friends.h"
#include "online/community/friends_join.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_service.h"
#include "online/platform/qz_steam.h"
#include "online/platform/steam_matchmaking.h"
#include "support/platform_lobby_member.h"

namespace {

// Platform user ids (universe 1, individual, desktop instance).
constexpr uint64_t kInGame = 0x0110000100000101ull;
constexpr uint64_t kSinglePlayer = 0x0110000100000102ull;
constexpr uint64_t kMenus = 0x0110000100000103ull;
constexpr uint64_t kAway = 0x0110000100000104ull;
constexpr uint64_t kElsewhere = 0x0110000100000105ull;
constexpr uint64_t kLobby = 0x0184000000004321ull;
// Game ids: the app id in the low 24 bits.
constexpr uint64_t kGameMp = FRIENDS_APP_ID_MP;
constexpr uint64_t kGameSp = FRIENDS_APP_ID_SP;

uint64_t s_nowMs;
uint64_t Clock() { return s_nowMs; }

class FriendsListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_nowMs = 100000;
    Sys_SetTimeSourceForTest(Clock, 0.001);
    Friends_ResetForTest();
    QZSteam_ClearFriendsForTest();
    QZSteam_SetLoggedOnForTest(true);
    SteamMatchmaking_SetCallsForTest(true);
    Live_SetOnlineServiceConnectedForTest(true);
    *Live_GetFriendsForTest() = {};
    ASSERT_TRUE(q7test::EnterTestLobby());
    Live_ClearPendingJoin();
    // The platform's friends, in an order the list sorts: players of this title first.
    QZSteam_SetFriendForTest(kMenus, "menus", 1, 0, 0);
    QZSteam_SetFriendForTest(kAway, "away", 0, 0, 0);
    QZSteam_SetFriendForTest(kSinglePlayer, "campaign", 1, kGameSp, kLobby + 1);
    QZSteam_SetFriendForTest(kInGame, "playing", 1, kGameMp, kLobby);
    QZSteam_SetFriendForTest(kElsewhere, "other game", 1, 999, kLobby + 2);
    Friends_RefreshStep(0);
  }
  void TearDown() override {
    FriendsList_SetForTest(0, nullptr, 0);
    Friends_ResetForTest();
    QZSteam_ClearFriendsForTest();
    QZSteam_ResetLobby();
    QZSteam_SetLoggedOnForTest(false);
    SteamMatchmaking_SetCallsForTest(false);
    Live_ClearOnlineServiceAnswerForTest();
    Live_ClearPendingJoin();
    *Live_GetFriendsForTest() = {};
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
  // The join of a friend as the friends page asks it: the refusal shown ("" none) and whether
  // the platform was asked to join him.
  static std::pair<std::string, bool> Join(uint64_t id) {
    Live_GetFriendsForTest()->partyError = "";
    const uint64_t before = Live_GetJoinTarget();
    Friends_JoinFriend(0, id, 1);
    return {Live_GetFriendsForTest()->partyError, Live_GetJoinTarget() == id && before != id};
  }
};

TEST_F(FriendsListTest, ThePlatformsFriendsAreListedWithTheirStatesInItsOrder) {
  ASSERT_EQ(FriendsList_GetCount(0), 5);
  // This title's players by name, then the online ones by state and name, the offline last.
  const uint64_t order[] = {kSinglePlayer, kInGame, kMenus, kElsewhere, kAway};
  const int32_t states[] = {FRIEND_STATE_JOINABLE, FRIEND_STATE_JOINABLE, FRIEND_STATE_ONLINE, FRIEND_STATE_ONLINE,
                            FRIEND_STATE_OFFLINE};
  for (int row = 0; row < 5; row++) {
    FriendsList_Select(0, row);
    EXPECT_EQ(FriendsList_GetSelectedId(0), order[row]) << row;
    EXPECT_EQ(FriendsList_GetState(0, order[row]), states[row]) << row;
  }
  FriendsList_Select(0, 5);  // past the list: the selection stays
  EXPECT_EQ(FriendsList_GetSelectedId(0), kAway);
  FriendsList_Select(0, -1);
  EXPECT_EQ(FriendsList_GetSelectedId(0), kAway);
  EXPECT_EQ(FriendsOnlineCount(), 4);
  Live_SetOnlineServiceConnectedForTest(false);
  EXPECT_EQ(FriendsOnlineCount(), 0) << "offline the player has no friends online";
}

TEST_F(FriendsListTest, AFriendsGameIsJoinedOnlyWhenThePlatformSaysHePlaysThisProgram) {
  struct Case {
    uint64_t id;
    const char* refusal;  // "" joins
  } const cases[] = {
      {kInGame, ""},
      {kSinglePlayer, "PLATFORM_JOIN_WRONG_EXE_SP"},
      {kElsewhere, "MENU_FRIEND_NOT_IN_GAME"},
      {kMenus, "MENU_FRIEND_NOT_IN_GAME"},
      {kAway, "MENU_FRIEND_NOT_IN_GAME"},
      {0x0110000100000999ull, "MENU_JOIN_SYSTEM_ERROR"},  // not a friend
  };
  for (const Case& c : cases) {
    Live_ClearPendingJoin();
    const auto [shown, joined] = Join(c.id);
    EXPECT_EQ(shown, c.refusal) << std::hex << c.id;
    EXPECT_EQ(joined, !c.refusal[0]) << std::hex << c.id;
  }
  // The friend leaves his game after the list was filled: the join asks the platform afresh.
  Live_ClearPendingJoin();
  QZSteam_ClearFriendsForTest();
  QZSteam_SetFriendForTest(kInGame, "playing", 1, kGameMp, 0);
  const auto [shown, joined] = Join(kInGame);
  EXPECT_EQ(shown, "MENU_JOIN_SESSION_INVALID");
  EXPECT_FALSE(joined);
  // The platform connection gone, nothing is joined.
  QZSteam_SetFriendForTest(kInGame, "playing", 1, kGameMp, kLobby + 7);
  Live_SetOnlineServiceConnectedForTest(false);
  EXPECT_EQ(Join(kInGame), std::make_pair(std::string("PLATFORM_INVITE_NOT_CONNECTED"), false));
}

TEST_F(FriendsListTest, ASecondInviteWithinFifteenSecondsIsSpamAndTheTimeSurvivesARefresh) {
  struct Case {
    uint32_t laterMs;
    const char* second;  // the second invite's refusal, "" sent
  } const cases[] = {{10000, "MENU_INVITE_SPAM"}, {14999, "MENU_INVITE_SPAM"}, {15000, ""}, {60000, ""}};
  for (const Case& c : cases) {
    SetUp();
    s_nowMs += 1000;  // the engine's clock starts at 0, which the list keeps for "never"
    FriendsList_Select(0, FriendsList_Find(0, kMenus));
    FriendsList_StoreSelected(0);
    FriendsList_Invite(0);
    ASSERT_STREQ(Live_GetFriendsForTest()->partyError, "") << c.laterMs;
    const uint32_t first = FriendsList_GetLastInvite(0, kMenus);
    ASSERT_NE(first, 0u);
    // Another friend comes online and sorts before him: the list re-sorts, his invite time stays.
    QZSteam_SetFriendForTest(kAway, "away", 1, kGameMp, kLobby + 3);
    Friends_OnPersonaChange(0, kAway);
    EXPECT_EQ(FriendsList_GetLastInvite(0, kMenus), first) << c.laterMs;
    EXPECT_EQ(FriendsList_GetStoredId(0), kMenus) << c.laterMs;
    s_nowMs += c.laterMs;
    FriendsList_Invite(0);
    EXPECT_STREQ(Live_GetFriendsForTest()->partyError, c.second) << c.laterMs;
    EXPECT_EQ(FriendsList_GetLastInvite(0, kMenus) != first, !c.second[0]) << c.laterMs;
  }
}

}  // namespace
