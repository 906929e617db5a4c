// The Lobby and LobbyMember rows over a lobby of 18 members on two teams (the local user, two
// private-party friends and strangers) and a private party, as the scripts call them.

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bgame/bg_match.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "lui_test_support.h"
#include "online/party/party_lobby.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/user_groups_popup.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_voice.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "playerdata/match_rules.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_lobby_loadout.h"
#include "ui/menus/ui_lobby_members.h"
#include "support/game_session_members.h"
#include "support/party_lobby_records.h"

namespace {

// Checks how member rows turn a list, a position and a team into a member, and what status, party
// state, settings and visibility do to the answer. The tests write lobby and private-party
// records, run script expressions through Global and Run, and compare texts or the native records.
// FillLobby also rebuilds the private party with two members, so a test that needs another party
// size calls FillParty afterwards. The clock, where a test needs one, is a counter it moves by
// hand. Settings, rules and search state are shared with other tests and are put back by the test
// that changes them.
constexpr uint64_t kLocalId = 0x1100000001ull;
constexpr uint64_t kFriendId = 0x2000000003ull;  // lobby slot 3 and private slot 1
// Slot n of the lobby gets this id plus n, so slot 1 reads as 0000003000000001 through the id row.
constexpr uint64_t kStrangerBase = 0x3000000000ull;

// The test clock: milliseconds of a counter the test moves.
uint64_t s_clockMs;
// Installed with a factor of 0.001, one step of the counter being a millisecond. A test moves the
// counter and takes its expected times relative to a reading of Sys_GetTimeMs, not from the
// counter's value.
uint64_t TestClock() { return s_clockMs; }

// Translations with a parameter marker for the texts that take a name or a count.
const char* QuestionTranslation(const char* key) {
  // A key that is not listed gives null and then shows as the key itself, which is why many status
  // checks below expect names such as MENU_WAITING.
  if (!strcmp(key, "MENU_SEARCHRESULTCOUNT")) return "Tried &&1";
  if (!strcmp(key, "XBOXLIVE_KICKPLAYER")) return "Kick &&1?";
  if (!strcmp(key, "MPUI_MAKEHOSTQUESTION")) return "Make &&1 host?";
  if (!strcmp(key, "MENU_INTERMISSION")) return "Intermission &&1";
  if (!strcmp(key, "MENU_WAITING_FOR_MORE_PLAYERS")) return "Waiting for &&1 more";
  if (!strcmp(key, "MP_WAITINGFORPARTYHOST")) return "Waiting for &&1";
  return nullptr;
}

// Turns translation on with those texts for the life of a test.
class QuestionTranslations {
 public:
  // The present setting is read in the initializer, before the body switches translation on; read
  // later it would be true in every case.
  QuestionTranslations() : enabled_(Dvar_GetBoolByHash(LOC_DVAR_ENABLED)) {
    Loc_SetTranslationSourceForTest(QuestionTranslation);
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, nullptr, true);
  }
  // Undoes the constructor in reverse: the setting goes back first, then the translation source is
  // removed.
  ~QuestionTranslations() {
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, nullptr, enabled_);
    Loc_SetTranslationSourceForTest(nullptr);
  }

 private:
  bool enabled_;
};

// Starts from a zeroed record, so rank, clan tag, statistics and loadout are 0 unless a test sets
// them. A name longer than the field is cut.
PartyLobbyMember Member(uint8_t status, const char* name, uint64_t id, uint32_t team) {
  PartyLobbyMember m = {};
  m.status = status;
  snprintf(m.name, sizeof(m.name), "%s", name);
  m.playerId = id;
  m.team = team;
  return m;
}

// Holds one local user and helpers that build both party records from scratch.
class LuiLobbyTest : public LuiTest {
 protected:
  // The local user gets the id that FillLobby and FillParty put in slot 0; without the match no
  // member would count as the local player.
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    Live_SetUserForTest(0, "Local", kLocalId);
    Clear();
  }
  // Resets what a test may have left behind, also when a failed assertion ended it early: records,
  // user, play mode and the test clock.
  void TearDown() override {
    Clear();
    Live_SetUserForTest(0, nullptr, 0);
    Live_SetOnlineGame(false);
    Live_SetSplitscreen(false);
    Live_SetSystemLink(false);
    Sys_SetTimeSourceForTest(nullptr, 0);
    LuiTest::TearDown();
  }
  // Empties the two party records and forgets the selected member and the last popup, which the
  // selection tests would otherwise inherit.
  void Clear() {
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    *UI_GetSelectedMember() = {};
    *UI_GetMemberPopupForTest() = {};
  }

  // The lobby: slot 0 the local user (team 1), slot 3 the friend (team 2), every other slot a
  // stranger "P<slot>"; teams alternate 1, 2. The private party: the local user and the friend.
  void FillLobby(int members = PARTY_MAX_MEMBERS, bool hideStrangers = false) {
    // Built aside and then set as a whole, so changes made to single slots in an earlier pass of a
    // loop are gone.
    PartyTestRecord lobby;
    lobby.inParty = lobby.running = true;
    if (hideStrangers) lobby.flags |= PARTY_FLAG_HIDE_STRANGERS;
    for (int slot = 0; slot < members; slot++) {
      // Slot 0 is on team 1, slot 1 on team 2, slot 2 on team 1. Position p of team 1 is slot 2p,
      // and of team 2 slot 2p + 1.
      const uint32_t team = 1 + slot % 2;
      char name[16];
      snprintf(name, sizeof(name), "P%d", slot);
      lobby.members[slot] = Member(PARTY_STATUS_PRESENT, name, kStrangerBase + slot, team);
      // Slot 4 has rank 14. Slots 0 and 3 are replaced below and end with rank 0.
      lobby.members[slot].rank = 10 + slot;
    }
    lobby.members[0] = Member(PARTY_STATUS_PRESENT, "Local", kLocalId, 1);
    // A lobby of three or fewer members has no friend in it; writing slot 3 regardless would make
    // it larger than asked for.
    if (members > 3) lobby.members[3] = Member(PARTY_STATUS_PRESENT, "Friend", kFriendId, 2);
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
    // Replaces the private party too, so a different party size has to be set after this call.
    FillParty(2);
  }
  // Expects at least one member, since slot 0 is written regardless. Slots from 2 on are mates
  // with the ids 0x4002, 0x4003 and so on, none of whom is in the lobby.
  void FillParty(int members) {
    PartyTestRecord party;
    party.inParty = party.running = true;
    for (int slot = 0; slot < members; slot++) {
      party.members[slot] = Member(PARTY_STATUS_PRESENT, "Mate", 0x4000 + slot, 0);
    }
    party.members[0] = Member(PARTY_STATUS_PRESENT, "Local", kLocalId, 0);
    if (members > 1) party.members[1] = Member(PARTY_STATUS_PRESENT, "Friend", kFriendId, 0);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  }
  // Refers to the live record: an assignment through it changes what the rows read next, with no
  // need to set the record again.
  PartyTestMemberRef LobbySlot(int slot) { return PartyTest_MemberRef(PARTY_LOBBY_INSTANCE, slot); }

  // Adds the expression to the failure message, because the line reported is the same for every
  // pair.
  void ExpectAll(const std::initializer_list<std::pair<const char*, const char*>>& cases) {
    for (const auto& [expression, value] : cases) EXPECT_EQ(Global(expression), value) << expression;
  }
  // The name shown in place of a hidden stranger's, passed through the same translation as the
  // row's answer.
  std::string Matched() { return Loc_TranslateOrCopy("MP_MATCHEDPLAYER"); }
};

TEST_F(LuiLobbyTest, WithoutAPartyOnlyTheLocalPlayerIsListed) {
  ExpectAll({
      {"Lobby.IsActiveMemberSlot(0)", "true"},
      {"Lobby.IsActiveMemberSlot(1)", "false"},
      {"Lobby.GetMemberName(1, 0, 0)", "Local"},
      {"Lobby.GetMemberName(1, 1, 0)", ""},
      {"Lobby.GetMemberName(1, 255, 0)", ""},  // -1, not the local player
      {"Lobby.IsMemberALocalPlayer(1, 255, 0)", "false"},
      {"Lobby.GetCurrentMemberCount(1)", "1"},
      {"Lobby.GetCurrentMemberCount(2)", "1"},
      {"Lobby.GetCurrentMemberCount(3, 2)", "0"},
      {"Lobby.GetCurrentMemberCount(7)", "0"},
      {"Lobby.GetMemberXuid(0)", "0000001100000001"},
      {"select('#', Lobby.GetMemberXuid(1))", "0"},
      {"Lobby.IsMemberALocalPlayer(1, 0, 0)", "true"},
      {"Lobby.IsMemberInPrivateParty(1, 0, 0)", "false"},
      {"Lobby.ShowMemberInfo(1, 0, 0)", "true"},
      {"Lobby.ShowMemberInfo(1, 1, 0)", "false"},
      {"Lobby.GetMemberControllerIndex(1, 0)", "0"},
      {"select('#', Lobby.GetMemberControllerIndex(1, 1))", "0"},
      {"select('#', Lobby.GetMemberKDHistory(1, 0, 0))", "0"},
      {"Lobby.GetControllerForSplitScreenSlot(0)", "nil"},
      {"Lobby.IsInPrivateParty()", "false"},
      {"Lobby.IsSearching()", "true"},
      {"Lobby.GetHostName()", ""},
      {"Lobby.IsAloneInPrivateParty()", "true"},
      {"Lobby.SafeToStartLobbyTransition()", "true"},
      {"Lobby.IsMemberTRZSpectator(0)", "false"},
  });
  // Two results always: the empty text and -1.
  EXPECT_EQ(Global("select('#', Lobby.GetPartyStatus())"), "2");
  // The extra parentheses cut the results to the first; select(2, ...) then reads the second.
  EXPECT_EQ(Global("(Lobby.GetPartyStatus())"), "");
  EXPECT_EQ(Global("select(2, Lobby.GetPartyStatus())"), "-1");
}

