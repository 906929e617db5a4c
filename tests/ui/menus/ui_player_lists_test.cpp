// The lobby and party player lists: the local player alone, members with their names, tags and
// colours, the fallback to the private party, the searching rows' spinner, the flip-book frames,
// the team feeders and the lobby start.
#include "ui/menus/ui_player_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_menu_def.h"
#include "support/party_lobby_records.h"

namespace {

// Seats made-up players in the lobby and private party records, then checks the row counts, cell
// texts and name colours that the list feeders return. The fixture signs in one local user and
// empties both records before and after each test, because the records, the user and the UI clock
// are shared state that outlives a test. Tests fill the records first and query the feeders
// afterwards, and some edit a record in place to see the answer change. The last tests cover
// spinner and icon timing, the order of lobby start commands and the game player list without
// clients.
constexpr uint64_t kLocalId = 0x1100001;
constexpr uint64_t kMateId = 0x1100002;

// Seats a member in a slot of a party record.
void Seat(PartyTestRecord* record, int slot, uint8_t status, const char* name, uint64_t id, uint32_t team = 0) {
  PartyLobbyMember& m = record->members[slot];
  // Clears the slot first, so a field that has no parameter here, such as the clan tag, starts
  // empty. Set such fields after the call, as FillLobby does with the tag.
  m = {};
  m.status = status;
  m.playerId = id;
  m.team = team;
  snprintf(m.name, sizeof(m.name), "%s", name);
}

// Each name colour its own red value, so that a cell's colour tells which one it took (colours
// are kept in bytes: compared to within a step).
const struct {
  uint32_t hash;
  float red;
} kColours[] = {{UI_DVAR_COLOR_LOCAL, 0.1f},
                {UI_DVAR_COLOR_PARTY_IN_LOBBY, 0.2f},
                {UI_DVAR_COLOR_PARTY_AWAY, 0.3f},
                {UI_DVAR_COLOR_AWAY, 0.4f},
                {UI_DVAR_COLOR_PAST_MEMBERS, 0.5f}};
// The red that NameRed puts in before the call. Getting 0.9 back means that no name colour was
// applied to the row.
constexpr float kItemRed = 0.9f;

class PlayerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function's static is initialised once, so the main thread is set up by the first test and
    // not again by later ones. The comma operator drops the call's result and yields true.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    for (const auto& c : kColours) {
      // Registered colours stay for the whole run, so a colour is registered only where the lookup
      // finds none. Otherwise the second test would register it again.
      if (!Dvar_FindByHash(c.hash)) Dvar_RegisterColor(c.hash, "", c.red, 0, 0, 1, 0);
    }
    Live_SetUserForTest(0, "Local", kLocalId);
    Clear();
    // The spinner and flip-book tests move this shared clock, so each test starts again from 0.
    UI_GetUIContext()->realTime = 0;
  }
  // Undoes SetUp's user and any records the test left, so that tests of other suites in the same
  // program do not meet them.
  void TearDown() override {
    Clear();
    Live_SetUserForTest(0, nullptr, 0);
  }
  static void Clear() {
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
  }
  static float NameRed(float feeder, int row) {
    float color[4] = {kItemRed, 0, 0, 1};
    // Column 2 is the name column. The colour goes in and comes out through the same array, so a
    // row without a colour of its own keeps the red it came with.
    UI_MemberListColor(0, feeder, row, 2, color);
    return color[0];
  }
  // The lobby: the local player (team 1), the mate of the private party (team 2), a stranger
  // (team 1) and an away stranger (team 2).
  static void FillLobby() {
    PartyTestRecord lobby;
    lobby.inParty = lobby.running = true;
    Seat(&lobby, 0, PARTY_STATUS_PRESENT, "Local", kLocalId, 1);
    Seat(&lobby, 1, PARTY_STATUS_PRESENT, "Mate", kMateId, 2);
    Seat(&lobby, 2, PARTY_STATUS_PRESENT, "Stranger", 0x3000, 1);
    lobby.members[2].clanTagType = 2;
    snprintf(lobby.members[2].clanTag, sizeof(lobby.members[2].clanTag), "TAG");
    // Occupies a slot but is not present: the lobby record holds four members, while the lobby
    // feeder lists three.
    Seat(&lobby, 3, PARTY_STATUS_IN_MATCH, "Away", 0x3001, 2);
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
    FillParty();
  }
  static void FillParty() {
    PartyTestRecord party;
    party.inParty = party.running = true;
    // Both party seats have team 0, so the teams that the team feeders find can come only from the
    // lobby record.
    Seat(&party, 0, PARTY_STATUS_PRESENT, "Local", kLocalId, 0);
    Seat(&party, 1, PARTY_STATUS_PRESENT, "Mate", kMateId, 0);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  }
  static std::string Cell(float feeder, int row, int column) {
    return UI_FeederItemText(0, nullptr, feeder, row, column, nullptr);
  }
};

