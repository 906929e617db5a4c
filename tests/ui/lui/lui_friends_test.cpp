// The Friends and server-browser rows as the scripts call them, over lists the tests fill: 30
// online friends, recent players met at chosen times, a clan with members and a private party.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "lui_test_support.h"
#include "online/community/clan.h"
#include "online/community/clan_members.h"
#include "online/community/friends_list.h"
#include "online/community/party_management.h"
#include "online/community/playercard.h"
#include "online/community/presence.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/recent_players.h"
#include "online/community/user_groups_popup.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "online/platform/online_groups.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_overlay.h"
#include "online/platform/steam_matchmaking.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_server_browser.h"
#include "ui/menus/ui_services.h"
#include "support/party_lobby_records.h"
#include "support/platform_lobby_member.h"

namespace {

// The ranges lie far apart, so with the small offsets the tests add, no id of one list can equal
// an id of another by accident.
constexpr uint64_t kLocalId = 0x1100000001ull;
constexpr uint64_t kFriendBase = 0x0110000120000000ull;  // platform user ids
constexpr uint64_t kRecentBase = 0x3000000000ull;
// In seconds. A fixed present makes the ages of recent players exact.
constexpr uint32_t kNow = 1700000000;

uint64_t s_clockMs;
std::string s_mapStarted;
CmdFunction s_mapCmd;
// Stands in for the real map command and records the map it is given; "?" marks a call without an
// argument, which an empty string could not be told from no call.
void Map_f() { s_mapStarted = Cmd_Argc() > 1 ? Cmd_GetArg(1) : "?"; }
uint64_t TestClock() { return s_clockMs; }

// Texts with a number marker, so that the rows' counts show.
const char* Translate(const char* key) {
  // The marker &&1 is where the row puts its number, so 23 with "&&1 hours" reads "23 hours". For
  // a key outside this table the function gives null, and the row then shows the key itself, as
  // the clan name row does with MENU_NO_CLAN_HEADER.
  static const char* const kTexts[][2] = {
      {"MENU_LAST_MET_N_DAYS_AGO", "&&1 days"},
      {"MENU_LAST_MET_N_HOURS_AGO", "&&1 hours"},
      {"MENU_LAST_MET_N_MINS_AGO", "&&1 mins"},
      {"MENU_LAST_MET_LESS_THAN_A_MIN_AGO", "moments"},
      {"MENU_USER_GROUP_SEPERATOR", ", "},
      {"MENU_NO_COMMON_GROUPS", "no groups"},
      {"MP_MATCHEDPLAYER", "Matched"},
  };
  for (const auto& t : kTexts) {
    if (strcmp(t[0], key) == 0) return t[1];
  }
  return nullptr;
}

// The recent players open their popups through the menus, as the engine wires them.
void OpenRecentPlayersPopup(int localClient, const char* menu) { UI_OpenLUIMenu(localClient, menu, true, false, false); }
// The error popup's hook carries no client number, so client 0 is used. GoOnline is what installs
// it; before that a refusal opens no menu here.
void OpenErrorMenu(const char* menu) { UI_OpenLUIMenu(0, menu, true, false, false); }

// The lists, the platform state and the hooks are global to the engine and outlive a fixture, so
// Reset runs both before and after each test. The helpers below fill those globals, and the tests
// then call the rows through scripts.
class LuiFriendsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    // The popups opened, by menu name.
    AddStartFiles("Popups = '' Handlers.popupmenu = function(root, e) Popups = Popups .. e.menu .. ' ' end");
    Start(true);
    // Brings the lists to empty whatever ran before. The translations, the local user and the
    // popup hook come after it because a test needs them in place.
    Reset();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Translate);
    Live_SetUserForTest(0, "Local", kLocalId);
    RecentPlayers_SetHooks({nullptr, nullptr, nullptr, OpenRecentPlayersPopup});
  }
  // The hooks, the translation source, the user and the clock are taken back before the base class
  // ends the UI, so no later test runs with this one's functions. The clock is dropped even if the
  // test did not set it.
  void TearDown() override {
    Reset();
    RecentPlayers_SetHooks({});
    Loc_SetTranslationSourceForTest(nullptr);
    Live_SetUserForTest(0, nullptr, 0);
    Sys_SetTimeSourceForTest(nullptr, 0);
    LuiTest::TearDown();
  }
  // One test also calls this between its cases, so it must cover whatever a case changes. Lua
  // globals are not touched: Popups goes on growing within a test. The game session, the presence
  // table and the map list are not covered either, and tests that use them clean up themselves.
  static void Reset() {
    Clan_ResetForTest();
    ClanMembers_ResetForTest();
    for (int c = 0; c < FRIENDS_CONTROLLERS; c++) {
      FriendsList_SetForTest(c, nullptr, 0);
      RecentPlayers_SetForTest(c, nullptr, 0);
      PlayerCard_SetCachedForTest(c, 0, nullptr);
      UserGroups_SetGroupNamesForTest(c, nullptr, 0);
      UserGroups_SetPopupPlayer(c, 0);
    }
    RecentPlayers_SetClockForTest(0);
    *Live_GetFriendsForTest() = {};
    QZSteam_ClearFriendsForTest();
    QZSteam_ResetLobby();
    QZSteam_SetLoggedOnForTest(false);
    SteamMatchmaking_SetCallsForTest(false);
    Live_ClearPendingJoin();
    Friends_SetHooks({});
    *QZSteam_GetOverlayForTest() = {};
    *PlayerCard_GetPrefetchForTest() = {};
    *UI_GetSelectedMember() = {};
    OnlineGroupsManager_Get()->ResetForTest();
    Tracker_ResetForTest();
    PublisherVariables_SetReadyForTest(false);
    PublisherVariables_ResetIntsForTest();
    Live_SetOnlineServiceConnectedForTest(false);
    FriendsList_SetExclusiveController(-1);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  }

  // Friend i: id kFriendBase + i, online (state 5) unless told otherwise.
  static FriendEntry Friend(int i, int32_t state = 5) {
    FriendEntry e = {};
    e.playerId = kFriendBase + static_cast<uint64_t>(i);
    e.state = state;
    return e;
  }
  // count may be at most FRIENDS_LIST_MAX. Entries past count stay unfilled, and the count passed
  // along keeps them out of the list.
  void FillFriends(int count) {
    FriendEntry entries[FRIENDS_LIST_MAX];
    for (int i = 0; i < count; i++) entries[i] = Friend(i);
    FriendsList_SetForTest(0, entries, count);
  }
  // Online, with a platform that takes lobby invites and joins; its popups open as the engine's do.
  void GoOnline() {
    Live_SetOnlineServiceConnectedForTest(true);
    QZSteam_SetLoggedOnForTest(true);
    SteamMatchmaking_SetCallsForTest(true);
    // A failed assertion here leaves this helper but not the test that called it; the test is
    // marked as failed and runs on.
    ASSERT_TRUE(q7test::EnterTestLobby());
    // Replaces the whole set of hooks, so a test with hooks of its own has to set them after this
    // call.
    Friends_SetHooks({nullptr, nullptr, nullptr, OpenRecentPlayersPopup, nullptr, nullptr, OpenErrorMenu});
  }
  // Recent player i ("R<i>"), met `ago` seconds before the test clock.
  void FillRecent(int count, uint32_t ago = 0) {
    // Fills the list and sets the clock together, so that a player's age is exactly `ago`. count
    // may be at most RECENT_PLAYERS_MAX.
    RecentPlayerEntry entries[RECENT_PLAYERS_MAX] = {};
    for (int i = 0; i < count; i++) {
      entries[i].playerId = kRecentBase + static_cast<uint64_t>(i);
      snprintf(entries[i].name, sizeof(entries[i].name), "R%d", i);
      entries[i].timeMet = kNow - ago;
    }
    RecentPlayers_SetForTest(0, entries, count);
    RecentPlayers_SetClockForTest(kNow);
  }
  // An id as the rows print it: 16 hex digits with leading zeros, written as two 32-bit halves,
  // and 17 bytes with the terminator. 0x4002 gives "0000000000004002".
  std::string Xuid(uint64_t id) {
    char text[17];
    snprintf(text, sizeof(text), "%08x%08x", static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id));
    return text;
  }
  // One tick of the test clock is a millisecond, hence the scale 0.001. Time moves on when a test
  // adds to s_clockMs.
  void UseTestClock(uint64_t ms) {
    s_clockMs = ms;
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    Sys_GetTimeMs();  // takes the base
  }
};