// A position is looked up in the lobby as long as that has members, and in the private party
// otherwise. The two sizes differ so that an answer shows which record was used.
TEST_F(LuiLobbyTest, PositionsResolveToTheLobbyWhileItHasMembers) {
  FillLobby(2);
  // Comes after FillLobby, which has just set the party back to two members.
  FillParty(5);
  ExpectAll({
      {"Lobby.IsActiveMemberSlot(1)", "true"},
      {"Lobby.IsActiveMemberSlot(2)", "false"},  // five party members do not make it valid
      {"Lobby.GetMemberName(0, 1, 0)", "P1"},
      {"Lobby.GetMemberName(0, 2, 0)", ""},
      // 255 is -1 to the member rows; 256 is position 0 to them but not to IsActiveMemberSlot.
      {"Lobby.GetMemberName(0, 255, 0)", ""},
      {"Lobby.IsActiveMemberSlot(255)", "false"},
      {"Lobby.GetMemberName(0, 256, 0)", "Local"},
      {"Lobby.IsActiveMemberSlot(256)", "false"},
      {"Lobby.GetMemberXuid(1)", "0000003000000001"},
      {"Lobby.GetCurrentMemberCount(2)", "2"},
  });
  // From here the five party members answer: position 4 is valid and 5 is not.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  ExpectAll({
      {"Lobby.IsActiveMemberSlot(4)", "true"},  // the private party while the lobby is empty
      {"Lobby.IsActiveMemberSlot(5)", "false"},
      {"Lobby.GetMemberName(2, 1, 0)", "Friend"},
      {"Lobby.IsMemberInPrivateParty(0, 4, 0)", "true"},
      {"Lobby.IsMemberInPrivateParty(0, 255, 0)", "false"},  // -1 is below the count, yet no member
      {"Lobby.GetMemberName(0, 255, 0)", ""},
      {"Lobby.GetCurrentMemberCount(1)", "5"},
  });
  // The count is held to the party's maximum, so five members read as four.
  Dvar_SetFromStringByName("party_maxplayers", "4", DVAR_SOURCE_INTERNAL);
  EXPECT_EQ(Global("Lobby.GetCurrentMemberCount(1)"), "4");
}

// Changes one status at a time and watches the count, so each step isolates one listing rule:
// member status, private party membership, private match, and whether the host is ready.
TEST_F(LuiLobbyTest, MembersAreListedByStatusAndHostReadiness) {
  FillLobby(5);
  // Registered here because the test needs the setting to exist before it can be switched.
  Dvar* privateMatch = Dvar_RegisterBool(LOBBY_DVAR_PRIVATE_MATCH, "lobby_test_privateMatch", false, 0);
  const auto count = [&]() { return Global("Lobby.GetCurrentMemberCount(2)"); };
  EXPECT_EQ(count(), "5");
  LobbySlot(2).status = PARTY_STATUS_IN_MATCH;  // a stranger away in a match: not listed
  LobbySlot(4).status = 2;                      // a reserved slot: never listed
  // Five slots less the stranger in slot 2 and the reserved slot 4.
  EXPECT_EQ(count(), "3");
  LobbySlot(3).status = PARTY_STATUS_IN_MATCH;  // the friend of the private party still is
  EXPECT_EQ(count(), "3");
  // Positions close up over slots that are not listed: with slots 0, 1 and 3 listed, position 2 is
  // slot 3.
  EXPECT_EQ(Global("Lobby.GetMemberName(0, 2, 0)"), "Friend");
  Dvar_SetBool(privateMatch, true);  // in a private match the stranger is too
  // Slots 0 to 3 now count; the reserved slot 4 does not, even in a private match.
  EXPECT_EQ(count(), "4");
  Dvar_SetBool(privateMatch, false);
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  lobby->hosting = true;
  lobby->hostReadyTime = 0;  // hosting not ready yet: nobody listed, positions go to the party
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(Global("Lobby.IsActiveMemberSlot(1)"), "true");
  EXPECT_EQ(Global("Lobby.IsActiveMemberSlot(2)"), "false");
  // A ready time other than 0 marks the hosted lobby as ready, and the earlier three members
  // return.
  lobby->hostReadyTime = 5;
  EXPECT_EQ(count(), "3");
  // A lobby not in use is treated as empty although its slots are still filled.
  lobby->inParty = false;
  EXPECT_EQ(count(), "1");
}

// The selection reaches the menus through settings: the position, the time it last changed,
// whether there is a player to show, and whether that is the local one.
TEST_F(LuiLobbyTest, TheSelectionIsPublishedToTheMenus) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 1000;
  FillParty(3);
  const auto Int = [](const char* name) { return Dvar_GetIntByHash(Dvar_HashName(name)); };
  const auto Bool = [](const char* name) { return Dvar_GetBoolByHash(Dvar_HashName(name)); };
  Run("LobbyMember.SelectMember(0, 2, 1, 0)");
  EXPECT_EQ(Int("party_selectedIndex"), 1);
  // Kept as the base for the later comparisons, so the test does not depend on where the clock
  // starts.
  const int firstChange = Int("party_selectedIndexChangedTime");
  EXPECT_TRUE(Bool("party_playervisible"));
  EXPECT_FALSE(Bool("party_selectedIsLocal"));
  s_clockMs += 4000;
  Run("LobbyMember.SelectMember(0, 2, 1, 0)");  // the same position: its time stays
  EXPECT_EQ(Int("party_selectedIndexChangedTime"), firstChange);
  Run("LobbyMember.SelectMember(0, 2, 0, 0)");
  EXPECT_EQ(Int("party_selectedIndex"), 0);
  // The time moves with the position alone. The 4000 ms passed before the repeated selection,
  // which left the time as it was.
  EXPECT_EQ(Int("party_selectedIndexChangedTime"), firstChange + 4000);
  EXPECT_TRUE(Bool("party_selectedIsLocal"));
  Live_SetUserForTest(0, "Local", 0);  // signed out of the platform: no id to show
  // Without a party the local player is the one selected, and the id 0 set above then means there
  // is nobody to show.
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
  Run("LobbyMember.SelectMember(0, 1, 0, 0)");
  EXPECT_FALSE(Bool("party_playervisible"));
  EXPECT_FALSE(Bool("party_selectedIsLocal"));
}

// Eighteen alternating members give nine to a team, so the team positions run from 0 to 8 and
// position 9 is the first beyond the end. There the rows answer false, 0 or nothing.
TEST_F(LuiLobbyTest, TeamPositionsCountWithinATeam) {
  FillLobby();
  // In list 3 the position counts within the team given last; in list 0 the same number is a
  // position in the whole lobby. Friend is position 1 of team 2 and position 3 of the lobby.
  ExpectAll({
      {"Lobby.GetCurrentMemberCount(3, 1)", "9"},
      {"Lobby.GetCurrentMemberCount(3, 2)", "9"},
      {"Lobby.GetMemberName(3, 1, 2)", "Friend"},  // team 2: slots 1, 3, ...
      {"Lobby.GetMemberName(3, 0, 1)", "Local"},
      {"Lobby.GetMemberRank(3, 2, 1)", "14"},      // team 1's third: slot 4
      {"Lobby.IsMemberALocalPlayer(3, 0, 1)", "true"},
      {"Lobby.IsMemberALocalPlayer(3, 0, 2)", "false"},
      {"Lobby.IsMemberInPrivateParty(3, 1, 2)", "true"},
      {"Lobby.GetLocalPlayerTeam(3, 0)", "1"},
      {"select('#', Lobby.GetLocalPlayerTeam(2, 0))", "0"},
      // A team position equal to the team's count.
      {"Lobby.GetMemberControllerIndex(3, 9, 1)", "0"},
      {"Lobby.IsMemberALocalPlayer(3, 9, 1)", "false"},
      {"Lobby.IsMemberInPrivateParty(3, 9, 2)", "false"},
      {"Lobby.ShowMemberInfo(3, 9, 1)", "false"},
      {"Lobby.ShowMemberInfo(3, 8, 1)", "true"},
      {"select('#', Lobby.GetMemberPatch(3, 9, 1))", "0"},
      {"Lobby.GetMemberRank(3, 9, 1)", "0"},
      {"Lobby.GetMemberControllerIndex(0, 0)", "0"},   // the local user's controller
      {"Lobby.GetMemberControllerIndex(0, 1)", "-1"},  // a remote member
  });
}

// Gives a stranger real data and then reads placeholders, so a value that slipped through would be
// seen: 42 kills must read as 0.
TEST_F(LuiLobbyTest, HiddenStrangersShowPlaceholders) {
  FillLobby(PARTY_MAX_MEMBERS, true);
  // Slot 5 is outside the private party, which makes it a stranger to the hide flag; slot 3 is
  // not.
  PartyTestMemberRef stranger = LobbySlot(5);
  stranger.clanTagType = 1;
  snprintf(stranger.clanTag, sizeof(stranger.clanTag), "TAG");
  stranger.stats.kills = 42;
  ExpectAll({
      {"Lobby.GetMemberRank(0, 5, 0)", "0"},
      {"Lobby.HasMemberClanTag(0, 5, 0)", "false"},
      {"Lobby.GetMemberStat(0, 5, 0, 0)", "0"},
      {"Lobby.GetMemberStat(0, 5, 0, 1)", "|"},
      {"Lobby.ShowMemberInfo(0, 5, 0)", "false"},
      {"select('#', Lobby.GetMemberKDHistory(0, 5, 0))", "0"},
      {"Lobby.GetMemberRank(0, 3, 0)", "0"},  // the friend: shown, its rank was never set
      {"Lobby.GetMemberName(0, 3, 0)", "Friend"},
      {"Lobby.GetMemberPatch(0, 5, 0)", "0"},  // the emblem asks no visibility
  });
  // Compared outside the list above because the expected text is a translation made at run time.
  EXPECT_EQ(Global("Lobby.GetMemberName(0, 5, 0)"), Matched());
}

// The tag type selects the form: 1 plain, 2 and 3 with a colour code, 0 no tag. An empty text
// gives no tag even when the type asks for one.
TEST_F(LuiLobbyTest, ClanTagsAndTheStrangerSetting) {
  FillLobby();
  const struct {
    int slot;
    uint8_t type;
    const char* text;
    const char* tag;  // "" none
  } cases[] = {
      {5, 2, "ABCDEFGHIJKLMNOPQRST", "[^3ABCD^7]"},  // the member record keeps 4 characters
      {6, 3, "RED", "[^1RED^7]"},
      {7, 1, "PLAN", "[PLAN]"},
      {8, 0, "NONE", ""},
      {9, 2, "", ""},
  };
  // The slots are filled first and read in a second loop, so each is checked with its neighbours'
  // tags in place.
  for (const auto& c : cases) {
    LobbySlot(c.slot).clanTagType = c.type;
    // The twenty letters of the first case are cut to the record's own field, which leaves ABCD.
    snprintf(LobbySlot(c.slot).clanTag, sizeof(LobbySlot(c.slot).clanTag), "%s", c.text);
  }
  for (const auto& c : cases) {
    const std::string args = "(0, " + std::to_string(c.slot) + ", 0)";
    // The row answers nil without a tag; "or ''" turns that into the empty string used in the
    // table.
    EXPECT_EQ(Global(("Lobby.GetMemberClanTag" + args + " or ''").c_str()), c.tag) << c.slot;
    EXPECT_EQ(Global(("Lobby.HasMemberClanTag" + args).c_str()), c.tag[0] ? "true" : "false") << c.slot;
  }
  LobbySlot(3).clanTagType = 1;
  snprintf(LobbySlot(3).clanTag, sizeof(LobbySlot(3).clanTag), "MATE");
  // This setting hides strangers on its own, without the flag in the lobby record that FillLobby
  // can set.
  Dvar_SetIntByHash(LOBBY_DVAR_HIDE_STRANGERS, nullptr, 1);
  ExpectAll({
      {"Lobby.HasMemberClanTag(0, 6, 0)", "false"},  // a stranger's tag goes
      {"Lobby.GetMemberClanTag(0, 3, 0)", "[MATE]"},  // a private-party member's stays
      {"Lobby.GetMemberName(0, 3, 0)", "Friend"},
      {"Lobby.GetMemberName(0, 0, 0)", "Local"},
  });
  EXPECT_EQ(Global("Lobby.GetMemberName(0, 6, 0)"), Matched());
  // Clear empties records, not settings, so the tests that follow would still find strangers
  // hidden.
  Dvar_SetIntByHash(LOBBY_DVAR_HIDE_STRANGERS, nullptr, 0);
}

