// The Leaderboards rows over the leaderboard module's one state: the time filters' ids, a page
// of rows addressed by absolute rank position, the paging rows' no-row and updating answers,
// and the actions on the highlighted player.

#include <cstdio>
#include <string>

#include "lui_test_support.h"
#include "core/config/dvar.h"
#include "online/community/clan.h"
#include "online/community/clan_member.h"
#include "online/community/friends_list.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_overlay.h"
#include "online/platform/zq_user.h"
#include "render/resources/r_material_types.h"

namespace {

// A track's bit number also gives the amount its ids are raised by, 100 for each step: weekly is
// bit 1, so 1000 becomes 1100, and daily is bit 6, so 1000 becomes 1600.
constexpr uint32_t kTracks = (1u << 0) | (1u << 1) | (1u << 4) | (1u << 6);  // alltime, weekly, prestige weekly, daily

// lb_kills: two numbers around the rank icon of experience (column 0) and prestige (column 2).
LbColumnDef kKillColumns[] = {
    {"xp", 0, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
    {"icon", 1, 0, 0, 0, "", LBCOL_TYPE_PRESTIGE, 0, 0, 0, 0},
    {"prestige", 2, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
};
LbColumnDef kWinColumns[] = {
    {"wins", 0, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
    {"losses", 1, 0, 0, 0, "", LBCOL_TYPE_NUMBER, 0, 0, 0, 0},
};
// After the name come id, customId, the column count and the columns holding experience and
// prestige, -1 where the board has none. The mask 0xff supports all eight tracks, while kTracks
// leaves some out.
LeaderboardDef kDefs[] = {
    {"lb_kills", 1000, 2000, 3, 0, 2, kKillColumns, LB_UPDATE_SERVICE, kTracks},
    {"lb_wins", 50, 60, 2, -1, -1, kWinColumns, LB_UPDATE_SERVICE, 0xff},
};

// The rank icon of the experience of the third row alone.
const Material* s_rankIcon = nullptr;
// Page() puts 42 x 10 + 0 = 420 into column 0 at position 42, so that row gets an icon and the
// rows at 40 and 41 get null.
const Material* RankIcon(int xp, int) { return xp == 420 ? s_rankIcon : nullptr; }

// Registers the two definitions and puts the state that outlives a test (the read result, hooks,
// user ids, clan and friends) back to a known start. Page() then fills the read result by hand, so
// the script calls can be checked without a service.
class LuiLeaderboardsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(R"(
Menus = {}
Handlers.popupmenu = function(self, event) Menus[#Menus + 1] = event.menu end
)");
    Start(true);
    // Added as a loaded zone's, not as default assets.
    const uint16_t zone = g_dbLoad.currentZone;
    // Zone 0 is replaced by 1 only while the definitions are added; the earlier value is put back
    // below.
    if (!zone) g_dbLoad.currentZone = 1;
    for (LeaderboardDef& def : kDefs) {
      XAssetHeader slot = &def;
      DB_AddXAsset(ASSET_TYPE_LEADERBOARDDEF, &slot);
    }
    g_dbLoad.currentZone = zone;
    s_rankIcon = &icon_;
    LB_SetProgressionHooks({nullptr, RankIcon, nullptr});
    LB_ResetForTest();
    *Clan_GetMemberCallsForTest() = {};
    // Zeroes the page the overlay double remembers, so a test that expects 0 can't see an earlier
    // test's request.
    QZSteam_ShowUserPage(0);
    // The own id is the platform's, read once signed on: no id of an earlier test is kept.
    QZSteam_SetUserForTest(0, nullptr);
    zqUser_ResetForTest();
  }
  // Dropping the hooks matters for memory too: s_rankIcon points at a member of this fixture, so
  // RankIcon must not be called once the fixture is gone.
  void TearDown() override {
    LB_ResetForTest();
    LB_SetProgressionHooks({});
    Live_SetUserForTest(0, nullptr, 0);
    QZSteam_SetUserForTest(0, nullptr);
    zqUser_ResetForTest();
    Live_SetOnlineServiceConnectedForTest(false);
    Clan_ResetForTest();
    FriendsList_SetForTest(0, nullptr, 0);
    LuiTest::TearDown();
  }
  std::string Call(const std::string& call) { return Global(("Leaderboards." + call).c_str()); }
  // select('#') counts the results, which tells a call that returns nothing from one that returns
  // nil or 0.
  std::string Count(const std::string& call) { return Global(("select('#', Leaderboards." + call + ")").c_str()); }

  // A page of three rows at rank positions 40..42 of a board of 250, filter "none".
  LbReadResult* Page() {
    // The board is opened first, because the fields set below describe a page of the board that is
    // then open.
    LB_Open("lb_kills", "TRK_ALLTIME");
    LbReadResult* r = LB_GetReadResult();
    r->filter = 0;
    r->offset = 40;
    r->rowCount = 3;
    r->totalCount = 250;
    for (uint32_t k = 0; k < r->rowCount; k++) {
      r->rows[k].entityId = 0x100 + k;
      // Each cell encodes its place as position x 10 + column: position 41, column 2 holds 412.
      for (int c = 0; c < 3; c++) r->rows[k].columns[c] = static_cast<int32_t>((40 + k) * 10 + c);
    }
    // Cleared after the open, so a request seen later was made by the test's own call.
    r->refreshRequested = 0;
    // No read starts while the test looks at the page, and the reading popup stays out.
    Dvar_SetIntByHash(LB_DVAR_READ_DELAY, "", 0);
    r->nextReadTime = INT32_MAX;
    LB_SetUiHooks({});
    return r;
  }
  Material icon_ = {};
};

TEST_F(LuiLeaderboardsTest, TimeFiltersRaiseTheIdsOfSupportedPlainTracks) {
  // A filter that is unknown, unsupported or a prestige track leaves both ids as defined. lb_wins
  // supports every track, yet its prestige daily stays at 50, while monthly, bit 2, gives 50 + 200
  // = 250.
  const struct {
    const char *name, *filter;
    int32_t id, customId;
  } cases[] = {
      {"lb_kills", "TRK_ALLTIME", 1000, 2000},
      {"lb_kills", "TRK_WEEKLY", 1100, 2100},
      {"lb_kills", "TRK_PRESTIGE_WEEKLY", 1000, 2000},  // supported, but a prestige track
      {"lb_kills", "TRK_MONTHLY", 1000, 2000},          // not supported
      {"lb_kills", "TRK_DAILY", 1600, 2600},
      {"lb_kills", "TRK_YEARLY", 1000, 2000},           // no such filter
      {"lb_wins", "TRK_PRESTIGE_DAILY", 50, 60},
      {"lb_wins", "TRK_MONTHLY", 250, 260},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("Leaderboards.Open('") + c.name + "', '" + c.filter + "')"), "") << c.filter;
    const LeaderboardDef* def = LB_GetReadResult()->def;
    ASSERT_NE(def, nullptr) << c.filter;
    EXPECT_EQ(def->id, c.id) << c.name << " " << c.filter;
    EXPECT_EQ(def->customId, c.customId) << c.name << " " << c.filter;
  }
  EXPECT_EQ(kDefs[0].id, 1000);  // the definition itself is never raised
  // An unknown name doesn't keep the board opened before it: the definition becomes null.
  ASSERT_EQ(Run("Leaderboards.Open('lb_none', 'TRK_WEEKLY')"), "");
  EXPECT_EQ(LB_GetReadResult()->def, nullptr);
}

TEST_F(LuiLeaderboardsTest, CellsReadOnlyInsideThePage) {
  LbReadResult* r = Page();
  icon_.info.name = "facebook";
  // With filter 0 the count is the whole board's 250, not the 3 rows that are loaded.
  EXPECT_EQ(Call("GetPlayerCount()"), "250");
  // 39 and 43 lie just outside the page 40..42. 249 is on the board but not loaded, and 250 is
  // past its end. Column 1 is the icon's material name, empty at 40 where the hook gives no icon;
  // column 3 is past the last one.
  const struct {
    int row, column;
    const char* text;
  } cases[] = {
      {40, 0, "400"}, {41, 2, "412"}, {42, 0, "420"}, {42, 1, "facebook"}, {40, 1, ""},
      {39, 0, ""},      {43, 0, ""},      {249, 0, ""},     {250, 0, ""},     {-1, 0, ""},
      {40, 3, ""},      {40, -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("GetValue(0, " + std::to_string(c.row) + ", " + std::to_string(c.column) + ")"), c.text)
        << c.row << "," << c.column;
  }
  // Kinds 1 to 5 count the page's own rows, which start at position 0.
  r->filter = 1;
  r->offset = 0;
  EXPECT_EQ(Call("GetPlayerCount()"), "3");
  // With the offset at 0, row 1 is the page's second row, whose column 0 still holds 410.
  EXPECT_EQ(Call("GetValue(0, 1, 0)"), "410");
  EXPECT_EQ(Call("GetValue(0, 3, 0)"), "");
  EXPECT_EQ(Call("GetValue(0, 41, 0)"), "");
}

TEST_F(LuiLeaderboardsTest, ThePlayersOwnValueWhenKnown) {
  LbReadResult* r = Page();
  EXPECT_EQ(Call("GetPlayerValue(0, 0)"), "");
  // The own row counts only while its board id equals the open board's. Until this line the value
  // is empty, so a row read for another board isn't shown as this one's.
  r->ownRowBoardId = static_cast<uint32_t>(r->def->id);
  r->ownRow.columns[2] = 17;
  EXPECT_EQ(Call("GetPlayerValue(0, 2)"), "17");
  EXPECT_EQ(Call("GetPlayerValue(0, 5)"), "");
  // A running read hides the value although the row and its board id still match.
  r->updating = 1;
  EXPECT_EQ(Call("GetPlayerValue(0, 2)"), "");
}

TEST_F(LuiLeaderboardsTest, UpdateOffsetRequestsARefreshOnlyForAChange) {
  LbReadResult* r = Page();
  // Offset 40 is where the page already is, so the call answers 40 and requests nothing.
  EXPECT_EQ(Global("(function() local n = Leaderboards.UpdateOffset(0, 40) return n end)()"), "40");
  EXPECT_EQ(r->refreshRequested, 0);
  r->refreshRequested = 1;
  EXPECT_EQ(Count("UpdateOffset(0, 40)"), "1");
  EXPECT_EQ(r->refreshRequested, 1);  // the pending request stays, one of it
  r->refreshRequested = 0;
  // 60 is on the board but outside the loaded rows 40..42, so the offset moves and a read is
  // requested.
  EXPECT_EQ(Count("UpdateOffset(0, 60)"), "1");
  EXPECT_EQ(r->offset, 60u);
  EXPECT_EQ(r->refreshRequested, 1);
  // A negative offset stops at 0 rather than wrapping in the unsigned field.
  EXPECT_EQ(Count("UpdateOffset(0, -5)"), "1");
  EXPECT_EQ(r->offset, 0u);
}

TEST_F(LuiLeaderboardsTest, WhileUpdatingOrWithoutRowsThePagingRowsAnswerZeroAndChangeNothing) {
  const struct {
    const char* what;
    uint8_t updating;
    uint32_t total;
  } cases[] = {{"updating", 1, 250}, {"no rows", 0, 0}};
  // Each pass builds a fresh page and then spoils one thing. In the second row rowCount is still
  // 3, so it is the total of 0 that counts as having no rows.
  for (const auto& c : cases) {
    LbReadResult* r = Page();
    r->currentIndex = 41;
    r->updating = c.updating;
    r->totalCount = c.total;
    EXPECT_EQ(Call("IsUpdating()"), c.updating ? "true" : "false") << c.what;
    EXPECT_EQ(Call("GetPlayerCount()"), "0") << c.what;
    EXPECT_EQ(Call("GetValue(0, 40, 0)"), "") << c.what;
    EXPECT_EQ(Call("GetOffset(0)"), "0") << c.what;
    EXPECT_EQ(Call("GetCurrentIndex(0)"), "0") << c.what;
    // When refused, UpdateOffset returns no value at all, unlike the single value it returns when
    // it works; the getters above answer 0 instead.
    EXPECT_EQ(Count("UpdateOffset(0, 80)"), "0") << c.what;
    ASSERT_EQ(Run("Leaderboards.UpdateCurrentIndex(0, 42)"), "");
    ASSERT_EQ(Run("Leaderboards.OnSelect(0)"), "");
    // The setters must have left the page as it was: 80 and 42 were not stored, no read was
    // requested and no popup was opened.
    EXPECT_EQ(r->offset, 40u) << c.what;
    EXPECT_EQ(r->currentIndex, 41u) << c.what;
    EXPECT_EQ(r->refreshRequested, 0) << c.what;
    EXPECT_EQ(Global("#Menus"), "0") << c.what;
  }
  // The highlighted player could be acted on, but not while a read runs.
  LbReadResult* r = Page();
  r->currentIndex = 41;
  r->updating = 1;
  EXPECT_EQ(Call("CanInviteToClan(0)"), "false");
  r->updating = 0;
  EXPECT_EQ(Call("GetOffset(0)"), "40");
  EXPECT_EQ(Call("GetCurrentIndex(0)"), "41");
}

TEST_F(LuiLeaderboardsTest, TheActionsActOnTheHighlightedPlayer) {
  LbReadResult* r = Page();
  // The index is an absolute position: 42 less the offset 40 is row 2, whose entity id is 0x100 +
  // 2 = 0x102. The actions below must all use that id.
  ASSERT_EQ(Run("Leaderboards.UpdateCurrentIndex(0, 42)"), "");
  EXPECT_EQ(r->currentIndex, 42u);
  ASSERT_EQ(Run("Leaderboards.InviteToClan(0)"), "");
  EXPECT_EQ(Clan_GetMemberCallsForTest()->invited, 0x102u);
  ASSERT_EQ(Run("Leaderboards.SendFriendRequest(0)"), "");
  EXPECT_EQ(QZSteam_GetOverlayForTest()->userPage, 0x102u);
  EXPECT_EQ(Call("IsPlayerAFriend(0)"), "false");  // the friends list is empty
  EXPECT_EQ(Call("IsPlayerMe(0)"), "false");
  // The same row turns into the player's own once the platform user has its id.
  QZSteam_SetUserForTest(0x102, "me");
  EXPECT_EQ(Call("IsPlayerMe(0)"), "true");
  ASSERT_EQ(Run("Leaderboards.OnSelect(0)"), "");
  EXPECT_EQ(Global("Menus[1]"), "mp_leaderboard_actions_popup");
}

TEST_F(LuiLeaderboardsTest, TheInviteAndFriendQuestionsAskAboutTheHighlightedPlayerWhenNoReadRuns) {
  LbReadResult* r = Page();
  r->currentIndex = 41;  // player 0x101
  // The invitation needs a connected service and a clan in which the player may invite, so both
  // are set up first and only the read and the member list vary.
  Live_SetOnlineServiceConnectedForTest(true);
  ClanRecord* clan = Clan_GetRecord(0);
  clan->clanId = 0x77;
  clan->ownRole = CLAN_ROLE_LEADER;
  const struct {
    const char* what;
    uint8_t updating;
    uint64_t member;  // a member of the player's clan, 0 none
    const char* canInvite;
  } cases[] = {
      {"no read runs", 0, 0, "true"},
      {"a read runs", 1, 0, "false"},
      {"already a member", 0, 0x101, "false"},
      {"another member", 0, 0x102, "true"},
  };
  for (const auto& c : cases) {
    r->updating = c.updating;
    // The count decides whether the profile entry is looked at: 0 for no member, 1 for the one set
    // on the next line.
    clan->profileCount = c.member ? 1 : 0;
    clan->profiles[0].playerId = c.member;
    EXPECT_EQ(Call("CanInviteToClan(0)"), c.canInvite) << c.what;
  }
  r->updating = 0;
  FriendEntry friends[2] = {};
  friends[0].playerId = 0x55;
  // The match is the second entry, so the whole list has to be searched, not just its head.
  friends[1].playerId = 0x101;
  FriendsList_SetForTest(0, friends, 2);
  EXPECT_EQ(Call("IsPlayerAFriend(0)"), "true");
  // Position 40 is player 0x100, who isn't in the list.
  r->currentIndex = 40;
  EXPECT_EQ(Call("IsPlayerAFriend(0)"), "false");
}

TEST_F(LuiLeaderboardsTest, AHighlightOutsideThePageActsOnNobody) {
  LbReadResult* r = Page();
  // 0x100 is the id of the page's first row. If a highlight outside the page were pulled back to
  // that row, IsPlayerMe would answer true.
  Live_SetUserForTest(0, "me", 0x100);
  // 39 is one before the page, where index - offset would wrap around unsigned; 43 is one past its
  // last row.
  for (uint32_t index : {39u, 43u, 1000u}) {
    r->currentIndex = index;
    ASSERT_EQ(Run("Leaderboards.InviteToClan(0)"), "");
    ASSERT_EQ(Run("Leaderboards.SendFriendRequest(0)"), "");
    EXPECT_EQ(Call("IsPlayerMe(0)"), "false") << index;
  }
  EXPECT_EQ(Clan_GetMemberCallsForTest()->invited, 0u);
  EXPECT_EQ(QZSteam_GetOverlayForTest()->userPage, 0u);
}

TEST_F(LuiLeaderboardsTest, ClearForgetsTheLeaderboardAndResetsTheFilterSettings) {
  static const char* const kFilters[] = {"none", "friends", "clan", "lobby_members", "group", "facebook_friends",
                                         nullptr};
  // Both settings start away from 0 (filter 2, group 77), so the zeros checked below are the work
  // of Clear.
  Dvar* filter = Dvar_RegisterEnum(LB_DVAR_FILTER, "lb_filter", kFilters, 2, 0);
  Dvar* group = Dvar_RegisterInt(LB_DVAR_GROUP, "lb_group", 77, 0, 0x7fffffff, 0);
  LbReadResult* r = Page();
  r->currentIndex = 41;
  r->filter = 2;
  ASSERT_EQ(Run("Leaderboards.Clear()"), "");
  EXPECT_EQ(r->def, nullptr);
  EXPECT_EQ(r->offset, 0u);
  EXPECT_EQ(r->currentIndex, 0u);
  EXPECT_EQ(r->refreshRequested, 1);
  // The read result's filter becomes the unset mark, while the setting it is taken from becomes 0,
  // "none".
  EXPECT_EQ(r->filter, LB_FILTER_UNSET);
  EXPECT_EQ(Dvar_GetInt(filter), 0);
  EXPECT_EQ(Dvar_GetInt(group), 0);
  EXPECT_EQ(Call("GetValue(0, 0, 0)"), "");
}

TEST_F(LuiLeaderboardsTest, RefreshRequestsARead) {
  LbReadResult* r = Page();
  ASSERT_EQ(Run("Leaderboards.Refresh()"), "");
  EXPECT_EQ(r->refreshRequested, 1);
  // These two are only checked to accept their arguments without raising an error.
  ASSERT_EQ(Run("Leaderboards.UpdateLeaderboard(0, 12)"), "");
  ASSERT_EQ(Run("Leaderboards.ShowGamercard(0, 1)"), "");
}

TEST_F(LuiLeaderboardsTest, WrongArgumentsRaise) {
  Page();
  // Each call has too few arguments, too many or one of the wrong type.
  for (const char* call : {"Refresh(1)", "Clear(0)", "IsUpdating(0)", "GetPlayerCount(0)", "Open('lb_kills')",
                           "Open('lb_kills', {})", "GetValue(0, 1)", "GetValue(0, 1, 'x')", "GetPlayerValue(0)",
                           "GetOffset()", "UpdateOffset(0)", "UpdateOffset(0, 'a')", "GetCurrentIndex(0, 1)",
                           "UpdateCurrentIndex(0)", "UpdateLeaderboard(0)", "OnSelect()", "ShowGamercard(0)",
                           "CanInviteToClan()", "InviteToClan(0, 1)", "IsPlayerAFriend('a')", "IsPlayerMe()",
                           "SendFriendRequest()"}) {
    EXPECT_EQ(Run(std::string("Leaderboards.") + call), "(empty)") << call;
  }
  // The arguments are checked before anything is done: Refresh(1) requested no read and Clear(0)
  // left the board open.
  EXPECT_EQ(LB_GetReadResult()->refreshRequested, 0);
  EXPECT_NE(LB_GetReadResult()->def, nullptr);
}

}  // namespace