TEST_F(PlayerListTest, WithoutMembersTheLobbyShowsTheLocalPlayer) {
  // The member count stays 0 while the feeder reports 1: the local player's row is added by the
  // feeder and is not a counted member.
  EXPECT_EQ(UI_LobbyMemberCount(), 0);
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_LOBBY_MEMBERS), 1);
  EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 0, 2), "Local");
  EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 0, 5), "0") << "the stat placeholder";
  EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 1, 2), "") << "no second row";
  EXPECT_NEAR(NameRed(UI_FEEDER_LOBBY_MEMBERS, 0), 0.1f, 0.01f) << "the local colour";
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_PARTY_MEMBERS), 1);
  EXPECT_EQ(Cell(UI_FEEDER_PARTY_MEMBERS, 0, 2), "Local");
  EXPECT_NEAR(NameRed(UI_FEEDER_PARTY_MEMBERS, 0), 0.1f, 0.01f);
}

TEST_F(PlayerListTest, LobbyRowsShowTheMembersInTheirColours) {
  FillLobby();
  ASSERT_EQ(UI_LobbyMemberCount(), 3) << "the away member is not present";
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_LOBBY_MEMBERS), 3);
  const struct {
    int row;
    const char* name;
    // The stranger belongs to no party of the local player, so the item's own 0.9 must come back.
    // The expected text also fixes the tag's form: brackets and colour codes around TAG, directly
    // before the name.
    float red;
  } kRows[] = {{0, "Local", 0.1f}, {1, "Mate", 0.2f}, {2, "[^3TAG^7]Stranger", kItemRed}};
  for (const auto& r : kRows) {
    EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, r.row, 2), r.name);
    EXPECT_NEAR(NameRed(UI_FEEDER_LOBBY_MEMBERS, r.row), r.red, 0.01f) << r.name;
  }
  // Row 3 is the first one after the three present members. It gets the colour for past rows
  // although slot 3 of the record is taken by the away player.
  EXPECT_NEAR(NameRed(UI_FEEDER_LOBBY_MEMBERS, 3), 0.5f, 0.01f) << "past the members";
  for (int column : {6, 8, -1}) EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 1, column), "") << column;
  // The party list: the local player, then the mate who is in the lobby.
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_PARTY_MEMBERS), 2);
  EXPECT_EQ(Cell(UI_FEEDER_PARTY_MEMBERS, 1, 2), "Mate");
  EXPECT_NEAR(NameRed(UI_FEEDER_PARTY_MEMBERS, 1), 0.2f, 0.01f);
  // Only the private party's record changes; the lobby record still has the mate present. The
  // colour moving from 0.2 to 0.3 shows that the party list goes by the status in the party
  // record.
  PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE)->members[1].status = PARTY_STATUS_IN_MATCH;
  EXPECT_NEAR(NameRed(UI_FEEDER_PARTY_MEMBERS, 1), 0.3f, 0.01f) << "a party member away from the lobby";
}

TEST_F(PlayerListTest, AnEmptyLobbyFallsBackOnThePrivateParty) {
  // The lobby is joined and running but nobody is seated in it, which is the condition for the
  // fallback.
  PartyTestRecord lobby;
  lobby.inParty = lobby.running = true;
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  FillParty();
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_LOBBY_MEMBERS), 2);
  EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 1, 2), "Mate");
  EXPECT_EQ(Cell(UI_FEEDER_LOBBY_MEMBERS, 1, 5), "0");
  EXPECT_NEAR(NameRed(UI_FEEDER_LOBBY_MEMBERS, 0), 0.1f, 0.01f);
  // The mate is present in the private party, yet takes the away colour 0.3 here, where the filled
  // lobby gave him 0.2.
  EXPECT_NEAR(NameRed(UI_FEEDER_LOBBY_MEMBERS, 1), 0.3f, 0.01f) << "another player of the fallback rows";
  // Any countdown end other than 0 would do for this check; 5 is arbitrary. The fallback rows go
  // and one row remains.
  Party_GetInstance(PARTY_LOBBY_INSTANCE)->countdownEndTime = 5;
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_LOBBY_MEMBERS), 1) << "a started match lists no fallback rows";
}

TEST_F(PlayerListTest, TeamFeedersTakeTheLocalTeamAndTheOther) {
  FillLobby();
  const struct {
    uint32_t localTeam;
    float feeder;
    bool known;
    int team;
  } kCases[] = {{1, UI_FEEDER_MY_TEAM, true, 1},  {1, UI_FEEDER_ENEMY_TEAM, true, 2},
                {2, UI_FEEDER_MY_TEAM, true, 2},  {2, UI_FEEDER_ENEMY_TEAM, true, 1},
                {0, UI_FEEDER_MY_TEAM, false, -1}, {3, UI_FEEDER_ENEMY_TEAM, false, -1},
                {1, UI_FEEDER_LOBBY_MEMBERS, false, -1}};
  for (const auto& c : kCases) {
    PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->members[0].team = c.localTeam;
    // Starts at -1 so that the cases without a known team can check that no team number was
    // delivered.
    int team = -1;
    EXPECT_EQ(UI_GetTeamFeederTeam(0, c.feeder, &team), c.known) << c.localTeam << " " << c.feeder;
    EXPECT_EQ(team, c.team) << c.localTeam << " " << c.feeder;
  }
  // Team 1 holds slots 0 and 2, so the feeder has two rows and its row 1 is slot 2, the stranger.
  // Row numbers count the team's members and are not slot numbers.
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->members[0].team = 1;
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_MY_TEAM), 2);
  EXPECT_EQ(Cell(UI_FEEDER_MY_TEAM, 1, 2), "[^3TAG^7]Stranger");
  EXPECT_EQ(Cell(UI_FEEDER_MY_TEAM, 2, 2), "") << "past the team";
}

