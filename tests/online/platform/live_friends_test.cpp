// The platform friends list over the platform's friends table and a fake clock: its order, a
// persona change, the refresh in steps and its command, the join check and the presence keys.

#include "online/platform/live_friends.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "online/community/presence.h"
#include "online/platform/live_main.h"
#include "online/platform/qz_steam.h"

namespace {

// The time the friends code reads through Clock. Tests set it relative to the list's own
// lastRefreshTime to hit the refresh interval exactly.
uint32_t s_now = 100000;
uint32_t Clock() { return s_now; }
bool s_frontEnd = true;
bool FrontEnd() { return s_frontEnd; }

// Friends get the ids kBase + n, so a failing check can be traced to its friend by the difference.
// It is an individual's id and therefore no lobby.
constexpr uint64_t kBase = 76561197960300000ull;
// A lobby id: universe 1, account type 8, the lobby instance flag.
constexpr uint64_t kLobby = (1ull << 56) | (8ull << 52) | (1ull << 50) | 1234;
// The title has two executables. Friends in either sort as players of this title, but only those
// in this one can be joined.
constexpr uint64_t kMpGame = FRIENDS_APP_ID_MP;
constexpr uint64_t kSpGame = FRIENDS_APP_ID_SP;
constexpr uint64_t kOtherGame = 999;

// The friends menu open for the active local client while it lives.
struct FriendsMenuOpen {
  // Answers yes for the one menu name FriendsMenu. While an object lives, refresh steps may
  // advance; the destructor clears all core hooks, so its scope decides which steps count.
  FriendsMenuOpen() {
    LiveCoreHooks hooks = {};
    hooks.isMenuOpen = [](const char* menu) { return std::strcmp(menu, "FriendsMenu") == 0; };
    Live_SetCoreHooks(hooks);
  }
  ~FriendsMenuOpen() { Live_SetCoreHooks({}); }
};

class FriendsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Friends_InitPlatform(); }
  void SetUp() override {
    // Both the platform's table and the list built from it are emptied. The next refresh step then
    // finds no list and builds one from whatever the test has set.
    QZSteam_ClearFriendsForTest();
    Friends_ResetForTest();
    Friends_SetClockForTest(Clock);
    // By position, the first of the seven hooks is the front end check; the rest stay empty.
    Friends_SetHooks({FrontEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    Dvar_SetIntByHash(FRIENDS_DVAR_CACHE, "", 1);
    // Thirty platform entries a step, the number behind the cursors 30, 60 and 75 in the refresh
    // test.
    Dvar_SetIntByHash(FRIENDS_DVAR_PER_STEP, "", 30);
    s_now = 100000;
    s_frontEnd = true;
  }
  void TearDown() override {
    Friends_SetClockForTest(nullptr);
    Friends_SetHooks({});
    QZSteam_ClearFriendsForTest();
    Friends_ResetForTest();
  }
  // Names in list order, each looked up by id, so a comparison checks the order of the ids
  // themselves.
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    const FriendsList* list = Friends_GetList(0);
    for (uint32_t i = 0; i < list->count; i++) {
      char name[LIVE_FRIEND_TEXT_SIZE];
      Friends_GetName(0, list->ids[i], name, sizeof(name));
      out.push_back(name);
    }
    return out;
  }
};

TEST_F(FriendsTest, PlayersOfThisTitleComeFirstByNameThenOnlineByStateAndOfflineLast) {
  struct Friend {
    const char* name;
    uint32_t state;
    uint64_t game;
  } friends[] = {
      {"zed", 0, 0},             // offline
      {"Busy", 2, 0},            // busy, after online
      {"bob", 1, kMpGame},       // this title
      {"Elsewhere", 1, kOtherGame},
      {"alice", 1, kSpGame},     // this title too (the other executable)
      {"Carl", 1, 0},            // online
      {"Anna", 0, 0},            // offline, by name
  };
  // The ids follow the array, which is deliberately unsorted, so the order checked below cannot
  // come from the ids.
  for (size_t i = 0; i < std::size(friends); i++) {
    QZSteam_SetFriendForTest(kBase + i, friends[i].name, friends[i].state, friends[i].game, 0);
  }
  Friends_RefreshStep(0);
  // Carl is in no game and Elsewhere is in another one, yet both are in state 1 and sort by name
  // alone. Busy in state 2 follows them, and the offline pair ends the list, again by name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"alice", "bob", "Carl", "Elsewhere", "Busy", "Anna", "zed"}));
  const FriendsList* list = Friends_GetList(0);
  EXPECT_EQ(list->state[0], FRIENDS_PLATFORM_IN_TITLE);
  EXPECT_EQ(list->state[2], FRIENDS_PLATFORM_ONLINE);
  EXPECT_EQ(list->state[6], FRIENDS_PLATFORM_OFFLINE);
  // A fresh build leaves the rows in the same order as the entries.
  for (uint32_t i = 0; i < list->count; i++) EXPECT_EQ(list->rowOrder[i], i);
}