TEST_F(LuiLobbyTest, KillDeathHistoryAndStats) {
  FillLobby();
  // Five games, paired by index. The second has neither kills nor deaths and the fourth has a kill
  // without a death, the two cases where a plain division fails.
  const uint8_t kills[] = {3, 0, 5, 1, 2};
  const uint8_t deaths[] = {1, 0, 2, 0, 4};
  memcpy(LobbySlot(2).kills, kills, sizeof(kills));
  memcpy(LobbySlot(2).deaths, deaths, sizeof(deaths));
  // The ratio is kept in thousandths, 4250 being 4.250. 90061 seconds are 86400 + 3600 + 60 + 1,
  // one of each unit in the time text.
  LobbySlot(2).stats = {.kills = 17, .deaths = 4, .ratio1000 = 4250, .secondsPlayed = 90061};
  // Stored in script globals, so the three returned tables can be read by separate expressions.
  // Without deaths the ratio is the number of kills: 1 and 0 give 1, 0 and 0 give 0.
  Run("ratios, k, d = Lobby.GetMemberKDHistory(0, 2, 0)");
  ExpectAll({
      {"table.concat(ratios, ',')", "3,0,2.5,1,0.5"},
      {"table.concat(k, ',')", "3,0,5,1,2"},
      {"table.concat(d, ',')", "1,0,2,0,4"},
      {"Lobby.GetMemberStat(0, 2, 0, 0)", "17"},
      {"Lobby.GetMemberStat(0, 2, 0, 1)", "|"},
      {"Lobby.GetMemberStat(0, 2, 0, 5)", "4.250"},
      {"Lobby.GetMemberStat(0, 2, 0, 9)", "1d 01h 01m 01s"},
      {"Lobby.GetMemberStat(0, 2, 0, 12)", ""},
      {"Lobby.GetMemberStat(0, 30, 0, 0)", ""},
  });
  // The private party's stat 0 is the placeholder whatever the member's count.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  // Nine kills are set so that the placeholder 0 is clearly not the member's own value, while the
  // deaths come through as 6.
  PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE)->members[1].stats = {.kills = 9, .deaths = 6};
  EXPECT_EQ(Global("Lobby.GetMemberStat(2, 1, 0, 0)"), "0");
  EXPECT_EQ(Global("Lobby.GetMemberStat(2, 1, 0, 2)"), "6");  // deaths, read from the member
  EXPECT_EQ(Global("Lobby.GetMemberStat(2, 2, 0, 2)"), "");   // beyond the party
}

// Sends a loadout with a distinct value in each field, then partial and odd ones, and reads back
// both the stored record and the member's packed block.
TEST_F(LuiLobbyTest, LoadoutTablesStoreByFieldWidth) {
  // Also why controller 2 is used in the first call: the loadout still arrives in record 0.
  Live_SetSplitscreen(true);  // local play: record 0 whatever the controller
  std::string full = "{";
  const char* const keys[] = {"primary", "primaryAttachment1", "primaryAttachment2", "primaryAttachment3",
                              "primaryCamo", "primaryReticle", "secondary", "secondaryAttachment1",
                              "secondaryAttachment2", "secondaryCamo", "secondaryReticle", "primaryAttachKit",
                              "secondaryAttachKit", "primaryFurnitureKit", "secondaryFurnitureKit", "lethal",
                              "tactical", "wildcard1", "wildcard2", "wildcard3", "exoAttachment1",
                              "exoAttachment2", "perk1", "perk2", "perk3", "perk4", "perk5", "perk6", "faction"};
  // Field i receives i + 1, from 1 for primary to 29 for faction, so a swapped or skipped field
  // shows in the comparisons. The key list has to be as long as the field count.
  for (int i = 0; i < LOBBY_LOADOUT_FIELDS; i++) full += std::string(keys[i]) + "=" + std::to_string(i + 1) + ",";
  full += "}";
  EXPECT_EQ(Global(("Lobby.BroadcastLoadout(" + full + ", 2)").c_str()), "true");
  bool set = false;
  LobbyLoadout before = {}, after = {};
  // Read before the next broadcast, to have a full record to compare against.
  ASSERT_TRUE(SV_GetLobbyLoadout(0, &set, &before));
  EXPECT_TRUE(set);
  EXPECT_EQ(before.primary, 1);
  EXPECT_EQ(before.faction, 29);
  // The member's block carries the same values as two weapons, nine attachment bytes, four kits,
  // thirteen item bytes and the faction, each group in key order.
  PartyMemberExtra block = {};
  // Field values double as key positions: the weapons are keys 1 and 7, so the attachment group
  // jumps from 6 to 8.
  ASSERT_TRUE(Lobby_GetLoadoutBlock(0, &block));
  EXPECT_EQ(std::vector<int>(block.a, block.a + 2), (std::vector<int>{1, 7}));
  EXPECT_EQ(std::vector<int>(block.b, block.b + 9), (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10, 11}));
  EXPECT_EQ(std::vector<int>(block.c, block.c + 4), (std::vector<int>{12, 13, 14, 15}));
  EXPECT_EQ(std::vector<int>(block.d, block.d + 13),
            (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}));
  EXPECT_EQ(block.e, 29);
  // The number one past the last controller is refused.
  EXPECT_FALSE(Lobby_GetLoadoutBlock(LOBBY_MAX_CONTROLLERS, &block));
  // A key that is absent leaves its field as it was, so a table with one key changes one field.
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({perk2 = 200}, 0)"), "true");
  SV_GetLobbyLoadout(0, &set, &after);
  // Compares byte by byte: going from 24 to 200 changes a single byte, and a change in another
  // field would raise the count.
  int changed = 0;
  for (size_t i = 0; i < sizeof(LobbyLoadout); i++) {
    changed += reinterpret_cast<uint8_t*>(&before)[i] != reinterpret_cast<uint8_t*>(&after)[i];
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(after.perk[1], 200);
  // Numbers are cut to the width of the field: 300 - 256 = 44 in a byte, -1 becomes 0xffff in 16
  // bits, and 2.9 loses its fraction. A value that is no number stores 0 and does not keep the old
  // one.
  Run("Lobby.BroadcastLoadout({primaryCamo = 300, primary = -1, secondary = 'x', lethal = 2.9}, 0)");
  SV_GetLobbyLoadout(0, &set, &after);
  EXPECT_EQ(after.primaryCamo, 44);
  EXPECT_EQ(after.primary, 0xffff);
  EXPECT_EQ(after.secondary, 0);  // not a number
  EXPECT_EQ(after.lethal, 2);
  // Clearing drops the set mark as well as the values, and the packed block is then no longer
  // handed out.
  Run("Lobby.ClearLocalPlayLoadouts()");
  SV_GetLobbyLoadout(0, &set, &after);
  EXPECT_FALSE(set);
  EXPECT_FALSE(Lobby_GetLoadoutBlock(0, &block));
  EXPECT_EQ(after.faction, 0);
  // A raising metatable is the script's error, reported.
  EXPECT_NE(Run("Lobby.BroadcastLoadout(setmetatable({}, {__index = function() error('no fields') end}), 0)")
                .find("no fields"),
            std::string::npos);
  // The controller must be a number and must be given; both calls are refused before a loadout is
  // stored.
  EXPECT_EQ(Run("Lobby.BroadcastLoadout({}, 'zero')"), "(empty)");
  EXPECT_EQ(Run("Lobby.BroadcastLoadout({})"), "(empty)");
  // Offline without split screen there is no record to write, so the same kind of call now answers
  // false.
  Live_SetSplitscreen(false);
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({}, 0)"), "false");  // offline, not split screen
}

// Online, a loadout is accepted for a controller whose user is in a party, unlike local play,
// where record 0 takes it whatever the controller.
TEST_F(LuiLobbyTest, OnlineLoadoutsGoToJoinedControllers) {
  Live_SetOnlineGame(true);
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({perk1 = 4}, 0)"), "false");  // no party
  FillLobby();
  // Controller 0 passes because its user sits in slot 0 of the lobby and of the private party.
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({perk1 = 4}, 0)"), "true");  // in both records
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({perk1 = 4}, 1)"), "false");  // no user there
  EXPECT_EQ(Global("Lobby.BroadcastLoadout({perk1 = 4}, 9)"), "false");  // no such controller
  bool set = false;
  LobbyLoadout loadout = {};
  SV_GetLobbyLoadout(0, &set, &loadout);
  EXPECT_TRUE(set);
  // The script's perk1 is index 0 of the array.
  EXPECT_EQ(loadout.perk[0], 4);
}

TEST_F(LuiLobbyTest, CostumeIdsAndGuids) {
  // A costume id holds the variant above 16 bits of item number: 3 * 65536 + 5 is variant 3 of
  // item 5. In the GUID the variant starts at bit 13 and the category at bit 20: 0x200000 + 0x6000
  // + 5 = 0x206005. Setting variant 7 gives 0xe000 in its place. Oversized parts are cut, 0x12345
  // to 0x2345 and 0x1ff to 0xff, which makes 16720709.
  ExpectAll({
      {"Lobby.CreateCostumeGuid('0x2', 3 * 65536 + 5)", "0x206005"},
      {"Lobby.GetCostumeGuidVariant(Lobby.CreateCostumeGuid('0x2', 3 * 65536 + 5))", "3"},
      {"select('#', Lobby.CreateCostumeGuid('0x0', 0))", "0"},
      {"Lobby.GetCostumeGuid('0x40206005', 7)", "0x20e005"},  // bit 30 cleared
      {"Lobby.GetCostumeId(5, 3)", "196613"},
      {"Lobby.GetCostumeId(0x12345, 0x1ff)", "16720709"},
      {"Lobby.GenerateRandomCostume().gloves", "0"},
  });
  // The variant has seven bits between bit 13 and bit 20, so 127 is the largest that fits; 128 and
  // -1 are refused rather than cut.
  EXPECT_EQ(Run("Lobby.GetCostumeGuid('0x206005', 128)"), "(empty)");
  EXPECT_EQ(Run("Lobby.GetCostumeGuid('0x206005', -1)"), "(empty)");
}