TEST_F(PlayerListTest, SearchingRowsSpinAtTheirOwnPace) {
  Party_InitLobbyInstance();
  SessionData* session = Party_GetLobbySession();
  ASSERT_NE(session, nullptr);
  // Four public and no private slots give the feeder four rows. Two are filled by the party, so
  // row 4 is the first one past the end.
  session->publicSlots = 4;
  session->privateSlots = 0;
  FillParty();  // two present: rows 2 and 3 search
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_SEARCHING), 4);
  for (int row : {0, 1, 4}) EXPECT_FALSE(UI_IsSearchingRow(row)) << row;
  // Periods: row 2 (2 * 20483) % 150 + 300 = 316 ms, row 3 (3 * 20483) % 150 + 300 = 399 ms.
  const struct {
    int row, now;
    char spinner;
  } kCases[] = {{2, 0, '/'}, {2, 315, '/'}, {2, 316, '-'}, {2, 632, '\\'}, {2, 948, '|'}, {2, 1264, '/'},
                {3, 398, '/'}, {3, 399, '-'}, {3, 1197, '|'}};
  // The spinner steps once per period through four characters: row 2 at 632 ms is 632 / 316 = 2,
  // the third one, and at 1264 ms it is step 4, which wraps to the first. The times 315 and 398
  // check the last millisecond before a step.
  for (const auto& c : kCases) {
    UI_GetUIContext()->realTime = c.now;
    EXPECT_EQ(Cell(UI_FEEDER_SEARCHING, c.row, 0), std::string("MP_SEARCHING_FOR_PLAYER ") + c.spinner)
        << c.row << " at " << c.now;
  }
  EXPECT_EQ(Cell(UI_FEEDER_SEARCHING, 1, 0), "") << "a member's row";
  // The session is shared and Clear does not touch it, so the slots are taken back here; otherwise
  // later tests would start with four.
  session->publicSlots = 0;
}

TEST_F(PlayerListTest, FlipBookFramesDependOnTheRow) {
  // 30 frames of 30 ms in an 8 x 4 atlas. Row 0 at 0 ms: frame 0. Row 1: (4139 + 7523 / 30) % 30
  // = 9, cell (1, 1). Row 0 at 95 ms: frame 3.
  const struct {
    int row, now;
    float left, top;
  } kCases[] = {{0, 0, 0, 0}, {1, 0, 0.125f, 0.25f}, {0, 95, 0.375f, 0}, {0, 900, 0, 0}};
  // At 900 ms row 0 has run through 900 / 30 = 30 frames and is back at frame 0, although the
  // atlas has 32 cells.
  for (const auto& c : kCases) {
    UI_GetUIContext()->realTime = c.now;
    float coords[4] = {};
    UI_AnimatedIcon(c.row, "party_inactive", coords, nullptr);
    EXPECT_FLOAT_EQ(coords[0], c.left) << c.row << " at " << c.now;
    EXPECT_FLOAT_EQ(coords[1], c.top) << c.row << " at " << c.now;
    // The last two coordinates are the far edges of the cell: one column is 1/8 = 0.125 wide and
    // one row 1/4 = 0.25 high.
    EXPECT_FLOAT_EQ(coords[2], c.left + 0.125f);
    EXPECT_FLOAT_EQ(coords[3], c.top + 0.25f);
  }
}

TEST_F(PlayerListTest, ALobbyStartRunsBeforeWhatIsQueued) {
  // Starts from an empty buffer, since the whole text is compared below. The second call drops the
  // commands so that none is left queued for a later test.
  CmdBuf_Init();
  CmdBuf_AddText(0, "later\n");
  UI_RequestLobbyStart(0);
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "xstartlobby\nupdategamerprofile\nlater\n");
  CmdBuf_Init();
}

TEST_F(PlayerListTest, AServerWithoutClientsGivesAnEmptyGameList) {
  UI_BuildGamePlayerList(0);
  EXPECT_EQ(UI_GetGamePlayerList()->count, 0);
  // The whole slot array must hold the marker, not just the part below count, which is empty here.
  for (uint8_t slot : UI_GetGamePlayerList()->slots) EXPECT_EQ(slot, UI_NO_PLAYER_SLOT);
  // With a count of 0, index 0 is already past the list and -1 is before it. Both must answer
  // false.
  EXPECT_FALSE(UI_IsGamePlayerMuted(0));
  EXPECT_FALSE(UI_IsGamePlayerMuted(-1));
}

}  // namespace