// ---- The scroll rule of every list.

TEST_F(LuiFriendsTest, TheCursorFollowsTheStoredFriendInsideItsWindow) {
  // A cursor below the window puts the top at cursor - visible + 1: 12 with 10 rows gives 3, the
  // stored friend 20 gives 11, and 45 is first held to the last friend 29 and gives 20. A cursor
  // above the window becomes the top.
  struct Case {
    int count, stored, visible, cursor, top;
    int wantTop, wantCursor, wantStored;  // wantStored: the stored friend after (-1 none)
  } const cases[] = {
      {0, -1, 10, 5, 3, 0, 0, -1},     // an empty list
      {30, -1, 10, 12, 0, 3, 12, 12},  // the cursor's friend becomes the stored one
      {30, -1, 10, 2, 5, 2, 2, 2},     // a top below the cursor moves up to it
      {30, -1, 10, 5, 3, 3, 5, 5},     // inside the window nothing moves
      {30, 20, 10, 0, 0, 11, 20, 20},  // the stored friend pulls the cursor
      {30, 0, 10, 7, 4, 0, 0, 0},      // also when it stands first
      {30, -1, 10, 45, 0, 20, 29, 29}, // past the end: the last friend
      {30, -1, 10, -1, 4, 4, -1, -1},  // a negative cursor: both unchanged
      {30, -1, 0, 5, 5, 5, 5, 5},      // no visible rows count as one
  };
  for (const Case& c : cases) {
    // Filling the list also drops the stored friend. Were 12 from the second case still stored,
    // the third would answer 12 and not its own cursor 2.
    FillFriends(c.count);
    if (c.stored >= 0) {
      ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, " + std::to_string(c.stored) + ")"), "");
    }
    const std::string call = "Friends.GetOnlineFriendsCursorPos(0, " + std::to_string(c.visible) + ", " +
                             std::to_string(c.cursor) + ", " + std::to_string(c.top) + ")";
    // The row returns two values, top and cursor; table.concat joins them so that one comparison
    // covers both.
    EXPECT_EQ(Global(("table.concat({" + call + "}, ',')").c_str()),
              std::to_string(c.wantTop) + "," + std::to_string(c.wantCursor))
        << call << " of " << c.count;
    // With nothing stored the id reads 0.
    const uint64_t stored = c.wantStored < 0 ? 0 : kFriendBase + static_cast<uint64_t>(c.wantStored);
    EXPECT_EQ(FriendsList_GetStoredId(0), stored) << call;
  }
  EXPECT_EQ(Global("Friends.GetOnlineFriendsCount(0)"), "30");
  FillFriends(0);
  EXPECT_EQ(Global("Friends.GetOnlineFriendsCount(0)"), "0");
}

TEST_F(LuiFriendsTest, TheOtherListsScrollByTheSameRule) {
  FillRecent(30);
  EXPECT_EQ(Global("table.concat({Friends.GetRecentPlayersCursorPos(0, 10, 12, 0)}, ',')"), "3,12");
  EXPECT_EQ(RecentPlayers_GetStoredId(0), kRecentBase + 12);
  // Asks for cursor 0, yet the player stored by the call before, at 12, wins and the answer stays
  // the same.
  EXPECT_EQ(Global("table.concat({Friends.GetRecentPlayersCursorPos(0, 10, 0, 0)}, ',')"), "3,12");

  // The members sit in slots 0, 2 and 5 with gaps between them. The list skips empty slots, so
  // positions 0, 1 and 2 mean those three slots.
  PartyTestRecord party;
  party.inParty = party.running = true;
  for (int slot : {0, 2, 5}) {
    party.members[slot].status = PARTY_STATUS_PRESENT;
    party.members[slot].playerId = 0x4000 + static_cast<uint64_t>(slot);
  }
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  // Cursor 9 is held to the last position, 2, and with two visible rows the top is 2 - 2 + 1 = 1.
  EXPECT_EQ(Global("table.concat({Friends.GetPartyManagementCursorPos(0, 2, 9, 0)}, ',')"), "1,2");
  EXPECT_EQ(PartyManagement_GetStoredXuid(0), 0x4005u);  // the third listed slot is slot 5
  EXPECT_EQ(Global("Friends.GetPartyManagementXUID(0, 1)"), Xuid(0x4002));

  FillFriends(0);
  // An empty list answers 0 for both, whatever cursor and top were passed in.
  EXPECT_EQ(Global("table.concat({Friends.GetCobaltClanFriendsCursorPos(0, 10, 4, 2)}, ',')"), "0,0");
}

// ---- The online friends.