// A member's loadout is withheld until it is marked as arrived, and reading it takes the party
// lock. The second half proves the lock by holding it in another thread.
TEST_F(LuiLobbyTest, MemberLoadoutsWaitForTheirArrival) {
  FillLobby();
  LobbySlot(2).primaryWeapon = 12;
  // Stored as 0xfffd and read back with its sign, so the script sees -3 again.
  LobbySlot(2).secondaryWeapon = static_cast<uint16_t>(-3);  // the block keeps it in 16 bits
  // Index 3 of the costume array is what the script sees as gloves.
  LobbySlot(2).costume[3] = 77;
  EXPECT_EQ(Global("select('#', Lobby.GetMemberLoadout(0, 2, 0))"), "0");  // not arrived
  // The values were in the slot before this; the mark alone makes the row return them.
  LobbySlot(2).loadoutPresent = 1;
  ExpectAll({
      {"Lobby.GetMemberLoadout(0, 2, 0).primary", "12"},
      {"Lobby.GetMemberLoadout(0, 2, 0).secondary", "-3"},
      {"Lobby.GetMemberLoadout(0, 2, 0).gloves", "77"},
      {"select('#', Lobby.GetMemberLoadout(1, 40, 0))", "0"},
  });
  EXPECT_EQ(Run("Lobby.GetMemberLoadout(0, 2, 0, 'one')"), "(empty)");

  // The read waits for the party member lock.
  std::atomic<bool> held = false, release = false, done = false;
  // The section is entered and left by the same thread, as a critical section requires, while the
  // flags tell the test when to go on.
  std::thread holder([&] {
    Sys_EnterCriticalSection(CRITSECT_PARTY);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Sys_LeaveCriticalSection(CRITSECT_PARTY);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Started once the holder reports the lock as held; started earlier, it could read before the
  // lock was taken. The main thread keeps out of the script state until this one has ended.
  std::thread reader([&] {
    Global("Lobby.GetMemberLoadout(0, 2, 0).primary");
    done = true;
  });
  // Long enough for an unhindered read to finish, so "done" still being false means the reader is
  // waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done);
  release = true;
  // Both threads use locals of this test by reference, so they have to be joined before it
  // returns; done is read after that.
  holder.join();
  reader.join();
  EXPECT_TRUE(done);
}

// Lobby entries are counted over a sliding window of time. The clock is moved by hand, so the
// moments of entering and asking are exact.
TEST_F(LuiLobbyTest, LobbyEntryRate) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 50000;
  // This first reading makes the test clock's start time 0, as the last line confirms; the
  // entries' times therefore begin at 0 too.
  const int32_t t0 = static_cast<int32_t>(Sys_GetTimeMs());
  // The empty ring counts nothing, though its zeros lie inside the first window of the clock.
  EXPECT_EQ(Global("Lobby.EnteringLobby()"), "0");
  // Entries at 0, 5 and 9 seconds; the clock is left at 9 for the next question.
  for (int seconds : {0, 5, 9}) {
    s_clockMs = 50000 + seconds * 1000;
    Run("Lobby.EnteredLobby()");
  }
  // At 9 seconds the three entries lie in the window and the answer is 1. At 11 seconds two remain
  // and it falls to 0.
  EXPECT_EQ(Global("Lobby.EnteringLobby()"), "1");
  s_clockMs = 50000 + 11000;  // the first has left the window
  EXPECT_EQ(Global("Lobby.EnteringLobby()"), "0");
  EXPECT_EQ(t0, 0);
}

// Derives the widget number from the party sizes, the lobby's phase and flags, and the time to the
// match start. The queries after the loop read the same flags one at a time.
TEST_F(LuiLobbyTest, SearchWidgetAndStatus) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 1000;
  // Match start times are written relative to this reading, with the clock standing still for the
  // whole test.
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  FillLobby(4);
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  // With the lobby at four members, a private party of four reads as still searching (2) and one
  // of two does not. A countdown changes from 6 to 7 between 12 and 5 seconds left.
  const struct {
    bool searching;  // the lobby of a member no bigger than the private party
    uint32_t flags;
    int32_t startsIn;  // ms until the match start
    const char* widget;
  } cases[] = {
      {true, 0, 0, "2"},
      {false, PARTY_STATE_COUNTDOWN, 12000, "6"},
      {false, PARTY_STATE_COUNTDOWN, 5000, "7"},
      {false, 0, 0, "4"},
      {false, PARTY_FLAG_ENOUGH_PER_TEAM, 0, "3"},
      {false, PARTY_FLAG_ENOUGH_PER_TEAM | PARTY_FLAG_BETTER_HOST, 0, "5"},
  };
  for (const auto& c : cases) {
    FillParty(c.searching ? 4 : 2);
    lobby->flags = c.flags;
    // 0 stands for no start time, so it must not be turned into "now".
    lobby->matchStartTime = c.startsIn ? now + c.startsIn : 0;
    EXPECT_EQ(Global("Lobby.GetSearchWidgetStatus()"), c.widget) << c.flags << " " << c.startsIn;
  }
  EXPECT_EQ(Global("Lobby.IsGameReadyToStart()"), "false");
  // The countdown flag alone makes the game ready; no start time is needed for that.
  lobby->flags = PARTY_STATE_COUNTDOWN;
  EXPECT_EQ(Global("Lobby.IsGameReadyToStart()"), "true");
  EXPECT_EQ(Global("Lobby.IsSearching()"), "true");  // the match start time is 0 again
  lobby->flags = PARTY_STATE_WAITING | PARTY_FLAG_ENOUGH_PER_TEAM;
  EXPECT_EQ(Global("(Lobby.GetPartyStatus())"), "MENU_WAITING");
  EXPECT_EQ(Global("select(2, Lobby.GetPartyStatus())"), "-1");
  lobby->flags = PARTY_STATE_INTERMISSION;
  // An intermission blocks the transition, and clearing the flags allows it again.
  EXPECT_EQ(Global("Lobby.SafeToStartLobbyTransition()"), "false");
  lobby->flags = 0;
  EXPECT_EQ(Global("Lobby.SafeToStartLobbyTransition()"), "true");
}

// The lobby is hosted by a stranger and the private party by this machine, which keeps the two
// kinds of host query apart.
TEST_F(LuiLobbyTest, HostAndPartyQueries) {
  FillLobby(4);
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  // Host slots index the record directly: slot 2 of the lobby is P2.
  lobby->hostSlot = 2;
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  party->hosting = true;
  party->hostSlot = 1;  // the friend, who is in the lobby
  // The host icon follows the player and not the slot number: the friend is private slot 1, lobby
  // slot 3, and position 1 of team 2.
  ExpectAll({
      {"Lobby.GetHostName()", "P2"},
      {"Lobby.IsInPrivateParty()", "true"},
      {"Lobby.IsGameHost()", "false"},
      {"Lobby.IsPrivatePartyHost()", "true"},
      {"Lobby.IsAloneInPrivateParty()", "false"},
      {"Lobby.IsPrivatePartyHostInLobby()", "true"},
      {"Lobby.ShowMemberPrivatePartyHostIcon(0, 3, 0)", "true"},
      {"Lobby.ShowMemberPrivatePartyHostIcon(0, 2, 0)", "false"},
      {"Lobby.ShowMemberPrivatePartyHostIcon(3, 1, 2)", "true"},
      {"Lobby.UsingSystemLinkParty()", "true"},
      {"Lobby.IsPrivatePartyOpen(-1)", "false"},
      {"Lobby.IsPrivatePartyOpen('zero')", "false"},
      {"Lobby.IsPrivatePartyOpen(0, 1)", "false"},
      {"Lobby.GetMemberReadyUpFlag(0, 1, 0)", "false"},
      {"select('#', Lobby.GetMemberReadyUpFlag(0, 9, 0))", "0"},
      {"Lobby.GetPartyReadyUpStatus()", "true"},
  });
  party->hostSlot = 3;  // a mate not in the lobby
  EXPECT_EQ(Global("Lobby.IsPrivatePartyHostInLobby()"), "false");
  EXPECT_EQ(Global("Lobby.IsPartyHostWaitingOnMembers()"), "false");
  // The joining member is a stranger, who in a public lobby would not be listed and so not waited
  // for.
  lobby->members[2].status = PARTY_STATUS_JOINING;
  Dvar* privateMatch = Dvar_RegisterBool(LOBBY_DVAR_PRIVATE_MATCH, "lobby_test_privateMatch", false, 0);
  Dvar_SetBool(privateMatch, true);  // a joining member counts in a private match
  EXPECT_EQ(Global("Lobby.IsPartyHostWaitingOnMembers()"), "true");
  // Back to public, since the setting outlives this test.
  Dvar_SetBool(privateMatch, false);
}

// Switching the timer takes effect for the host of a private match. The first call checks that a
// public lobby leaves both the rule and the phase alone.
TEST_F(LuiLobbyTest, IntermissionTimerOnlyInAHostedPrivateMatch) {
  Dvar_RegisterBool(LOBBY_DVAR_PRIVATE_MATCH, "lobby_test_privateMatch", false, 0);
  FillLobby(4);
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  lobby->hosting = true;
  lobby->flags = PARTY_STATE_INTERMISSION;
  MatchRules_GetActiveData()->intermissionTimer = 0;
  Run("Lobby.UseIntermissionTimer(true)");  // a public lobby
  EXPECT_EQ(Global("Lobby.IsUsingIntermissionTimer()"), "false");
  EXPECT_EQ(lobby->flags, PARTY_STATE_INTERMISSION);
  // The same call succeeds now; nothing but this setting has changed.
  Dvar_SetBoolByHash(LOBBY_DVAR_PRIVATE_MATCH, nullptr, true);
  Run("Lobby.UseIntermissionTimer(true)");
  EXPECT_EQ(Global("Lobby.IsUsingIntermissionTimer()"), "true");
  // Switching the timer on during an intermission also moves the lobby back to the waiting phase.
  EXPECT_EQ(lobby->flags, PARTY_STATE_WAITING);
  // A true boolean is demanded; a number that merely counts as true is refused.
  EXPECT_EQ(Run("Lobby.UseIntermissionTimer(1)"), "(empty)");
  // The comparison yields the boolean false; a plain nil would not be one.
  Run("Lobby.UseIntermissionTimer(nil ~= nil)");
  EXPECT_EQ(Global("Lobby.IsUsingIntermissionTimer()"), "false");
  MatchRules_GetActiveData()->intermissionTimer = 0;
}

// For the local player the controller's own flag decides, for a remote member the field in the
// lobby record. With the rules off neither counts.
TEST_F(LuiLobbyTest, CompetitiveSpectators) {
  FillLobby(4);
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  // Set on purpose although it must not be believed: the checks for position 0 stay false until
  // the local flag is set.
  lobby->members[0].trzSpectator = 1;  // the local host's own record says yes
  lobby->members[2].trzSpectator = 1;
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(0)"), "false");  // TRZ rules off
  Run("Lobby.SetUsingTRZRules(true)");
  EXPECT_EQ(Global("Lobby.IsUsingTRZRules()"), "true");
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(0)"), "false");  // the local flag is not set
  // With one boolean only a selected local member's controller is used.
  Run("LobbyMember.SelectMember(0, 0, 2, 0)");
  Run("LobbyMember.SelectedMember_SetLocalMemberTRZSpectator(true)");
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(0, 0)"), "false");
  // With the local member selected, the same call sets the flag of controller 0.
  Run("LobbyMember.SelectMember(0, 0, 0, 0)");
  Run("LobbyMember.SelectedMember_SetLocalMemberTRZSpectator(true)");
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(0, 0)"), "true");
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(2)"), "true");  // a remote member's own field
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(1)"), "false");
  EXPECT_EQ(Global("Lobby.IsMemberTRZSpectator(4)"), "false");  // beyond the lobby
  EXPECT_EQ(Run("Lobby.IsMemberTRZSpectator('a')"), "(empty)");
  EXPECT_EQ(Run("Lobby.IsMemberTRZSpectator(0, 'a')"), "(empty)");
  EXPECT_EQ(Run("Lobby.SetUsingTRZRules(1)"), "(empty)");
}