TEST_F(FriendsTest, TheCompareRuleCaseByCase) {
  auto entry = [](const char* name, uint32_t state, uint8_t inGame, uint32_t app) {
    FriendSortEntry e = {};
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.personaState = state;
    e.inGame = inGame;
    e.appId = app;
    return e;
  };
  // The persona state is not compared as a plain number. State 6 goes before state 0 because
  // offline is last, while 1 goes before 2. Between two friends in other games the state is
  // ignored: b in state 1 still comes after a in state 3.
  struct Case {
    const char* what;
    FriendSortEntry a, b;
    int sign;
  } cases[] = {
      {"two of this title by name, case ignored", entry("BOB", 1, 1, FRIENDS_APP_ID_MP), entry("alice", 1, 1, FRIENDS_APP_ID_MP), 1},
      {"this title before online elsewhere", entry("zz", 1, 1, FRIENDS_APP_ID_MP), entry("aa", 1, 0, 0), -1},
      {"this title before in another game", entry("zz", 1, 1, FRIENDS_APP_ID_SP), entry("aa", 1, 1, 7), -1},
      {"two in other games by name only", entry("b", 1, 1, 7), entry("a", 3, 1, 9), 1},
      {"online before offline", entry("z", 6, 0, 0), entry("a", 0, 0, 0), -1},
      {"busy after online", entry("a", 2, 0, 0), entry("z", 1, 0, 0), 1},
      {"equal states by name", entry("same", 3, 0, 0), entry("SAME", 3, 0, 0), 0},
  };
  for (const Case& c : cases) {
    const int r = Friends_Compare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only the sign matters and a comparison may return
    // any size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.what;
  }
}

TEST_F(FriendsTest, APersonaChangeMovesTheFriendAndKeepsItsStamp) {
  QZSteam_SetFriendForTest(kBase + 0, "amy", 1, 0, 0);
  QZSteam_SetFriendForTest(kBase + 1, "ben", 1, 0, 0);
  QZSteam_SetFriendForTest(kBase + 2, "cat", 1, 0, 0);
  Friends_RefreshStep(0);
  FriendsList* list = Friends_GetList(0);
  ASSERT_EQ(Names(), (std::vector<std::string>{"amy", "ben", "cat"}));
  // The stamp belongs to the friend and not to the place. Cat moves from index 2 to 0, so 777 must
  // turn up at 0, and amy, now at 1, must keep her 0.
  list->stamp[2] = 777;  // the friends layer's mark on cat
  // The platform's table changes first: the notice below carries only an id, and the new state is
  // read back from the platform.
  QZSteam_SetFriendForTest(kBase + 2, "cat", 1, kMpGame, kLobby);
  Friends_OnPersonaChange(0, kBase + 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"cat", "amy", "ben"}));
  EXPECT_EQ(list->stamp[0], 777u);
  EXPECT_EQ(list->stamp[1], 0u);
  EXPECT_EQ(list->state[0], FRIENDS_PLATFORM_IN_TITLE);

  QZSteam_SetFriendForTest(kBase + 3, "abe", 0, 0, 0);
  Friends_OnPersonaChange(0, kBase + 3);
  // By name abe would come first; being offline puts him at the end.
  EXPECT_EQ(Names(), (std::vector<std::string>{"cat", "amy", "ben", "abe"})) << "a new friend is inserted";
  Friends_OnPersonaChange(0, kBase + 50);
  EXPECT_EQ(list->count, 4u) << "no friend of the platform: nothing";
}