TEST_F(LuiFriendsTest, AFriendsNamePresenceAndStateAreTheSelectedFriends) {
  FriendEntry entries[3] = {Friend(0), Friend(1, FRIEND_STATE_OFFLINE), Friend(2)};
  FriendsList_SetForTest(0, entries, 3);
  // The name is longer than its field, so the length check below shows where it is cut.
  static const std::string kLong(200, 'n');
  // A two-byte character across the 127-character cut.
  static const std::string kAccentAtCut = std::string(126, 'o') + "\xc3\xa9";
  QZSteam_SetFriendForTest(kFriendBase + 0, "^1Red^7Fox", 1, 0, 0);
  QZSteam_SetFriendForTest(kFriendBase + 1, "Sleeper", 0, 0, 0);
  QZSteam_SetFriendForTest(kFriendBase + 2, kLong.c_str(), 1, 0, 0);
  // Static, as the texts it points into are, because the hook below is a lambda without captures.
  // In the first text \x1f is a control byte; the space after it ends the hex escape.
  static const char* presence[3] = {"In a\x1f match", kAccentAtCut.c_str(), "^5Menus"};
  // The friends layer's rich presence of each.
  Friends_SetHooks({nullptr,
                    [](uint64_t id, char* buffer, int size) {
                      // The difference to kFriendBase indexes the array of three, so any other id
                      // has to be refused first.
                      if (id < kFriendBase || id > kFriendBase + 2) return false;
                      snprintf(buffer, static_cast<size_t>(size), "%s", presence[id - kFriendBase]);
                      return true;
                    },
                    nullptr, nullptr, nullptr, nullptr, nullptr});

  EXPECT_EQ(Global("Friends.GetOnlineFriendGamertag(0, 0)"), "RedFox");  // colour codes dropped
  EXPECT_EQ(Global("Friends.GetOnlineFriendPresence(0, 0)"), "In a match");  // no control bytes
  // The text is 126 + 2 = 128 bytes. A plain cut at 127 would keep the first byte of the accented
  // letter, so the whole letter goes and 126 remain.
  EXPECT_EQ(Global("#Friends.GetOnlineFriendPresence(0, 1)"), "126");  // no half character
  EXPECT_EQ(Global("Friends.GetOnlineFriendIsOnline(0, 0)"), "true");
  EXPECT_EQ(Global("Friends.GetOnlineFriendIsOnline(0, 1)"), "false");
  EXPECT_EQ(Global("Friends.GetOnlineFriendXUID(0, 1)"), Xuid(kFriendBase + 1));
  EXPECT_EQ(Global("#Friends.GetOnlineFriendGamertag(0, 2)"), "127");  // cut to its field
  // This read leaves friend 2 selected, which the loop below depends on; a row for another friend
  // put between them would change its expected id.
  EXPECT_EQ(Global("Friends.GetOnlineFriendPresence(0, 2)"), "Menus");
  // An index outside the list keeps the selection: the rows describe friend 2 again.
  for (const char* index : {"3", "-1", "100", "1e9"}) {
    EXPECT_EQ(Global((std::string("Friends.GetOnlineFriendXUID(0, ") + index + ")").c_str()), Xuid(kFriendBase + 2))
        << index;
  }
}

TEST_F(LuiFriendsTest, TheStoredFriendStaysTheTargetWhileOtherRowsSelect) {
  FillFriends(10);
  GoOnline();
  // Storing a friend also asks for the player cards around that position, so the prefetch now has
  // its centre at 4 in a list of 10.
  ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 4)"), "");
  EXPECT_EQ(PlayerCard_GetPrefetchForTest()->selectedPos, 4);
  EXPECT_EQ(PlayerCard_GetPrefetchForTest()->listSize, 10);
  // Reading any row selects its friend, so the last one read, 2, is selected while 4 stays stored.
  // The invitation below must go to 4.
  ASSERT_EQ(Run("Friends.GetOnlineFriendGamertag(0, 7) Friends.GetOnlineFriendRank(0, 2)"), "");
  EXPECT_EQ(FriendsList_GetSelectedId(0), kFriendBase + 2);
  EXPECT_EQ(Global("Friends.IsFriendInvitable(0)"), "true");
  ASSERT_EQ(Run("Friends.InviteOnlineFriend(0)"), "");
  EXPECT_NE(FriendsList_GetLastInvite(0, kFriendBase + 4), 0u);
  EXPECT_EQ(FriendsList_GetLastInvite(0, kFriendBase + 2), 0u);
  // Popups gathers the names of all menus opened in the test, each followed by a space; later
  // checks therefore repeat the earlier names.
  EXPECT_EQ(Global("Popups"), "popup_friend_invite_sent ");
  // A second invitation at once is refused as spam.
  EXPECT_EQ(Global("Friends.IsFriendInvitable(0)"), "false");
  ASSERT_EQ(Run("Friends.InviteOnlineFriend(0)"), "");
  EXPECT_EQ(Global("Popups"), "popup_friend_invite_sent error_popmenu_party ");
  EXPECT_STREQ(Live_GetFriendsForTest()->partyError, "MENU_INVITE_SPAM");
  // A small prefetch move asks nothing new; six positions away does.
  const int calls = PlayerCard_GetPrefetchForTest()->calls;
  // Position 5 is one away from the centre 4, and 0 in the next step is four away. Both are nearer
  // than six, so the number of requests stays as it was.
  ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 5)"), "");
  EXPECT_EQ(PlayerCard_GetPrefetchForTest()->calls, calls);
  ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 0)"), "");  // four positions from the centre
  EXPECT_EQ(PlayerCard_GetPrefetchForTest()->calls, calls);
  // Refilling drops the stored friend, so position 0 is stored again below. It is as near as
  // before; the size going from 10 to 20 is what brings the new request.
  FillFriends(20);
  ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 0)"), "");  // the list size changed
  EXPECT_EQ(PlayerCard_GetPrefetchForTest()->calls, calls + 1);
}