// Follows one selection through kick, host change, report and clan calls. Each step depends on the
// member selected before it, so the order matters.
TEST_F(LuiLobbyTest, SelectingAndActingOnMembers) {
  // Beyond the party with no lobby: the local player.
  Run("LobbyMember.SelectMember(0, 1, 0, 0)");
  // With no party at all the local player is selected, so the menus have somebody to show.
  EXPECT_EQ(UI_GetSelectedMember()->first, kLocalId);
  EXPECT_TRUE(Dvar_GetBoolByHash(Dvar_HashName("party_playervisible")));
  EXPECT_TRUE(Dvar_GetBoolByHash(Dvar_HashName("party_selectedIsLocal")));
  Run("LobbyMember.SelectMember(0, 1, 3, 0)");  // an invalid position changes nothing
  EXPECT_EQ(UI_GetSelectedMember()->first, kLocalId);

  FillParty(3);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  // Kicking and handing over the host need this machine to host the private party.
  party->hosting = true;
  Run("LobbyMember.SelectMember(0, 2, 0, 0)");  // the local user: no kick
  Run("LobbyMember.SelectedMember_TryKick()");
  Run("LobbyMember.SelectedMember_Kick()");
  // Neither asking nor kicking works on oneself: no popup opened, and slot 0 is still present.
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "");
  EXPECT_EQ(party->members[0].status, PARTY_STATUS_PRESENT);
  Run("LobbyMember.SelectMember(0, 2, 2, 0)");
  EXPECT_EQ(UI_GetSelectedMember()->first, 0x4002u);
  // Both ids of the selection hold the member's, mate 0x4000 + 2.
  EXPECT_EQ(UI_GetSelectedMember()->second, 0x4002u);
  EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("party_selectedIndex")), 2);
  EXPECT_FALSE(Dvar_GetBoolByHash(Dvar_HashName("party_selectedIsLocal")));
  Run("LobbyMember.SelectedMember_TryKick()");
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "kickwarning");
  Run("LobbyMember.SelectedMember_TryMigrateHost()");
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "hostchangewarning");
  // The request goes to the coordinator, the first member after the host (slot 1), at its
  // session address; the nominee is the selected member.
  SessionData* session = Session_GetPartySession();
  // The coordinator's session slot needs an address before the request can be sent to it.
  session->members[1].registered = 1;
  session->members[1].address = {NA_IP, {127, 0, 0, 1}, 0x3930, 0, 0};
  party->migrating = true;  // no second migration while one runs
  Run("LobbyMember.SelectedMember_MigrateHost()");
  // The nominee stays at -1, its value for nobody, because a running migration blocks the request.
  EXPECT_EQ(party->nominee, -1);
  party->migrating = false;
  Run("LobbyMember.SelectedMember_MigrateHost()");
  EXPECT_EQ(party->nominee, 2);
  // Takes the request back and empties the session, so the kick below meets a party without a
  // nominee and a member the session does not know.
  party->nominee = -1;
  Session_Clear(session);
  Run("LobbyMember.SelectedMember_Report(0, 3)");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 3);
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, 0x4002u);
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "error_popmenu_party");
  // A member that never came through the session goes from the party at once.
  Run("LobbyMember.SelectedMember_Kick()");
  EXPECT_EQ(party->members[2].status, PARTYSTATUS_EMPTY);
  // Looked up by id as well: the slot is empty and the player cannot be found in the party any
  // more.
  EXPECT_EQ(Party_FindMemberByXuid(Party_GetInstance(PARTY_PRIVATE_INSTANCE), 0x4002u), -1);

  // A lobby member by team position.
  FillLobby();
  // List 3, position 1, team 2 is slot 3, the friend.
  Run("LobbyMember.SelectMember(0, 3, 1, 2)");
  EXPECT_EQ(UI_GetSelectedMember()->first, kFriendId);
  Run("LobbyMember.SelectedMember_InviteToClan(0)");
  EXPECT_EQ(Global("LobbyMember.SelectedMember_CanInviteToClan(0)"), "false");
  EXPECT_EQ(Global("LobbyMember.SelectedMember_IsFriend()"), "false");
  // Selecting takes four arguments; without the team the call is refused, even though other lists
  // ignore it.
  EXPECT_EQ(Run("LobbyMember.SelectMember(0, 3, 1)"), "(empty)");
  EXPECT_EQ(Run("LobbyMember.SelectedMember_Report(0)"), "(empty)");
  EXPECT_EQ(Run("LobbyMember.SelectedMember_InviteToClan()"), "(empty)");
  EXPECT_EQ(Run("LobbyMember.SelectedMember_SetLocalMemberTRZSpectator(1)"), "(empty)");
}

TEST_F(LuiLobbyTest, TeamPositionsReachMembersBackFromAMatch) {
  // A member in status 4 is no longer counted on its team, yet its team position still
  // addresses it; only whole-list positions skip it.
  FillLobby(6);
  // Team 2 loses one from its count, three to two, yet position 0 still leads to slot 1. In the
  // whole list slot 1 is skipped and position 1 is slot 2.
  LobbySlot(1).status = PARTY_STATUS_IN_MATCH;  // team 2: slots 1, 3, 5
  ExpectAll({
      {"Lobby.GetCurrentMemberCount(3, 2)", "2"},
      {"Lobby.GetMemberName(3, 0, 2)", "P1"},
      {"Lobby.GetMemberName(3, 1, 2)", "Friend"},
      {"Lobby.GetMemberName(0, 1, 0)", "P2"},
      {"Lobby.GetCurrentMemberCount(3, -1)", "0"},
      {"Lobby.GetMemberName(3, 0, -1)", Matched().c_str()},
  });
  LobbySlot(1).status = 2;  // a reserved slot belongs to no team position
  // A reserved slot is passed over by team positions too, so position 0 moves on to slot 3.
  EXPECT_EQ(Global("Lobby.GetMemberName(3, 0, 2)"), "Friend");
}

// Goes through the statistic numbers one by one with a record in which just the field concerned is
// set, then repeats the named statistic with a table loaded.
TEST_F(LuiLobbyTest, CardStatisticTextsAndPlaceholders) {
  FillLobby(4);
  const struct {
    PartyMemberStats stats;
    int stat;
    const char* text;
  } cases[] = {
      {{.kills = 65535}, 0, "65535"},
      {{.deaths = 12}, 2, "12"},
      {{.statId = 200}, 3, ""},  // stat ids from 200 name nothing
      {{.statId = 7}, 3, ""},    // the stats table is not loaded
      {{}, 4, ""},
      {{.ratio1000 = -1500}, 5, "-1.500"},
      {{.wins = 8}, 6, "8"},
      {{.losses = 9}, 7, "9"},
      {{.accuracy1000 = 333}, 8, "0.333"},
      {{.secondsPlayed = 59}, 9, "0d 00h 00m 59s"},
      {{.secondsPlayed = 90061}, 9, "1d 01h 01m 01s"},
      {{}, 10, ""},
      {{}, -1, ""},
  };
  // The whole statistics record is replaced, so nothing of the previous case remains. Thousandths
  // keep three digits and their sign: -1500 gives -1.500.
  for (const auto& c : cases) {
    LobbySlot(2).stats = c.stats;
    EXPECT_EQ(Global(("Lobby.GetMemberStat(0, 2, 0, " + std::to_string(c.stat) + ")").c_str()), c.text) << c.stat;
  }
  // Statistic 3 names the stat id by column 3 of the stats table, cut to 31 characters.
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // Row 8 has a name of 36 characters, of which 31 are kept. Row 200 has a name too, which shows
  // that the limit on ids decides and not a missing row.
  TestRegisterStringTable("mp/statstable.csv",
                          "7,a,b,Headshots\n8,a,b,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n200,a,b,Never\n");
  // The first entry spells out the pair type and the others follow it. Id 9 has no row and
  // therefore no text.
  for (const auto& [id, name] : {std::pair<uint8_t, const char*>{7, "Headshots"},
                                 {8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
                                 {9, ""},
                                 {200, ""}}) {
    LobbySlot(2).stats = {.statId = id};
    EXPECT_EQ(Global("Lobby.GetMemberStat(0, 2, 0, 3)"), name) << int(id);
  }
  // By team position (no visibility test) the same texts; beyond the team nothing.
  LobbySlot(2).stats = {.kills = 5};
  // Position 1 of team 1 is slot 2, the slot changed above. A lobby of four has two members in
  // that team, so position 2 is beyond it.
  EXPECT_EQ(Global("Lobby.GetMemberStat(3, 1, 1, 0)"), "5");  // team 1: slots 0, 2
  EXPECT_EQ(Global("Lobby.GetMemberStat(3, 2, 1, 0)"), "");
}

TEST_F(LuiLobbyTest, TheLocalAlienRankIsTheTablesRankOfNoExperience) {
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // The alien table's first rank row starts at no experience and is numbered 3.
  TestRegisterStringTable("mp/alien/rankTable.csv",
                          "maxrank,4\n3,r,0,100,a,b,c,100\n4,r,100,100,a,b,c,200\n");
  // The answer is the number written in the rank column, 3, and not the index of the row.
  ExpectAll({
      {"Lobby.GetMemberAlienRank(1, 0, 0)", "3"},
      {"Lobby.GetMemberAlienPrestigeLevel(1, 0, 0)", "0"},
  });
}

// Runs the script row over combinations of match type, lobby activity, host, rules and permission
// to start. Public lobbies fall through to the party's own status line.
TEST_F(LuiLobbyTest, PrivateMatchStatusLine) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 100000;
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  QuestionTranslations translations;
  Dvar* privateMatch = Dvar_RegisterBool(LOBBY_DVAR_PRIVATE_MATCH, "lobby_test_privateMatch", false, 0);
  // The second case is an inactive private lobby, which has no line at all. The intermission text
  // needs the rules in use and time left; otherwise the line says the game is ready.
  const struct {
    bool privateMatch, active, hosting, rulesSet, startAllowed;
    uint32_t state;
    int seconds;  // of the intermission left; below 0 it has ended
    const char* status;
  } cases[] = {
      {false, true, true, true, true, PARTY_STATE_INTERMISSION, 7, "Intermission 7"},  // public: the party's own
      {true, false, true, true, true, PARTY_STATE_INTERMISSION, 7, ""},
      {true, true, true, true, false, PARTY_STATE_INTERMISSION, 7, "Intermission 7"},
      {true, true, false, true, false, PARTY_STATE_INTERMISSION, 7, "Intermission 7"},
      {true, true, true, false, false, PARTY_STATE_INTERMISSION, 7, "MENU_READY_TO_START_GAME"},
      {true, true, true, true, false, PARTY_STATE_INTERMISSION, -1, "MENU_READY_TO_START_GAME"},
      {true, true, true, true, false, PARTY_STATE_COUNTDOWN, 7, "MENU_READY_TO_START_GAME"},
      {true, true, true, true, true, PARTY_STATE_WAITING, -1, "MENU_MATCH_WILL_BEGIN"},
      {true, true, true, false, true, PARTY_STATE_WAITING, -1, "MENU_READY_TO_START_GAME"},
      {true, true, false, true, true, PARTY_STATE_WAITING, -1, "MENU_WAITING_FOR_HOST_TO_START"},
  };
  for (const auto& c : cases) {
    // Rebuilds the lobby, so that state set by the previous case is gone before this case's fields
    // are written.
    FillLobby(3);
    auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
    lobby->running = c.active;
    lobby->hosting = c.hosting;
    lobby->matchStartAllowed = c.startAllowed;
    lobby->flags = c.state;
    // Half a second is added so the time left lies between two whole seconds: 7500 ms read as 7.
    // For -1 the end lies two seconds back, clearly over.
    lobby->intermissionEndTime = now + c.seconds * 1000 + (c.seconds < 0 ? -1000 : 500);
    Dvar_SetBool(privateMatch, c.privateMatch);
    MatchRulesData* rules = MatchRules_GetActiveData();
    // Saved and restored inside the loop, because the active rules are shared and not rebuilt by
    // FillLobby.
    const uint8_t saved = rules->usingMatchRules;
    rules->usingMatchRules = c.rulesSet;
    EXPECT_EQ(Global("(Lobby.GetPartyStatus())"), c.status)
        << c.privateMatch << c.active << c.hosting << c.rulesSet << c.startAllowed << " " << c.state;
    // In a private match the number is already part of the text, so the second result is -1. A
    // public lobby reports the party's own value, which is not compared here.
    if (c.privateMatch) {
      EXPECT_EQ(Global("select(2, Lobby.GetPartyStatus())"), "-1");
    }
    rules->usingMatchRules = saved;
  }
  Dvar_SetBool(privateMatch, false);
}