// A join needs this executable and a real lobby id. The friend in the other executable gets a
// reason of its own, while 42 as a lobby and no game at all share the general one.
TEST_F(FriendsTest, AFriendOfTheOtherExecutableCannotBeJoined) {
  QZSteam_SetFriendForTest(kBase + 0, "mp", 1, kMpGame, kLobby);
  QZSteam_SetFriendForTest(kBase + 1, "sp", 1, kSpGame, kLobby);
  QZSteam_SetFriendForTest(kBase + 2, "nolobby", 1, kMpGame, 42);
  QZSteam_SetFriendForTest(kBase + 3, "menus", 1, 0, 0);
  Friends_RefreshStep(0);
  struct Case {
    uint64_t id;
    bool can;
    const char* reason;
  } cases[] = {
      {kBase + 0, true, nullptr},
      {kBase + 1, false, "PLATFORM_JOIN_WRONG_EXE_SP"},
      {kBase + 2, false, "MENU_JOIN_SESSION_INVALID"},
      {kBase + 3, false, "MENU_JOIN_SESSION_INVALID"},
  };
  const FriendsList* list = Friends_GetList(0);
  for (const Case& c : cases) {
    // The list is sorted, so the place of a friend is searched by id and not taken from the order
    // in which they were set.
    int index = -1;
    for (uint32_t i = 0; i < list->count; i++) {
      if (list->ids[i] == c.id) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0);
    // Starts as a text, so a null afterwards proves that a successful check clears the reason and
    // does not just leave it alone.
    const char* reason = "unset";
    EXPECT_EQ(Friends_CanJoin(0, index, &reason), c.can) << c.id - kBase;
    if (c.reason) {
      EXPECT_STREQ(reason, c.reason);
    } else {
      EXPECT_EQ(reason, nullptr);
    }
  }
  const char* reason = nullptr;
  // The list holds four friends; an index far outside gives false with the general reason.
  EXPECT_FALSE(Friends_CanJoin(0, 99, &reason));
  EXPECT_STREQ(reason, "MENU_JOIN_SESSION_INVALID");
  // The join check refreshes the cached game: a friend who left the game is no longer joinable.
  int mp = -1;
  for (uint32_t i = 0; i < list->count; i++) {
    if (list->ids[i] == kBase + 0) mp = static_cast<int>(i);
  }
  // Only the platform's table changes here, with no refresh step and no persona notice, so the
  // check itself has to fetch the new state.
  QZSteam_SetFriendForTest(kBase + 0, "mp", 1, 0, 0);
  EXPECT_FALSE(Friends_CanJoin(0, mp, &reason));
  // Starts at 1, so the zero below shows that the call wrote it after the cached game was cleared.
  uint64_t lobby = 1;
  Friends_GetFriendLobby(&lobby, 0, mp);
  EXPECT_EQ(lobby, 0u);
}

TEST_F(FriendsTest, TheRefreshCommandWaitsTheIntervalAndTheStepsWalkThePlatformList) {
  // Counting from 100 keeps all the numbers at three digits, so the order by name is also the
  // order of the ids.
  for (int i = 0; i < 70; i++) QZSteam_SetFriendForTest(kBase + i, ("f" + std::to_string(100 + i)).c_str(), 1, 0, 0);
  Friends_RefreshStep(0);
  FriendsList* list = Friends_GetList(0);
  // 70 is more than one step of 30: the step size limits a refresh, not the first build.
  ASSERT_EQ(list->count, 70u) << "the first build takes the whole list";
  const uint32_t builtAt = list->lastRefreshTime;

  // The interval has to be exceeded: 30000 ms after the build is refused, 30001 is accepted.
  s_now = builtAt + 30000;
  Cmd_ExecuteString(0, 0, "friends_widget_refresh");
  EXPECT_EQ(list->refreshing, 0) << "not before the interval has passed";
  s_now = builtAt + 30001;
  s_frontEnd = false;
  Cmd_ExecuteString(0, 0, "friends_widget_refresh");
  EXPECT_EQ(list->refreshing, 0) << "only in the front end";
  s_frontEnd = true;
  Cmd_ExecuteString(0, 0, "friends_widget_refresh");
  ASSERT_EQ(list->refreshing, 1);
  // The time is taken when the command is accepted, not when the last step ends, so the next
  // interval already runs during the refresh.
  EXPECT_EQ(list->lastRefreshTime, s_now);

  // Steps only while a friends menu shows the list.
  for (int i = 70; i < 75; i++) QZSteam_SetFriendForTest(kBase + i, ("g" + std::to_string(i)).c_str(), 1, 0, 0);
  // A refresh is under way but no menu is open, so the step leaves both the cursor and the list
  // alone.
  Friends_RefreshStep(0);
  EXPECT_EQ(list->count, 70u);
  EXPECT_EQ(list->refreshCursor, 0u);
  FriendsMenuOpen menu;
  // 70 old and 5 new friends make 75, so the third step covers only 15 and ends the refresh.
  const uint32_t cursors[] = {30, 60, 75};
  for (const uint32_t cursor : cursors) {
    Friends_RefreshStep(0);
    EXPECT_EQ(list->refreshCursor, cursor) << "30 platform entries a step";
  }
  EXPECT_EQ(list->count, 75u) << "only the new ones were inserted";
  EXPECT_EQ(list->refreshing, 0) << "the end of the platform list ends the refresh";
}