TEST_F(LuiFriendsTest, InvitationsAndJoinsAreRefusedWithTheirReasons) {
  constexpr uint64_t kLobby = 0x0184000000001234ull;  // a platform lobby id
  // Each case is tried first as an invitation and then as a join, with its own expected refusal.
  // The last case is the one where both succeed, and several rows above it change a single value
  // of it to show which check answers.
  struct Case {
    int32_t state;
    bool connected, canInvite;
    FriendGame game;
    bool full;
    uint64_t lobby;
    const char* inviteRefusal;  // null: invited
    const char* joinRefusal;    // null: joined
  } const cases[] = {
      {5, false, true, FRIEND_GAME_THIS, false, kLobby, nullptr, "MENU_FRIEND_NOT_IN_GAME"},
      {FRIEND_STATE_OFFLINE, false, true, FRIEND_GAME_THIS, false, kLobby, "MENU_FRIEND_OFFLINE", "MENU_FRIEND_NOT_IN_GAME"},
      {2, false, true, FRIEND_GAME_THIS, false, kLobby, "MENU_FRIEND_OFFLINE", "MENU_FRIEND_STILL_PENDING"},
      {3, false, true, FRIEND_GAME_THIS, false, kLobby, "MENU_FRIEND_OFFLINE", "MENU_FRIEND_NOT_CONFIRMED"},
      {8, true, true, FRIEND_GAME_THIS, false, kLobby, "MENU_PLAYER_ALREADY_CONNECTED", "MENU_PLAYER_ALREADY_CONNECTED"},
      {8, false, false, FRIEND_GAME_THIS, false, kLobby, "PLATFORM_INVITE_NOT_CONNECTED", nullptr},
      {8, false, true, FRIEND_GAME_SINGLE_PLAYER, false, kLobby, nullptr, "PLATFORM_JOIN_WRONG_EXE_SP"},
      {8, false, true, FRIEND_GAME_OTHER, false, kLobby, nullptr, "MENU_JOIN_SESSION_INVALID"},
      {8, false, true, FRIEND_GAME_THIS, false, 0, nullptr, "MENU_JOIN_SESSION_INVALID"},
      {8, false, true, FRIEND_GAME_THIS, false, 7, nullptr, "MENU_JOIN_SESSION_INVALID"},  // not a lobby id
      {8, false, true, FRIEND_GAME_THIS, true, kLobby, nullptr, "XBOXLIVE_JOIN_FULL_GAME"},
      {8, false, true, FRIEND_GAME_THIS, false, kLobby, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Undoes the online state as well as the lists, which is why GoOnline is called again for each
    // case below.
    Reset();
    // &c - cases is the case's index. Invitations are remembered by player id, so with a shared id
    // an earlier case's invitation could have a later one refused as spam.
    FriendEntry e = Friend(static_cast<int>(&c - cases), c.state);  // each case its own friend
    e.game = c.game;
    e.gameFull = c.full;
    e.lobbyId = c.lobby;
    FriendsList_SetForTest(0, &e, 1);
    GoOnline();
    // A friend already in the player's game: a member of the game session.
    if (c.connected) {
      Session_Create(Session_GetGameSession(), 0, 0, 0, 18);
      // The session member carries the friend's player id, which is how the friend counts as
      // already connected.
      ASSERT_TRUE(Session_AddMember(0, Session_GetGameSession(), e.playerId, false, 3, 0, nullptr, NetAdr{}));
    }
    // Has to come after GoOnline, which enters the lobby. Without a lobby the invitation is
    // refused, but joining the friend's game still works.
    if (!c.canInvite) QZSteam_ResetLobby();  // in no platform lobby
    ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 0) Friends.InviteOnlineFriend(0)"), "");
    const std::string label = "state " + std::to_string(c.state) + " game " + std::to_string(c.game) + " lobby " +
                              std::to_string(c.lobby);
    EXPECT_STREQ(Live_GetFriendsForTest()->partyError, c.inviteRefusal ? c.inviteRefusal : "") << label;
    // The time of the last invitation is set exactly when no refusal is expected, so a refused
    // invitation must not be recorded.
    EXPECT_EQ(FriendsList_GetLastInvite(0, e.playerId) != 0, !c.inviteRefusal) << label;
    EXPECT_EQ(Global("Friends.IsFriendJoinable(0)"), c.joinRefusal ? "false" : "true") << label;
    // Cleared between the two actions; otherwise the invitation's refusal would be read as the
    // join's.
    Live_GetFriendsForTest()->partyError = "";
    ASSERT_EQ(Run("Friends.JoinOnlineFriend(0)"), "");
    EXPECT_STREQ(Live_GetFriendsForTest()->partyError, c.joinRefusal ? c.joinRefusal : "") << label;
    // The join target is the friend's player id, and a refused join must not leave it there.
    EXPECT_EQ(Live_GetJoinTarget() == e.playerId, !c.joinRefusal) << label;
    // Reset does not touch the game session, so the member added for a connected case is removed
    // here, before the next case.
    Session_Reset(Session_GetGameSession());
  }
  // Offline nothing is tried and nothing shown.
  Live_SetOnlineServiceConnectedForTest(false);
  // Cleared so that the empty text below shows that neither call gave a reason: offline they end
  // without a popup, unlike the refusals above.
  Live_GetFriendsForTest()->partyError = "";
  EXPECT_EQ(Global("Friends.CanShowFriendGamercard(0)"), "false");
  ASSERT_EQ(Run("Friends.InviteOnlineFriend(0) Friends.JoinOnlineFriend(0)"), "");
  EXPECT_STREQ(Live_GetFriendsForTest()->partyError, "");
}