// Calls the status function directly to see the text, the seconds and the append form for each
// reason a lobby can wait. The later parts do the same for a private party, whose line depends on
// its host and its members.
TEST_F(LuiLobbyTest, PartyStatusLines) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 100000;
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  QuestionTranslations translations;
  MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
  // The search state is a shared record; it is copied whole and put back once the lobby cases are
  // done.
  const MatchmakingSearchGlobals saved = *mm;
  Dvar_SetFromStringByName("party_minplayers", "2", DVAR_SOURCE_INTERNAL);
  // A mark for "not set" that no offset in the table uses, since 0 and negative offsets are
  // meaningful.
  constexpr int32_t kNone = 0x7fffffff;
  // Several conditions can hold at once, so the cases fix the order of precedence. Probes matter
  // while the lobby is no bigger than the party, a recent migration hides the waiting text, and
  // one missing player has a text of its own. A countdown of 8999 ms still shows its 8 seconds;
  // 12000 does not. Seconds of -1 mean there is no number to show.
  const struct {
    const char* what;
    int members;  // the private party has 2
    bool hosting, running;
    uint32_t flags;
    int32_t startIn, endIn, migratedAgo;  // ms; kNone not set
    bool qos;
    int minPlayers;
    bool append;
    const char* text;
    int seconds;
  } cases[] = {
      {"stopped", 4, true, false, PARTY_STATE_WAITING, kNone, kNone, kNone, false, 2, false, "", -1},
      {"bandwidth probes", 2, true, true, PARTY_STATE_WAITING, kNone, kNone, kNone, true, 2, false, "MENU_TESTINGBANDWIDTH", -1},
      {"probes of a bigger lobby", 4, true, true, PARTY_STATE_WAITING | PARTY_FLAG_ENOUGH_PER_TEAM, kNone, kNone, kNone, true, 2, false, "MENU_WAITING", -1},
      {"migration begun", 4, false, true, PARTY_STATE_WAITING, kNone, kNone, 500, false, 2, false, "MP_MIGRATINGHOSTS", 0},
      {"migration begun, appended", 4, false, true, PARTY_STATE_WAITING, kNone, kNone, 1000, false, 2, true, "MP_MIGRATINGHOSTS_APPEND", 1},
      {"migration a while ago", 4, false, true, PARTY_STATE_COUNTDOWN, -1000, kNone, 1001, false, 2, false, "MENU_GAME_BEGINNING", -1},
      {"settings", 4, false, true, PARTY_STATE_WAITING | PARTY_FLAG_CHANGING_SETTINGS, kNone, kNone, kNone, false, 2, false, "MP_HOST_CHANGING_SETTINGS", -1},
      {"two missing", 1, false, true, PARTY_STATE_WAITING, kNone, kNone, kNone, false, 3, false, "Waiting for 2 more", -1},
      {"one missing", 2, false, true, PARTY_STATE_WAITING, kNone, kNone, kNone, false, 3, false, "MENU_WAITING_FOR_1_MORE_PLAYER", -1},
      {"teams incomplete", 4, false, true, PARTY_STATE_WAITING, kNone, kNone, kNone, false, 2, false, "MENU_WAITING_FOR_MORE_PLAYERS_TEAMS", -1},
      {"a better host", 4, false, true, PARTY_STATE_WAITING | PARTY_FLAG_ENOUGH_PER_TEAM | PARTY_FLAG_BETTER_HOST, kNone, kNone, kNone, false, 2, false, "PATCH_MENU_WAITING_FOR_GOOD_HOST", -1},
      {"making teams", 4, false, true, 16, kNone, kNone, kNone, false, 2, false, "MENU_MAKING_TEAMS", -1},
      {"countdown shown", 4, false, true, PARTY_STATE_COUNTDOWN, 5500, kNone, kNone, false, 2, false, "MENU_MATCH_BEGINNING_IN", 5},
      {"countdown at the threshold", 4, false, true, PARTY_STATE_COUNTDOWN, 8999, kNone, kNone, false, 2, false, "MENU_MATCH_BEGINNING_IN", 8},
      {"countdown above it", 4, false, true, PARTY_STATE_COUNTDOWN, 12000, kNone, kNone, false, 2, false, "MENU_MATCH_WILL_BEGIN", -1},
      {"intermission", 4, false, true, PARTY_STATE_INTERMISSION, kNone, 3500, kNone, false, 2, false, "Intermission &&1", 3},
      {"intermission, appended", 4, false, true, PARTY_STATE_INTERMISSION, kNone, 3500, kNone, false, 2, true, "MENU_INTERMISSION_APPEND", 3},
      {"intermission's last second, appended", 4, false, true, PARTY_STATE_INTERMISSION, kNone, 500, kNone, false, 2, true, "Intermission &&1", 0},
      {"no phase, a member", 4, false, true, 0, kNone, kNone, kNone, false, 2, false, "MENU_WAITING_FOR_HOST", -1},
      {"no phase, the host", 4, true, true, 0, kNone, kNone, kNone, false, 2, false, "Unknown lobby state", -1},
  };
  const PartyData* lobbyParty = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes first because it replaces the record the following lines write to.
    FillLobby(c.members);
    auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
    lobby->hosting = c.hosting;
    lobby->running = c.running;
    lobby->flags = c.flags;
    // Times are relative to the standing clock, and 0 is kept for "no time".
    lobby->matchStartTime = c.startIn == kNone ? 0 : now + c.startIn;
    lobby->intermissionEndTime = c.endIn == kNone ? 0 : now + c.endIn;
    lobby->migrating = c.migratedAgo != kNone;
    // A migration shows for its first 1000 ms, and the seconds are the time since it began: 500
    // gives 0 and 1000 gives 1. At 1001 the normal line is back.
    lobby->migrationStartTime = c.migratedAgo == kNone ? 0 : now - c.migratedAgo;
    mm->qosActive = c.qos;
    // The probe case needs results to probe as well as the active mark.
    mm->resultCount = c.qos ? 2 : 0;
    Dvar_SetFromStringByName("party_minplayers", std::to_string(c.minPlayers).c_str(), DVAR_SOURCE_INTERNAL);
    // A value no case expects, so a path that does not write the seconds fails the comparison.
    int seconds = 99;
    // The function leaves a count marker such as &&1 in the text and hands the number back
    // separately.
    EXPECT_STREQ(Party_GetLobbyStatusText(lobbyParty, &seconds, c.append), c.text);
    EXPECT_EQ(seconds, c.seconds);
  }
  Dvar_SetFromStringByName("party_minplayers", "2", DVAR_SOURCE_INTERNAL);
  // A member of the lobby waits for the private party's members to arrive.
  FillLobby(4);
  // Status "in match" would drop a stranger from the list, but a private-party member stays listed
  // and so is waited for.
  LobbySlot(3).status = PARTY_STATUS_IN_MATCH;  // the friend, listed as a party member
  int seconds = 0;
  EXPECT_STREQ(Party_GetLobbyStatusText(lobbyParty, &seconds, false), "MPUI_WAITING_FOR_PARTY_MEMBERS");
  *mm = saved;

  // The private party: its own host's state.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  // Same function, other instance: the private party has rules of its own for the line.
  const PartyData* privateParty = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  const struct {
    bool hosting;
    uint8_t hostStatus, mateStatus;  // slot 1 hosts unless this machine does
    const char* text;
  } partyCases[] = {
      {true, PARTY_STATUS_PRESENT, PARTY_STATUS_PRESENT, ""},
      {true, PARTY_STATUS_PRESENT, PARTY_STATUS_JOINING, "MPUI_WAITING_FOR_PARTY_MEMBERS"},
      {false, PARTY_STATUS_PRESENT, PARTY_STATUS_PRESENT, "MENU_WAITING_FOR_HOST"},
      {false, PARTY_STATUS_IN_MATCH, PARTY_STATUS_PRESENT, "Waiting for Friend"},
      {false, PARTY_STATUS_PRESENT, PARTY_STATUS_JOINING, "MPUI_WAITING_FOR_PARTY_MEMBERS"},
  };
  for (const auto& c : partyCases) {
    FillParty(3);
    auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
    party->hosting = c.hosting;
    // Slot 0 is the local user, so the host slot follows from who hosts in the case.
    party->hostSlot = c.hosting ? 0 : 1;
    // Slot 1 is named Friend, which is the name the line shows when that host is away in a match.
    party->members[1].status = c.hostStatus;
    party->members[2].status = c.mateStatus;
    EXPECT_STREQ(Party_GetLobbyStatusText(privateParty, &seconds, false), c.text) << c.hosting << int(c.hostStatus);
  }
  // A make-host request waits (its nominee named, no migration yet); once the migration runs
  // its line gives way.
  FillParty(3);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  // A nominee without a running migration is a request still waiting for its answer.
  party->nominee = 2;
  EXPECT_STREQ(Party_GetLobbyStatusText(privateParty, &seconds, false), "MPUI_MAKEHOSTACTIVE");
  party->migrating = true;
  // The start time is the present moment, yet a private party shows its waiting line and not the
  // migration text of the lobby cases.
  party->migrationStartTime = static_cast<uint32_t>(now);
  EXPECT_STREQ(Party_GetLobbyStatusText(privateParty, &seconds, false), "MENU_WAITING_FOR_HOST");
}