TEST_F(FriendsTest, FewerPlatformFriendsRebuildTheListAndAFullListDropsItsLast) {
  // A hundred friends fill the list, with kBase + 99 last by name.
  for (int i = 0; i < 100; i++) QZSteam_SetFriendForTest(kBase + i, ("b" + std::to_string(100 + i)).c_str(), 1, 0, 0);
  Friends_RefreshStep(0);
  FriendsList* list = Friends_GetList(0);
  ASSERT_EQ(list->count, 100u);
  QZSteam_SetFriendForTest(kBase + 200, "a-first", 1, 0, 0);
  Friends_OnPersonaChange(0, kBase + 200);
  EXPECT_EQ(list->count, 100u);
  EXPECT_EQ(list->ids[0], kBase + 200);
  // The new friend takes place 0 and moves the others one down. kBase + 98 ends at 99, and kBase +
  // 99 has no place left.
  EXPECT_EQ(list->ids[99], kBase + 98) << "the last one fell off";
  QZSteam_SetFriendForTest(kBase + 201, "z-last", 1, 0, 0);
  Friends_OnPersonaChange(0, kBase + 201);
  // This one would belong at place 100, past the end, so it is not inserted and pushes nobody out.
  for (uint32_t i = 0; i < list->count; i++) EXPECT_NE(list->ids[i], kBase + 201) << "sorts after a full list";

  QZSteam_ClearFriendsForTest();
  QZSteam_SetFriendForTest(kBase + 5, "only", 1, 0, 0);
  // Set by hand in place of the console command, which would also demand the interval and the
  // front end.
  list->refreshing = 1;  // a refresh under way
  FriendsMenuOpen menu;
  Friends_RefreshStep(0);
  // One platform friend against 100 in the list: a single step replaces the whole list, where
  // inserting new ones would have left the old entries in it.
  EXPECT_EQ(Names(), (std::vector<std::string>{"only"})) << "the platform has fewer: built again";
}

TEST_F(FriendsTest, ThePresenceKeyFollowsTheGameAndThePersonaState) {
  // The game decides first: state 1 gives the title's key in this game but plain online in
  // another. State 9, which has no key of its own, falls back to online too.
  struct Case {
    uint32_t state;
    uint64_t game;
    const char* key;
  } cases[] = {
      {1, kMpGame, "XBOXLIVE_TITLE"}, {0, 0, "XBOXLIVE_OFFLINE"}, {1, 0, "XBOXLIVE_ONLINE"},
      {2, 0, "XBOXLIVE_BUSY"},        {3, 0, "XBOXLIVE_AWAY"},    {4, 0, "XBOXLIVE_SNOOZE"},
      {5, 0, "XBOXLIVE_LOOKING_TO_TRADE"}, {6, 0, "XBOXLIVE_LOOKING_TO_PLAY"}, {9, 0, "XBOXLIVE_ONLINE"},
      {1, kOtherGame, "XBOXLIVE_ONLINE"},
  };
  for (const Case& c : cases) {
    // The same id is written over for each case, so a presence kept from the case before would
    // show as a wrong key.
    QZSteam_SetFriendForTest(kBase, "p", c.state, c.game, 0);
    char text[LIVE_FRIEND_TEXT_SIZE];
    Friends_GetPresence(0, kBase, text, sizeof(text));
    // Without a localisation loaded the key comes back as itself.
    EXPECT_NE(std::string(text).find(c.key), std::string::npos) << c.key << " / " << text;
  }
  // A friend's published presence record wins over the platform's state.
  Dvar_RegisterBool(PRESENCE_DVAR_ENABLED, "presence", true, 0);
  Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", true);
  FriendPresenceTable* table = Presence_GetTableForTest();
  table->count = 1;
  // The last case left this friend in another game, which alone would read as online; the record
  // for the same id must replace that.
  table->ids[0] = kBase;
  table->records[0] = {true, {0, PRESENCE_LOBBY, 0, 0, 0, PRESENCE_FLAG_THIS_PROGRAM, 0}};
  char text[LIVE_FRIEND_TEXT_SIZE];
  Friends_GetPresence(0, kBase, text, sizeof(text));
  EXPECT_STREQ(text, "PRESENCE_LOBBY");
  // The presence table is a global that the fixture does not clear. Left filled, it would decide
  // this friend's presence in later tests.
  table->count = 0;
  Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", false);
}

TEST_F(FriendsTest, OnlyLobbyIdsCountAsLobbies) {
  EXPECT_TRUE(Friends_IsLobbyId(kLobby));
  EXPECT_FALSE(Friends_IsLobbyId(kLobby & ~(1ull << 50))) << "no lobby flag";
  EXPECT_FALSE(Friends_IsLobbyId(kBase)) << "an individual";
  // Swaps only the top byte, universe 1 for 5, and keeps type and flag, so the universe alone
  // makes the id fail.
  EXPECT_FALSE(Friends_IsLobbyId((kLobby & ~(0xFFull << 56)) | (5ull << 56))) << "universe 5";
  // No friend is set in this test, so the list is empty and there is no game that could be full.
  EXPECT_FALSE(Friends_IsGameFull(0, 0));
}

}  // namespace