TEST_F(LuiFriendsTest, ReportsRecordTheirReasonAtMostOnceEveryTwoMinutes) {
  // The clock is in place before the first report, because the two minutes are measured from it.
  UseTestClock(1000000);
  FillFriends(5);
  FillRecent(5);
  GoOnline();
  ASSERT_EQ(Run("Friends.SetOnlineFriendStoredXUID(0, 2) Friends.SetRecentPlayerStoredXUID(0, 3)"), "");
  ASSERT_EQ(Run("Friends.ReportOnlineFriend(0, 3)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 3);
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, kFriendBase + 2);
  // One millisecond short of the 120000 that make two minutes. The second report names another
  // player from another list and is still dropped, so friends and recent players share one limit.
  s_clockMs += 119999;
  ASSERT_EQ(Run("Friends.ReportRecentPlayer(0, 5)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, kFriendBase + 2);  // dropped
  // Now exactly two minutes have passed, and that is enough.
  s_clockMs += 1;
  ASSERT_EQ(Run("Friends.ReportRecentPlayer(0, 3)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 3);  // the second argument, as for friends
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, kRecentBase + 3);
  // A stored player no longer in its list is not reported.
  Tracker_ResetForTest();
  // The list now holds positions 0 and 1, so friend 2, stored earlier, is no longer in it.
  FillFriends(2);
  ASSERT_EQ(Run("Friends.ReportOnlineFriend(0, 1)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);
}

// ---- The recent players.

TEST_F(LuiFriendsTest, ARecentPlayersPresenceIsTheTimeSinceTheyWereMet) {
  // The largest unit that fits is shown, rounded down: 3599 s are 59 minutes and not an hour,
  // 86399 s are 23 hours, and 90000 s are one day.
  struct Case {
    uint32_t ago;
    const char* text;
  } const cases[] = {
      {0, "moments"},       {59, "moments"},       {60, "1 mins"},      {3599, "59 mins"},
      {3600, "1 hours"},    {86399, "23 hours"},   {86400, "1 days"},   {90000, "1 days"},
      {864000, "10 days"},
  };
  for (const Case& c : cases) {
    FillRecent(2, c.ago);
    EXPECT_EQ(Global("Friends.GetRecentPlayerPresence(0, 1)"), c.text) << c.ago;
  }
  // A player met "in the future" (a clock set back) was met just now.
  FillRecent(1);
  // The player was met 500 s after this clock. Unsigned seconds would wrap to 4294966796, some
  // 49710 days, so the row has to treat a negative age as none.
  RecentPlayers_SetClockForTest(kNow - 500);
  EXPECT_EQ(Global("Friends.GetRecentPlayerPresence(0, 0)"), "moments");
}

TEST_F(LuiFriendsTest, RecentPlayerIndicesPastTheListAnswerNothing) {
  FillRecent(3);
  // Stored before the bad indices are tried, to show afterwards that reading rows does not move
  // the stored player.
  ASSERT_EQ(Run("Friends.SetRecentPlayerStoredXUID(0, 1)"), "");
  EXPECT_EQ(Global("Friends.GetRecentPlayerGamertag(0, 2)"), "R2");
  EXPECT_EQ(Global("Friends.GetRecentPlayerXUID(0, 0)"), Xuid(kRecentBase));
  EXPECT_EQ(Global("Friends.GetRecentPlayersCount(0)"), "3");
  // Unlike the friends' rows, which keep the last selection, these answer a fallback for an index
  // outside the list: an empty text, the zero id or rank 0. The huge numbers would go wrong if
  // they were cut to a small integer before the check.
  for (const char* index : {"3", "49", "50", "-1", "1e9", "-1e9"}) {
    const std::string i = index;
    EXPECT_EQ(Global(("Friends.GetRecentPlayerGamertag(0, " + i + ")").c_str()), "") << i;
    EXPECT_EQ(Global(("Friends.GetRecentPlayerPresence(0, " + i + ")").c_str()), "") << i;
    EXPECT_EQ(Global(("Friends.GetRecentPlayerXUID(0, " + i + ")").c_str()), Xuid(0)) << i;
    EXPECT_EQ(Global(("Friends.GetRecentPlayerRank(0, " + i + ")").c_str()), "0") << i;
    EXPECT_EQ(Global(("Friends.GetRecentPlayerClanTag(0, " + i + ")").c_str()), "") << i;
  }
  // The stored player is untouched by those selections, and by storing past the list.
  EXPECT_EQ(RecentPlayers_GetStoredId(0), kRecentBase + 1);
  // Position 7 of a list of three stores nothing, and the earlier player is kept rather than
  // cleared.
  ASSERT_EQ(Run("Friends.SetRecentPlayerStoredXUID(0, 7)"), "");
  EXPECT_EQ(RecentPlayers_GetStoredId(0), kRecentBase + 1);
}

TEST_F(LuiFriendsTest, ARecentPlayerIsInvitedJoinedOrAskedToBeAFriend) {
  FillRecent(4);
  FillFriends(1);
  GoOnline();
  ASSERT_EQ(Run("Friends.SetRecentPlayerStoredXUID(0, 2)"), "");
  EXPECT_EQ(Global("Friends.IsRecentPlayerAFriend(0)"), "false");
  ASSERT_EQ(Run("Friends.RequestRecentPlayerAsFriend(0)"), "");
  // The friend request goes to the platform: it opens the page of the stored player and changes no
  // list here.
  EXPECT_EQ(QZSteam_GetOverlayForTest()->userPage, kRecentBase + 2);
  // A recent player is joined through his presence record, and without one not at all.
  ASSERT_EQ(Run("Friends.InviteRecentPlayer(0) Friends.JoinRecentPlayer(0)"), "");
  // The invitation gave the first popup and the refused join the second, so one script call shows
  // both outcomes.
  EXPECT_EQ(Global("Popups"), "popup_friend_invite_sent error_popmenu_party ");
  EXPECT_STREQ(Live_GetFriendsForTest()->partyError, "MENU_JOIN_SESSION_INVALID");
  Dvar_RegisterBool(PRESENCE_DVAR_ENABLED, "presence", true, 0);
  // Set as well as registered, so that the value is true even if the dvar was there before.
  Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", true);
  FriendPresenceTable* presence = Presence_GetTableForTest();
  // One record, filed under the stored player's id. Its lobby id is what the join goes to, where a
  // friend from the friends list is joined by player id.
  presence->count = 1;
  presence->ids[0] = kRecentBase + 2;
  presence->records[0] = {true, {0, PRESENCE_PLAYING_MP, 11, 1, 0x0184000000009876ull, PRESENCE_FLAG_THIS_PROGRAM, 0}};
  ASSERT_EQ(Run("Friends.JoinRecentPlayer(0)"), "");
  EXPECT_EQ(Live_GetJoinTarget(), 0x0184000000009876ull);
  // Reset leaves the presence table alone, so the record is taken out here for the tests that
  // follow.
  presence->count = 0;
  Live_ClearPendingJoin();
  SteamMatchmaking_SetCallsForTest(false);  // the platform refuses the invite
  ASSERT_EQ(Run("Friends.InviteRecentPlayer(0)"), "");
  EXPECT_STREQ(Live_GetFriendsForTest()->partyError, "PLATFORM_INVITE_SYSTEM_ERROR");

  // A recent player who is a friend is not asked again.
  FriendEntry met = Friend(0);
  // The friend gets the recent player's id, since that is how the two lists are matched.
  met.playerId = kRecentBase + 2;
  FriendsList_SetForTest(0, &met, 1);
  // Cleared of the page opened earlier, so that 0 after the request means that no page was opened.
  QZSteam_GetOverlayForTest()->userPage = 0;
  EXPECT_EQ(Global("Friends.IsRecentPlayerAFriend(0)"), "true");
  ASSERT_EQ(Run("Friends.RequestRecentPlayerAsFriend(0)"), "");
  EXPECT_EQ(QZSteam_GetOverlayForTest()->userPage, 0u);
}

TEST_F(LuiFriendsTest, TheGroupPopupListsTheGroupsSharedWithTheStoredRecentPlayer) {
  RecentPlayerEntry entries[2] = {};
  entries[0].playerId = kRecentBase;
  entries[1].playerId = kRecentBase + 1;
  // Bit n stands for group n of the names below: bits 0, 2 and 19 pick Alpha, Gamma and Last. Bit
  // 1 is clear, so Beta must be missing from the text.
  entries[1].groupMask = (1u << 0) | (1u << 2) | (1u << 19);
  RecentPlayers_SetForTest(0, entries, 2);
  const char* const names[USER_GROUPS_MAX] = {"Alpha", "Beta", "^2Gamma", nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, "Last"};
  UserGroups_SetGroupNamesForTest(0, names, USER_GROUPS_MAX);
  ASSERT_EQ(Run("Friends.SetRecentPlayerStoredXUID(0, 1) Friends.ShowRecentPlayerGroups(0)"), "");
  EXPECT_EQ(Global("Friends.GetGroupPopupText()"), "no groups");  // the switch is off
  EXPECT_EQ(Global("Popups"), "");
  // The switch is one of the publisher variables, and Reset marks these as not ready; the test
  // makes them ready and sets the switch to 1.
  PublisherVariables_SetReadyForTest(true);
  PublisherVariables_SetIntForTest(USER_GROUPS_SWITCH_HASH, 1);
  ASSERT_EQ(Run("Friends.ShowRecentPlayerGroups(0)"), "");
  EXPECT_EQ(Global("Popups"), "user_group_popup ");
  // The names are joined with the translated separator ", " and the colour code of Gamma is
  // dropped. Extra arguments to this row are ignored.
  EXPECT_EQ(Global("Friends.GetGroupPopupText(1, 2, 3)"), "Alpha, Gamma, Last");
  // The first player's mask is 0. Showing his groups has to replace the text left by the other
  // player.
  ASSERT_EQ(Run("Friends.SetRecentPlayerStoredXUID(0, 0) Friends.ShowRecentPlayerGroups(0)"), "");
  EXPECT_EQ(Global("Friends.GetGroupPopupText()"), "no groups");
}

// ---- Player cards.

TEST_F(LuiFriendsTest, CardRowsShowTheCachedCardOfTheEntry) {
  FillFriends(3);
  FillRecent(3);
  PlayerCard card = {};
  card.rank = 41;
  card.prestige = 3;
  card.emblemPatch[0] = 77;
  card.emblemBackground[0] = 1500;  // out of range: 0
  card.customRankIcon = 1;
  snprintf(card.clanTag, sizeof(card.clanTag), "^2PLN");
  snprintf(card.memberClanTag, sizeof(card.memberClanTag), "MEM");
  PlayerCard_SetCachedForTest(0, kFriendBase + 1, &card);
  // The same card is changed and stored for the second player. The friend's entry must still show
  // tag type 0, so the cache has to hold a copy and not this variable.
  card.clanTagType = 2;
  PlayerCard_SetCachedForTest(0, kRecentBase + 2, &card);
  // Tells apart a list entry without a cached card, whose rank is -1, and one with a card, whose
  // out-of-range background is put to 0. Index 999 checks a position far past the list.
  struct Case {
    const char* call;
    const char* want;
  } const cases[] = {
      {"Friends.GetOnlineFriendRank(0, 1)", "41"},
      {"Friends.GetOnlineFriendPrestige(0, 1)", "3"},
      {"Friends.GetOnlineFriendPatch(0, 1)", "77"},
      {"Friends.GetOnlineFriendBackground(0, 1)", "0"},
      {"Friends.GetOnlineFriendCustomRankIcons(0, 1)", "1"},
      {"Friends.GetOnlineFriendClanTag(0, 1)", "PLN"},  // tag type 0: the plain tag, cleaned
      {"Friends.GetOnlineFriendRank(0, 0)", "-1"},     // not cached: the empty card
      {"Friends.GetOnlineFriendClanTag(0, 0)", ""},
      {"Friends.GetRecentPlayerClanTag(0, 2)", "MEM"},  // tag type 2: the membership tag
      {"Friends.GetRecentPlayerRank(0, 2)", "41"},
      {"Friends.GetOnlineFriendPatchbacking(0, 1)", "0"},
      {"Friends.GetRecentPlayerPatchbacking(0, 2)", "0"},
      {"Friends.GetRecentPlayerPatchbacking(0, 999)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Global(c.call), c.want) << c.call;
}

// ---- The membership clan's members.

class LuiFriendsClanTest : public LuiFriendsTest {
 protected:
  // 14 members: "m00".."m13" with account ids 100 + i and player ids kFriendBase + i; member 3
  // has no profile, member 1 leads and member 2 is co-leader. Account 100 is the player's.
  void FillClan(bool downloading = false) {
    // The lists below are filled by counting up from what the record holds, so it is reset first;
    // a second FillClan would otherwise append to 28 members.
    Clan_ResetForTest();
    ClanMembers_ResetForTest();
    ClanRecord* r = Clan_GetRecord(0);
    // One step below the downloaded state, which is enough for the rows to treat the members as
    // not there yet.
    r->dataState = downloading ? CLAN_STATE_DOWNLOADED - 1 : CLAN_STATE_READY;
    r->clanId = 9;
    snprintf(r->name, sizeof(r->name), "^1Red Clan");
    r->memberCount = kMembers;
    for (int i = 0; i < kMembers; i++) {
      const uint64_t account = 100u + i;
      r->members[r->memberListCount++] = {account, static_cast<uint8_t>(i == 1   ? CLAN_ROLE_LEADER
                                                                        : i == 2 ? CLAN_ROLE_COLEADER
                                                                                 : CLAN_ROLE_MEMBER)};
      ClanMemberProfile& p = r->profiles[r->profileCount++];
      // Member 3 gets an entry with player id 0 and no name, which the rows take as a member
      // without a profile.
      p = {account, i == 3 ? 0 : kFriendBase + i, {}};
      if (i != 3) snprintf(p.name, sizeof(p.name), "m%02d", i);
      char presence[8];
      snprintf(presence, sizeof(presence), "p%02d", i);
      ClanMembers_SetPresenceForTest(0, account, presence);
    }
    Clan_SetDownloadingForTest(downloading, false);
    // Makes member 0 the player, who is therefore an ordinary member and not the leader.
    ClanMembers_SetOwnAccountForTest(0, 100);
  }
  static constexpr int kMembers = 14;
};

TEST_F(LuiFriendsClanTest, TheMemberCountIsZeroWhileTheClanDownloads) {
  FillClan(true);
  // The record already holds all 14 members; the count and the names stay hidden until the
  // download is done, while the membership itself is already known.
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendsCount(0)"), "0");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendGamertag(0, 0)"), "");
  EXPECT_EQ(Global("Friends.CobaltClanIsMember(0)"), "true");
  FillClan();
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendsCount(0)"), "13");  // the member without a profile is left out
  EXPECT_EQ(Global("Friends.GetCobaltClanName(0)"), "Red Clan");
  EXPECT_EQ(Global("Friends.AmICobaltClanLeader(0)"), "false");
}

TEST_F(LuiFriendsClanTest, MembersSortByStateThenNameAndRowsReadTheSortedList) {
  FillClan();
  // Member 5 is a friend in a joinable game, member 9 a friend online.
  FriendEntry friends[2] = {Friend(5, FRIEND_STATE_JOINABLE), Friend(9, 5)};
  // Set after FillClan and before the first row is read, because the order of the members depends
  // on the friends' states.
  FriendsList_SetForTest(0, friends, 2);
  ASSERT_EQ(Run("Friends.GetCobaltClanFriendsCount(0)"), "");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendGamertag(0, 0)"), "m05");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendGamertag(0, 1)"), "m09");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendGamertag(0, 2)"), "m00");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendGamertag(0, 13)"), "");  // no profile: last
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendXUID(0, 13)"), Xuid(0));
  // The joinable friend comes first, then the online one, then the rest by name: m05, m09, m00,
  // m01, m02, m04. So position 3 is the leader m01, 4 the co-leader m02 and 5 an ordinary member,
  // while member 3 without a profile goes to position 13.
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendMemberStatusIndex(0, 3)"), "2");  // m01 leads
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendMemberStatus(0, 3)"), "CLANS_LEADER");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendMemberStatus(0, 4)"), "CLANS_STATUS_COLEADER");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendMemberStatus(0, 5)"), "CLANS_STATUS_MEMBER");
  // Indices outside the members answer the fallbacks.
  for (const char* index : {"14", "99", "100", "-1", "1e9"}) {
    // 14 is the first index past the members. Each row has its own fallback, and a member status
    // outside the list is an empty text rather than that of an ordinary member.
    const std::string i = index;
    EXPECT_EQ(Global(("Friends.GetCobaltClanFriendGamertag(0, " + i + ")").c_str()), "") << i;
    EXPECT_EQ(Global(("Friends.GetCobaltClanFriendMemberStatusIndex(0, " + i + ")").c_str()), "0") << i;
    EXPECT_EQ(Global(("Friends.GetCobaltClanFriendMemberStatus(0, " + i + ")").c_str()), "") << i;
    EXPECT_EQ(Global(("Friends.GetCobaltClanFriendRank(0, " + i + ")").c_str()), "0") << i;
    EXPECT_EQ(Global(("Friends.IsCobaltClanFriendMe(0, " + i + ")").c_str()), "false") << i;
  }
}