// The icon marks the party's host, but is left out when nobody else is in the party. Each step
// alters one member's status to find where "somebody else" begins.
TEST_F(LuiLobbyTest, PrivatePartyHostIconNeedsSomebodyElse) {
  FillLobby(4);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  party->hostSlot = 0;  // the local user hosts
  // Lobby position 0 and party slot 0 are both the local user.
  EXPECT_EQ(Global("Lobby.ShowMemberPrivatePartyHostIcon(0, 0, 0)"), "true");  // the friend is there
  // An empty record in slot 1 leaves the host as the only member.
  party->members[1] = {};  // alone: no icon
  EXPECT_EQ(Global("Lobby.ShowMemberPrivatePartyHostIcon(0, 0, 0)"), "false");
  party->members[1] = Member(PARTY_STATUS_JOINING, "Friend", kFriendId, 0);  // joining counts
  EXPECT_EQ(Global("Lobby.ShowMemberPrivatePartyHostIcon(0, 0, 0)"), "true");
  party->members[0].status = 2;  // a host slot that is not in use shows nobody
  EXPECT_EQ(Global("Lobby.ShowMemberPrivatePartyHostIcon(0, 0, 0)"), "false");
}

TEST_F(LuiLobbyTest, HostablePlayersFollowTheCapacitySettings) {
  // This machine's processor rating lies between 0 and the settings' 1000; start-up registers
  // the settings in the engine.
  const uint32_t hashes[] = {0xB14054DA, 0xA0A7D9D1, 0x36399FEB};
  float saved[3];
  for (int i = 0; i < 3; i++) {
    // Registered only when missing, so an existing setting keeps its value and range.
    if (!Dvar_FindByHash(hashes[i])) Dvar_RegisterFloat(hashes[i], "", 5.7f, 0.0f, 1000.0f, 0);
    // Kept so the settings can be put back after the loop.
    saved[i] = Dvar_GetFloatByHash(hashes[i]);
  }
  // A capacity of 0 is one the machine reaches and 1000 one it does not, so the cases hold on any
  // processor. Reaching none, one, two or three of them gives 2, 8, 12 or 18 players.
  const struct {
    float capacity[3];
    const char* players;
  } cases[] = {
      {{1000, 1000, 1000}, "2"},
      {{0, 1000, 1000}, "8"},
      {{0, 0, 1000}, "12"},
      {{0, 0, 0}, "18"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; i++) Dvar_SetFloat(Dvar_FindByHash(hashes[i]), c.capacity[i]);
    EXPECT_EQ(Global("Lobby.HowManyPlayersCanWeHost()"), c.players);
  }
  for (int i = 0; i < 3; i++) Dvar_SetFloat(Dvar_FindByHash(hashes[i]), saved[i]);
}

// Fixes the search state, the widget number and the status text for one set of inputs at a time.
// Party size, host, elapsed time, timeline step and the first result's state each decide one of
// the cases.
TEST_F(LuiLobbyTest, SearchStateAndTexts) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  s_clockMs = 10000;
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  QuestionTranslations translations;
  MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
  const MatchmakingSearchGlobals saved = *mm;
  // The timeline settings have to exist before their texts are written, and the texts before they
  // are parsed.
  Matchmaking_RegisterTimelineSettings();
  // Pairs of seconds and ping limit. At 5 seconds two steps of timeline 1 have been reached, stage
  // 2; at 9 seconds the third has.
  Dvar_SetStringByHash(Dvar_HashName("mm_ping_timeline_1"), "mm_ping_timeline_1", "(0 50) (4 80) (9 120)");
  // Six steps, more than the stages that have a text, for the check after the loop.
  Dvar_SetStringByHash(Dvar_HashName("mm_ping_timeline_0"), "mm_ping_timeline_0", "(0 1)(1 2)(2 3)(3 4)(4 5)(5 6)");
  Matchmaking_ParseTimelines();
  // These two make the text "Tried 3/7": three probed results out of seven.
  mm->qosResultCount = 3;
  mm->resultCount = 7;
  // The search counts as settled from 1500 ms after its start: at 1499 the stage is still shown,
  // at 1500 the results decide. An index or time without a timeline falls back to the plain
  // searching text.
  const struct {
    const char* what;
    int partyMembers;  // the lobby has 2
    bool lobbyInUse, hosting, running;
    int32_t startedAgo;  // ms
    uint8_t firstResult;  // the state of result 0; the others are used up
    int timelineIndex;
    int32_t time;  // seconds
    int state;
    const char* key;   // translated, or else
    const char* text;  // exactly
  } cases[] = {
      {"no lobby", 2, false, true, false, 5000, 1, 1, 5, 0, nullptr, ""},
      {"the lobby outgrew the party", 1, true, true, false, 5000, 1, 1, 5, 0, nullptr, ""},
      {"a member waits for its host", 2, true, false, false, 5000, 1, 1, 5, 2, "MENU_PING_TIME_LINE_STAGE_2", nullptr},
      {"still searching", 2, true, true, true, 5000, 1, 1, -1, 2, "MENU_SEARCHING_FOR_LOBBY", nullptr},
      {"just started", 2, true, true, false, 1499, 1, 1, 9, 2, "MENU_PING_TIME_LINE_STAGE_3", nullptr},
      {"no such timeline", 2, true, true, true, 5000, 1, 7, 5, 2, "MENU_SEARCHING_FOR_LOBBY", nullptr},
      {"settled with results", 2, true, true, false, 1500, 2, 1, 5, 3, nullptr, "Tried 3/7"},
      {"settled, all used", 2, true, true, false, 1500, 0, 1, 5, 1, "MENU_NOSEARCHRESULTS", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FillLobby(2);
    // After FillLobby, which sets the party to two. With one party member the lobby of two has
    // outgrown the party, and no search is shown.
    FillParty(c.partyMembers);
    auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
    lobby->inParty = c.lobbyInUse;
    lobby->hosting = c.hosting;
    mm->searchActive = c.running;
    // The start is placed in the past relative to the standing clock, which makes the limit at
    // 1500 ms exact.
    mm->searchStartTime = static_cast<uint32_t>(now - c.startedAgo);
    // A result in state 0 is used up; all are set so, and then the first alone gets the case's
    // state.
    for (MatchmakingSearchRecord& r : mm->records) r.state = 0;
    mm->records[0].state = c.firstResult;
    Matchmaking_SetTimeline(Matchmaking_TimelineKey(c.timelineIndex, c.time));
    EXPECT_EQ(Party_GetSearchState(), c.state);
    // State 0 is no widget number; the widget then reports on the lobby instead, so there is
    // nothing to compare.
    if (c.state != 0) {
      EXPECT_EQ(Global("Lobby.GetSearchWidgetStatus()"), std::to_string(c.state));
    }
    const std::string text = Global("Lobby.GetSearchStatus()");
    // Key cases are translated on both sides, so they hold whatever the language; the others are
    // compared literally.
    if (c.key) {
      EXPECT_EQ(text, Loc_TranslateOrCopy(c.key));
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
  // Five or more steps reached read as the first stage again.
  FillLobby(2);
  // 100 seconds lie past the last of timeline 0's six steps.
  Matchmaking_SetTimeline(Matchmaking_TimelineKey(0, 100));
  EXPECT_EQ(Global("Lobby.GetSearchStatus()"), Loc_TranslateOrCopy("MENU_SEARCHING_FOR_LOBBY"));
  *mm = saved;
  // The timelines are built from this test's texts, so they are dropped along with the current
  // key.
  Matchmaking_ResetTimelines();
  Matchmaking_SetTimeline(0);
}

// The two records differ when empty: a lobby without members is still waiting, a private party
// without members is not.
TEST_F(LuiLobbyTest, WaitingOnMembersByRecord) {
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  const auto waiting = [](int instance) { return Party_IsWaitingForMembers(Party_GetInstance(instance)); };
  EXPECT_TRUE(waiting(PARTY_LOBBY_INSTANCE));  // a lobby not in use waits
  EXPECT_FALSE(waiting(PARTY_PRIVATE_INSTANCE));
  // Being in use changes neither answer as long as no slot is used.
  lobby->inParty = party->inParty = true;
  EXPECT_TRUE(waiting(PARTY_LOBBY_INSTANCE));  // in use without used slots, too
  EXPECT_FALSE(waiting(PARTY_PRIVATE_INSTANCE));
  // Three present members, the local user and two strangers; nobody is missing.
  FillLobby(3);
  EXPECT_FALSE(waiting(PARTY_LOBBY_INSTANCE));
  LobbySlot(1).status = PARTY_STATUS_JOINING;  // a stranger joining is not listed
  EXPECT_FALSE(waiting(PARTY_LOBBY_INSTANCE));
  // The local user is listed in any status that counts because the private party holds the same
  // id, so being away in a match makes the lobby wait.
  LobbySlot(0).status = PARTY_STATUS_IN_MATCH;  // the local user, in the private party, is
  EXPECT_TRUE(waiting(PARTY_LOBBY_INSTANCE));
  // In the private party a joining member is waited for, where the lobby passed over the joining
  // stranger.
  PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE)->members[1].status = PARTY_STATUS_JOINING;
  EXPECT_TRUE(waiting(PARTY_PRIVATE_INSTANCE));
}

// Acts on one friend who sits in both records at different slots, to show that the questions carry
// the right name and that a mute reaches both places.
TEST_F(LuiLobbyTest, MemberActionsAskWithTheNameAndMutesFollow) {
  FillLobby(4);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  party->hosting = true;
  Run("LobbyMember.SelectMember(0, 0, 3, 0)");  // the friend: lobby slot 3, private slot 1
  {
    // The translations are limited to this block, as the name shows up in the question only where
    // the text has a marker.
    QuestionTranslations translations;
    Run("LobbyMember.SelectedMember_TryKick()");
    EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "kickwarning");
    EXPECT_STREQ(UI_GetMemberPopupForTest()->text, "Kick Friend?");
    Run("LobbyMember.SelectedMember_TryMigrateHost()");
    EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "hostchangewarning");
    EXPECT_STREQ(UI_GetMemberPopupForTest()->text, "Make Friend host?");
  }

  // Muting in the private party follows in the lobby record (slots 1 and 3).
  // (Both records' members sit in the game session here.)
  q7test::GameSessionMembers members(0, 0);
  SessionData* session = Session_GetGameSession();
  *UI_GetMemberPopupForTest() = {};
  // One toggle mutes slot 1, the friend's place in the party, and slot 3, the place in the lobby.
  // The popup was cleared above to show that muting asks nothing.
  Run("LobbyMember.SelectedMember_ToggleMute()");
  EXPECT_TRUE(Session_IsMemberMuted(session, 1));
  EXPECT_TRUE(Session_IsMemberMuted(session, 3));
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "");
  Run("LobbyMember.SelectedMember_ToggleMute()");
  EXPECT_FALSE(Session_IsMemberMuted(session, 1));
  EXPECT_FALSE(Session_IsMemberMuted(session, 3));
  Run("LobbyMember.SelectMember(0, 0, 0, 0)");  // the local user: never muted
  Run("LobbyMember.SelectedMember_ToggleMute()");
  EXPECT_FALSE(Session_IsMemberMuted(session, 0));

  // Away: the selected member is in use in the lobby but not present.
  Run("LobbyMember.SelectMember(0, 0, 3, 0)");
  // Present in the lobby, so not away; the status set on the next line is what makes the
  // difference.
  EXPECT_EQ(Global("LobbyMember.SelectedMember_IsAway()"), "false");
  LobbySlot(3).status = PARTY_STATUS_IN_MATCH;
  EXPECT_EQ(Global("LobbyMember.SelectedMember_IsAway()"), "true");
  // With the lobby not running the question goes to the private party, where the friend is
  // present.
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->running = false;  // then the private party is asked
  EXPECT_EQ(Global("LobbyMember.SelectedMember_IsAway()"), "false");
}

TEST_F(LuiLobbyTest, CommonGroupsOnlyWhileTheFeatureIsOn) {
  FillLobby(4);
  Run("LobbyMember.SelectMember(0, 0, 3, 0)");  // the friend
  // Emptied first, so that the 0 read after the first call means the call did nothing.
  UserGroups_SetPopupPlayer(0, 0);
  Run("LobbyMember.SelectedMember_ShowCommonGroups()");
  EXPECT_EQ(UserGroups_GetPopupPlayer(0), 0u);
  // The switch is a published variable; the test marks these as ready and sets it to 1. The
  // selection is unchanged between the two calls.
  PublisherVariables_SetReadyForTest(true);
  PublisherVariables_SetIntForTest(USER_GROUPS_SWITCH_HASH, 1);
  Run("LobbyMember.SelectedMember_ShowCommonGroups()");
  EXPECT_EQ(UserGroups_GetPopupPlayer(0), kFriendId);
  // Both the value and the ready mark are put back, since other tests read the same variables.
  PublisherVariables_ResetIntsForTest();
  PublisherVariables_SetReadyForTest(false);
  UserGroups_SetPopupPlayer(0, 0);
}

// The id lookups for the menus hide strangers too, in the whole list and by team, so a menu cannot
// act on a player it must not name.
TEST_F(LuiLobbyTest, HiddenStrangersHaveNoIdForTheMenus) {
  FillLobby(PARTY_MAX_MEMBERS, true);
  EXPECT_EQ(UI_GetLobbyMemberXuid(5), 0u);
  EXPECT_EQ(UI_GetLobbyMemberXuid(3), kFriendId);
  EXPECT_EQ(UI_GetLobbyTeamMemberXuid(0, 1, 2), 0u);  // team 1's third: slot 4, a stranger
  EXPECT_EQ(UI_GetLobbyTeamMemberXuid(0, 2, 1), kFriendId);
  // Team positions end at 8; beyond them the id is 0, the same answer as for a hidden member.
  EXPECT_EQ(UI_GetLobbyTeamMemberXuid(0, 2, 9), 0u);
  Run("LobbyMember.SelectMember(0, 0, 5, 0)");  // selecting a hidden stranger selects nobody
  EXPECT_EQ(UI_GetSelectedMember()->first, 0u);
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->flags = 0;
  // Without the flag the same slot gives its real id, so the 0 above came from hiding.
  EXPECT_EQ(UI_GetLobbyMemberXuid(5), kStrangerBase + 5);
}

// Writes go to one copy of the rules and reads come from another, so the test sets each side
// separately and does not expect a written value to come back.
TEST_F(LuiLobbyTest, BotSettings) {
  // The rows change the menus' editable match rules and read the active ones.
  MatchRulesData* editable = MatchRules_GetEditableData();
  MatchRulesData* active = MatchRules_GetActiveData();
  // Both copies are shared with other tests and are restored as a whole at the end.
  const MatchRulesData savedEditable = *editable, savedActive = *active;
  *editable = {};
  // Team 2 stands for both teams, so both entries become 3.
  Run("Lobby.SetBotsDifficulty(2, 3)");
  EXPECT_EQ(editable->botsDifficulty[0], 3);
  EXPECT_EQ(editable->botsDifficulty[1], 3);
  // Difficulty 5, team 3 and team -1 lie outside their ranges; the calls raise nothing and change
  // nothing.
  Run("Lobby.SetBotsDifficulty(2, 5) Lobby.SetBotsDifficulty(3, 1) Lobby.SetBotsDifficulty(-1, 1)");
  EXPECT_EQ(editable->botsDifficulty[0], 3);
  EXPECT_EQ(editable->botsDifficulty[1], 3);
  Run("Lobby.SetBotsDifficulty(1, 2)");
  EXPECT_EQ(editable->botsDifficulty[1], 2);
  EXPECT_EQ(editable->botsDifficulty[0], 3);
  // A negative limit is stored as 0, which also replaces the 6 just written.
  Run("Lobby.SetBotsTeamLimit(1, 6) Lobby.SetBotsTeamLimit(1, -4)");
  EXPECT_EQ(editable->botsTeamLimit[1], 0);
  Run("Lobby.SetBotsTeamLimit(0, 260)");
  // 260 - 256 = 4, as the limit is held in one byte.
  EXPECT_EQ(editable->botsTeamLimit[0], 4);  // the low byte
  Run("Lobby.SetBotsConnectType(2)");
  EXPECT_EQ(editable->botsConnectType, 2);
  // The connect type is written to a setting as well as to the rules, so the two stay equal.
  EXPECT_EQ(Dvar_GetIntByHash(LOBBY_DVAR_BOTS_CONNECT), 2);
  Run("Lobby.SetBotsConnectType(3) Lobby.SetBotsConnectType(-1)");
  // The valid types are 0 to 2; the two calls before this leave the 2 in place.
  EXPECT_EQ(editable->botsConnectType, 2);
  // Different numbers from those in the editable copy, so an answer shows which copy was read.
  active->botsDifficulty[0] = 4;
  active->botsDifficulty[1] = 1;
  active->botsTeamLimit[1] = 7;
  active->botsConnectType = 1;
  ExpectAll({
      {"Lobby.GetBotsDifficulty(1)", "1"},
      {"Lobby.GetBotsDifficulty(7)", "4"},  // 2 and above read team 0
      {"Lobby.GetBotsTeamLimit(1)", "7"},
      {"Lobby.GetBotsConnectType()", "1"},
      {"Lobby.BotsAreAllowed()", "true"},  // offline
      {"Lobby.GetBotsConnectTypeCount()", "3"},
      {"Lobby.GetBotsDifficultyCount()", "5"},
      {"Lobby.IsMemberABot(1, 0, 0)", "false"},
      {"Lobby.GetMemberBotDifficulty(1, 0, 0)", "1"},
      {"Lobby.GetMemberBotPersonality(1, 0, 0)", "1"},
  });
  // An online member that does not host the lobby changes nothing.
  Live_SetOnlineGame(true);
  FillLobby(4);
  Run("Lobby.SetBotsConnectType(1) Lobby.SetBotsDifficulty(0, 0)");
  EXPECT_EQ(editable->botsConnectType, 2);
  EXPECT_EQ(editable->botsDifficulty[0], 3);
  const char* const refused[] = {"Lobby.GetBotsConnectTypeCount(1)", "Lobby.GetBotsDifficulty()",
                                 "Lobby.GetBotsDifficulty(0, 1)", "Lobby.SetBotsTeamLimit(1)",
                                 "Lobby.SetBotsConnectType()", "Lobby.BotsAreAllowed(0)"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  *editable = savedEditable;
  *active = savedActive;
}

// Separates two kinds of bad input: a wrong number or type of arguments raises an error, while a
// number that names no member is an ordinary question with an empty answer.
TEST_F(LuiLobbyTest, BadArgumentsRaiseAndBadPositionsIndexNothing) {
  FillLobby();
  const char* const refused[] = {
      "Lobby.GetMemberName(0)",           "Lobby.GetMemberName('a', 0)",    "Lobby.GetMemberRank(0, 1)",
      "Lobby.GetMemberKDHistory(0, 1)",   "Lobby.GetMemberKDHistory(0, 1, 0, 0, 0)",
      "Lobby.GetCurrentMemberCount()",    "Lobby.GetCurrentMemberCount(3)", "Lobby.IsActiveMemberSlot()",
      "Lobby.GetMemberStat(0, 1, 0)",     "Lobby.GetPlayerPrestigeLevel()", "Lobby.GetPlayerPrestigeLevel(0, 0)",
      "Lobby.UsingReadyUpFeature(1)",     "Lobby.HowManyPlayersCanWeHost(1)", "Lobby.GetNonPlayingLocalClientText()",
      "Lobby.CreateCostumeGuid({}, 1)",   "Lobby.GetLocalPlayerTeam(3)",    "Lobby.IsInClan(0)",
  };
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  // Both sides of the valid range, the limits of a signed byte, numbers far beyond one, and 0/0,
  // which is not a number at all. They are spliced into the script as text, so 0/0 is worked out
  // there.
  for (const char* position : {"-1", "18", "100", "127", "-128", "1e9", "-1e9", "0/0"}) {
    const std::string args = std::string("(0, ") + position + ", 0)";
    for (const char* row : {"GetMemberName", "GetMemberRank", "GetMemberPatch", "GetMemberClanTag", "GetMemberKDHistory",
                            "IsMemberALocalPlayer", "ShowMemberInfo", "GetMemberLoadout", "IsInClan"}) {
      // The answers differ from row to row and some of the numbers narrow to a valid position, so
      // the check is that the call returns without an error.
      EXPECT_EQ(Run(std::string("Lobby.") + row + args), "") << row << args;
    }
    for (const char* row : {"GetMemberName", "GetMemberRank"}) {
      // The same positions within team 1, which take a different path from position to slot.
      EXPECT_EQ(Run(std::string("Lobby.") + row + "(3, " + position + ", 1)"), "") << row << position;
    }
    EXPECT_EQ(Run(std::string("Lobby.IsMemberTRZSpectator(") + position + ")"), "") << position;
    EXPECT_EQ(Run(std::string("Lobby.GetMemberXuid(") + position + ")"), "") << position;
  }
}

}  // namespace