TEST_F(LuiFriendsClanTest, PresenceCountsFromTheRecordedTopRow) {
  FillClan();
  // Row 12 is inside the window of rows 10 to 12, so nothing moves, and 10 is recorded as the top
  // row.
  EXPECT_EQ(Global("table.concat({Friends.GetCobaltClanFriendsCursorPos(0, 3, 12, 10)}, ',')"), "10,12");
  // This row counts from the recorded top and not from the start of the list: 10 + 2 is member 12,
  // and 10 + 4 would be 14, one past the last.
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendPresence(0, 2)"), "p12");
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendPresence(0, 4)"), "");  // past the members
  EXPECT_EQ(Global("Friends.GetCobaltClanFriendPresence(0, -1)"), "");
  // The stored member standing first keeps the cursor on it.
  ASSERT_EQ(Run("Friends.SetCobaltClanFriendStoredXUID(0, 0)"), "");
  // Member 0 is stored, so the cursor goes from 6 to 0 and the top follows. The recorded top
  // changes with it.
  EXPECT_EQ(Global("table.concat({Friends.GetCobaltClanFriendsCursorPos(0, 10, 6, 3)}, ',')"), "0,0");
  EXPECT_EQ(Global("Friends.IsCobaltClanFriendMe(0, 0)"), "true");  // account 100 is the player's
  EXPECT_EQ(Global("Friends.IsCobaltClanFriendMe(0, 4)"), "false");
}

TEST_F(LuiFriendsClanTest, ActionsNeedAStoredMemberOfAClanWithMembers) {
  GoOnline();
  ASSERT_EQ(Run("Friends.ReportCobaltClanFriend(0, 2)"), "");  // no clan, no stored member
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);
  FillClan();
  ASSERT_EQ(Run("Friends.ReportCobaltClanFriend(0, 2)"), "");  // members, none stored
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);
  // Position 200 is outside the clan, so nothing is stored and the report below still has no
  // target.
  ASSERT_EQ(Run("Friends.SetCobaltClanFriendStoredXUID(0, 200)"), "");
  ASSERT_EQ(Run("Friends.ReportCobaltClanFriend(0, 2)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);
  ASSERT_EQ(Run("Friends.SetCobaltClanFriendStoredXUID(0, 6)"), "");
  ASSERT_EQ(Run("Friends.ReportCobaltClanFriend(0, 2)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 2);
  // Reports name the clan member by account, 100 + 6, while the friend request below uses the
  // player id kFriendBase + 6. The two must not be mixed up.
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, 106u);  // the member's account id
  ASSERT_EQ(Run("Friends.RequestCobaltClanPlayerAsFriend(0)"), "");
  EXPECT_EQ(QZSteam_GetOverlayForTest()->userPage, kFriendBase + 6);
  ASSERT_EQ(Run("Friends.InviteCobaltClanFriend(0)"), "");
  EXPECT_EQ(Global("Popups"), "popup_friend_invite_sent ");
  ASSERT_EQ(Run("Friends.JoinCobaltClanFriend(0)"), "");  // neither a friend nor in a known game
  // The member has a player id but no entry in the friends list and no presence record, so there
  // is no game to join; the invitation above needed neither.
  EXPECT_STREQ(Live_GetFriendsForTest()->partyError, "MENU_JOIN_SESSION_INVALID");
  EXPECT_EQ(Global("Friends.IsCobaltClanPlayerAFriend(0)"), "false");
}

// ---- Party management and the single rows.

TEST_F(LuiFriendsTest, PartyManagementReadsThePrivatePartysMembers) {
  PartyTestRecord party;
  party.inParty = party.running = true;
  // The empty name in slot 1 brings out the replacement text for a member whose name is not known,
  // and the last one a colour code to drop.
  const char* const names[3] = {"Local", "", "^3Third"};
  for (int slot = 0; slot < 3; slot++) {
    PartyLobbyMember& m = party.members[slot];
    m.status = PARTY_STATUS_PRESENT;
    m.playerId = slot == 0 ? kLocalId : 0x4000 + static_cast<uint64_t>(slot);
    snprintf(m.name, sizeof(m.name), "%s", names[slot]);
    // Rank and tag are made from the slot number, so a value read from the wrong member shows:
    // position 2 must give 12.
    m.rank = 10 + slot;
    snprintf(m.clanTag, sizeof(m.clanTag), "T%d", slot);
  }
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  EXPECT_EQ(Global("Friends.GetPartyManagementCount(0)"), "3");
  EXPECT_EQ(Global("Friends.GetPartyManagementGamertag(0, 1)"), "Matched");  // a nameless member
  EXPECT_EQ(Global("Friends.GetPartyManagementGamertag(0, 2)"), "Third");
  EXPECT_EQ(Global("Friends.GetPartyManagementGamertag(0, 3)"), "");
  EXPECT_EQ(Global("Friends.GetPartyManagementRank(0, 2)"), "12");
  EXPECT_EQ(Global("Friends.GetPartyManagementRank(0, 7)"), "0");
  EXPECT_EQ(Global("Friends.GetPartyManagementClanTag(0, 1)"), "T1");

  // The position is cut to one byte: 257 is 256 + 1 and selects member 1, and -1 becomes 255. A
  // position past the three members selects the local player, so 3, 200 and -1 all end there.
  struct Case {
    int position;
    uint64_t selected;
  } const cases[] = {{1, 0x4001}, {2, 0x4002}, {3, kLocalId}, {200, kLocalId}, {-1, kLocalId}, {257, 0x4001}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run("Friends.UpdatePartyDvars(0, " + std::to_string(c.position) + ")"), "");
    EXPECT_EQ(UI_GetSelectedMember()->first, c.selected) << c.position;
    EXPECT_EQ(UI_GetSelectedMember()->second, c.selected) << c.position;
    // The dvar tells the menus whether the selection is the player himself, and it has to change
    // along with the selection in both directions.
    EXPECT_EQ(Dvar_GetBoolByHash(Dvar_HashName("party_selectedIsLocal")), c.selected == kLocalId) << c.position;
  }
  GoOnline();
  ASSERT_EQ(Run("Friends.SetPartyManagementStoredXUID(0, 2) Friends.ReportPartyManagement(0, 4)"), "");
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, 0x4002u);
}

TEST_F(LuiFriendsTest, SingleRowsAndStubs) {
  // These run offline and without publisher variables; the same calls can answer otherwise once
  // the test has set both below.
  struct Case {
    const char* call;
    const char* want;
  } const cases[] = {
      {"Friends.HasPartyGameInvite()", "false"},
      {"Friends.HasPartyGameInvite(1, 2)", "false"},
      {"Friends.CountPendingPlaystationInvites(0)", "0"},
      {"Friends.IsFacebookLoggedIn(0)", "false"},
      {"Friends.IsFacebookAllowed(0, 0)", "false"},  // no publisher variables yet
      {"Friends.IsCobaltClanAllowed(0)", "false"},
      {"Friends.GetCobaltClanName(0)", "MENU_NO_CLAN_HEADER"},
  };
  for (const Case& c : cases) EXPECT_EQ(Global(c.call), c.want) << c.call;
  PublisherVariables_SetReadyForTest(true);
  GoOnline();
  EXPECT_EQ(Global("Friends.IsFacebookAllowed(0, 0)"), "true");
  // Being online with the variables ready is enough for a second argument of 0 but not for 5,
  // which turns true after the two variables below are set to 1.
  EXPECT_EQ(Global("Friends.IsFacebookAllowed(0, 5)"), "false");
  PublisherVariables_SetIntForTest(0x38EE5D10, 1);
  PublisherVariables_SetIntForTest(0x66F38EF7, 1);
  EXPECT_EQ(Global("Friends.IsFacebookAllowed(0, 5)"), "true");
  ASSERT_EQ(Run("Friends.OpenSystemFriendsList(0) Friends.SetExclusiveController(2)"), "");
  EXPECT_EQ(QZSteam_GetOverlayForTest()->inviteDialogs, 1);
  EXPECT_EQ(FriendsList_GetExclusiveController(), 2);
  // Nothing is compared after these two: they have to run without raising an error, also with an
  // argument they do not need.
  ASSERT_EQ(Run("Friends.AcceptLivePartyInvitation() Friends.DeclineLivePartyInvitation(1)"), "");
}

TEST_F(LuiFriendsTest, WrongArgumentsRaiseTheEmptyError) {
  // Covers too few arguments, too many, and values of the wrong type. One too many is refused here
  // as well, though some rows, such as the group popup text, accept extras.
  const char* const refused[] = {
      "Friends.GetOnlineFriendsCount()",
      "Friends.GetOnlineFriendsCount(0, 1)",
      "Friends.GetOnlineFriendGamertag(0)",
      "Friends.GetOnlineFriendGamertag(0, 'x')",
      "Friends.GetOnlineFriendsCursorPos(0, 10, 2)",
      "Friends.ReportOnlineFriend(0)",
      "Friends.InviteOnlineFriend()",
      "Friends.GetRecentPlayerPresence(0)",
      "Friends.GetCobaltClanFriendsCount({})",
      "Friends.UpdatePartyDvars(0)",
      "Friends.ShowPlayerGamercard(0)",
      "Friends.IsFacebookAllowed(0)",
      "Friends.GetPartyManagementCount()",
      "Lobby.GetServerCount()",
      "Lobby.GetServerData(0, 1)",
      "Lobby.JoinServer(0)",
      "Lobby.StartServer('a')",
      "Groups.CreateNew(0, 'name', true)",
      "Groups.CreateNew(0, 'name', 1, 'a', 'b')",
      "Groups.GetName(0)",
      "Groups.Search(0, 'x')",
      "Groups.KickMember(0)",
      "Groups.GetMembers(0, 1, 2)",
  };
  // Run gives "(empty)" for an error with an empty message and "" for no error, so a call that
  // wrongly succeeds does not pass.
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
}

// ---- The server browser.

TEST_F(LuiFriendsTest, TheServerBrowserSeesAnEmptyListAndItsCommandsChangeNothing) {
  EXPECT_EQ(Global("Lobby.GetServerCount(0)"), "0") << "the server feeder holds no rows";
  // Rows and columns below zero or beyond the list answer nil even though the list is empty, so a
  // script can test for nil without asking the count first.
  for (const char* cell : {"0, 0", "1, 2", "-1, 0", "0, 8", "0, -1", "1e9, 0"}) {
    EXPECT_EQ(Global((std::string("Lobby.GetServerData(0, ") + cell + ")").c_str()), "nil") << cell;
  }
  // Their words are no menu script command: nothing is queued, the list stays empty.
  CmdBuf_Init();
  ASSERT_EQ(Run("Lobby.BuildServerList(0) Lobby.RefreshServerList(0) Lobby.UpdateServerDisplayList(1, 2)"), "");
  ASSERT_EQ(Run("Lobby.JoinServer(0, 0)"), "");
  // The buffer was emptied just before, so any word that one of these four calls had queued would
  // show in its length.
  EXPECT_EQ(CmdBuf_GetLength(), 0);
  EXPECT_EQ(Global("Lobby.GetServerCount(0)"), "0");

  // The local server starts from the command buffer, not inside the script's call.
  CmdBuf_Init();
  // Map_f takes the command's place to record the start. The command's record is static because
  // the command list still refers to it after this call.
  Cmd_AddCommand("map", Map_f, &s_mapCmd);
  Dvar_RegisterString(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "mp_room", 0);
  // The start rebuilds the arena list: a game type and no arena of the menus' choosing.
  MapList_Reset();
  TestRegisterRawFile("codescripts/$default", "");
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "war");
  TestRegisterRawFile("mp/basemaps.arena", "");
  // Static too, so a map name left by an earlier run is cleared before the check that nothing
  // started yet.
  s_mapStarted.clear();
  ASSERT_EQ(Run("Lobby.StartServer(0)"), "");
  // Still empty after the script returned: the start was put off. Starting a server inside the
  // call could end the very UI whose script is running.
  EXPECT_EQ(s_mapStarted, "");
  // The first pass runs the queued callback, which adds the map command to the buffer; the second
  // pass runs that command.
  CmdBuf_Execute(0, 0);  // the callback queues the map start
  CmdBuf_Execute(0, 0);
  EXPECT_EQ(s_mapStarted, "mp_room");
  // Reset covers neither the map list, the command nor the buffer, so they are put back here.
  MapList_Reset();
  Cmd_RemoveCommand("map");
  CmdBuf_Init();
}

}  // namespace
