// The private lobby's menu commands: the map rotation a host includes maps in, with the errors of
// a malformed command or a lobby that is not a hosted private match, the bots' settings and the
// lobby phase they reset, the selected member's rows and the menu videos.

#include "ui/menus/ui_lobby_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/ddl_test_support.h"
#include "core/text/parse.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_tracker.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic_local.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_local_vars.h"
#include "online/platform/live_main.h"
#include "playerdata/map_rotation.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data_sections.h"
#include "support/expect_error.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"
#include "support/party_lobby_records.h"

namespace {

// Each test runs script text through Item_RunScript with its own UiContext and a bare item, then
// reads the outcome from state outside the fixture: the active match rules, the map rotation, the
// lobby party, the tracker or the movie request. That state outlives a test, so SetUp and TearDown
// both reset the rotation and the lobby's three conditions, and a test that changes anything else
// has to put it back itself.
class LobbyCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialised once, so the main thread is set up for the first test
    // alone; the comma expression just turns the call into a bool.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    UiContext_Reset(context.get());
    // The one kind of lobby the guarded commands accept: in a party, hosting it, in a private
    // match. A test of a refusal changes these afterwards.
    HostPrivateLobby(true, true, true);
    MapRotation_Clear();
    // The rules only point at the rotation. Without this, includeInMapRotation ends in the "not
    // using map rotation" error instead of adding a map.
    MatchRules_GetActiveData()->rotation = MapRotation_GetActive();
  }
  void TearDown() override {
    HostPrivateLobby(false, false, false);
    MapRotation_Clear();
    MatchRules_GetActiveData()->rotation = nullptr;
    UiContext_Reset(context.get());
  }
  // The three conditions are set separately so that a test can break one and keep the other two;
  // (true, false, true) reaches the "not lobby host" error.
  static void HostPrivateLobby(bool inParty, bool hosting, bool privateMatch) {
    PartyTest_SetLobbyHosting(hosting);
    PartyTest_SetLobbyInParty(inParty);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", privateMatch);
  }
  void Run(const char* script) { Item_RunScript(context.get(), &item, script); }
  // Lists the maps in order, each followed by a space, with a star after the current one: mp_a and
  // mp_b with current 1 give "mp_a mp_b* ". An empty rotation gives an empty string.
  static std::string Rotation() {
    const MatchRulesMapRotation* r = MapRotation_GetActive();
    std::string out;
    for (uint32_t i = 0; i < r->count; i++) out += std::string(r->maps[i].name) + (i == r->current ? "* " : " ");
    return out;
  }

  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  itemDef item{};
};

TEST_F(LobbyCommandsTest, MalformedCommandsAndTheWrongLobbyRaiseTheirErrors) {
  struct ErrorCase {
    bool inParty, hosting, privateMatch;
    const char* script;
    const char* error;
  };
  // A row with a false condition has exactly one, and its script is well formed, so the error can
  // only come from that condition. The other rows run in a valid lobby and break the script
  // itself. The texts are the ones the commands raise, and some carry another command's name:
  // usebots reports as CycleBotsConnectType, and stopintermissiontimer without its parenthesis as
  // UseIntermissionTimer.
  const ErrorCase cases[] = {
      {true, true, true, "includeInMapRotation mp_a , 1 )", "no opening parenthesis"},
      {true, true, true, "includeInMapRotation ( mp_a 1 )", "no ',' preceding second argument"},
      {true, true, true, "includeInMapRotation ( mp_a , yes )", "argument 2 not recognized as bool"},
      {true, true, true, "includeInMapRotation ( mp_a , 1", "no closing parenthesis"},
      {false, true, true, "includeInMapRotation ( mp_a , 1 )", "IncludeInMapRotation called while not in lobby"},
      {true, false, true, "includeInMapRotation ( mp_a , 1 )", "called while not lobby host"},
      {true, true, false, "includeInMapRotation ( mp_a , 1 )", "called while not in private match"},
      {true, true, false, "stopintermissiontimer ( )", "StopIntermissionTimer called while not in private match"},
      {false, true, true, "stopintermissiontimer ( )", "StopIntermissionTimer called while not in lobby"},
      {true, true, true, "stopintermissiontimer )", "UseIntermissionTimer: no opening parenthesis"},
      {true, true, true, "useintermissiontimer ( maybe )", "UseIntermissionTimer: argument 2 not recognized as bool"},
      {true, false, true, "useintermissiontimer ( 1 )", "UseIntermissionTimer called while not lobby host"},
      {true, true, true, "setUsingMatchRulesData ( 2 )", "SetUsingMatchRules: parameter not recognized as bool"},
      {true, true, true, "usecustommaprotation ( 1", "UseCustomMapRotation: no closing parenthesis"},
      {true, true, true, "cyclebotsdifficulty )", "CycleBotsDifficulty: no opening parenthesis"},
      {true, true, true, "cyclebotsdifficulty (", "CycleBotsDifficulty: no closing parenthesis"},
      {true, true, true, "cyclebotsconnecttype )", "CycleBotsConnectType: no opening parenthesis"},
      {true, true, true, "usebots ( x", "CycleBotsConnectType: no closing parenthesis"},
      {true, true, true, "loadMatchRulesDataFromPlayer ( 11 )", "\x1fSlot index is not within bounds."},
      {true, true, true, "loadMatchRulesDataFromHistory ( -1 )", "\x1fSlot index is not within bounds."},
      {true, true, true, "saveMatchRulesDataToPlayer 3 )", "SaveMatchRulesToPlayer: no opening parenthesis"},
      {true, true, true, "loadMatchRulesDataFromPlayer ( 3", "LoadMatchRulesFromPlayer: no closing parenthesis"},
      {true, true, true, "setGameMode", "SetGameMode: Must specify game mode"},
      {true, true, true, "playMenuVideo intro , 0 , 1 )", "playVideoMenu: no opening parenthesis"},
      {true, true, true, "playMenuVideo ( intro 0 , 1 )", "playVideoMenu: no comma found after video name"},
      {true, true, true, "playMenuVideo ( intro , -1 , 1 )", "playVideoMenu: negative start offset is not allowed\n"},
      {true, true, true, "playMenuVideo ( intro , 0 1 )", "playVideoMenu: no comma found after start offset"},
      {true, true, true, "playMenuVideo ( intro , 0 , 1", "playVideoMenu: no closing parenthesis"},
      {true, true, true, "setBackgroundVideo intro )", "setBackgroundVideo: no opening parenthesis"},
      {true, true, true, "setBackgroundVideo ( intro", "setBackgroundVideo: no closing parenthesis"},
      {true, true, true, "setCardIcon 3 )", "SetCardIcon: no opening parenthesis"},
      {true, true, true, "setCardTitle ( 3", "SetCardTitle: no closing parenthesis"},
      {true, true, true, "setCardIconNew ( 1 2 )", "SetCardIconNew: no comma found after title index"},
      {true, true, true, "setCardTitleNew ( 1 , 2", "SetCardTitleNew: no closing parenthesis"},
      // setProfileItemNew reports its comma and closing parenthesis with SetCardIconNew's texts.
      {true, true, true, "setProfileItemNew item , 1 )", "SetProfileItemNew: no opening parenthesis"},
      {true, true, true, "setProfileItemNew ( item 1 )", "SetCardIconNew: no comma found after title index"},
      {true, true, true, "setProfileItemNew ( item , 1", "SetCardIconNew: no closing parenthesis"},
      {true, true, true, "purchasePrestigeTitle veteran )", "PurchasePrestigeTitle: no opening parenthesis found.\n"},
      {true, true, true, "purchasePrestigeTitle ( veteran", "PurchasePrestigeTitle: no closing parenthesis"},
      {true, true, true, "purchasePrestigeTitle ( localvarstring ( empty ) )",
       "PurchasePrestigeTitle: unable to parse arg1 (string)\n"},
  };
  // Set before the loop because the last row reads this variable through localvarstring.
  UI_SetLocalVarString(UI_GetOrCreateLocalVar(&context->localVars, "empty"), "");
  for (const ErrorCase& c : cases) {
    // Set anew for each row, since the row before may have left the lobby in a refused state.
    HostPrivateLobby(c.inParty, c.hosting, c.privateMatch);
    Q7_EXPECT_COM_ERROR(Run(c.script), ERR_DROP, c.error);
  }
  // The fourth row fails only at the closing parenthesis, after both arguments were read, so this
  // also shows that a map is not added until the whole command has parsed.
  EXPECT_EQ(Rotation(), "") << "nothing was included";
  // Keeps the next check independent of which row happens to end the table; with the lobby valid,
  // the missing rotation is the only thing left to refuse.
  HostPrivateLobby(true, true, true);
  MatchRules_GetActiveData()->rotation = nullptr;
  Q7_EXPECT_COM_ERROR(Run("includeInMapRotation ( mp_a , 1 )"), ERR_DROP, "not using map rotation");
}

TEST_F(LobbyCommandsTest, AFullRotationIgnoresANewMapAndMakesAListedOneCurrent) {
  for (int i = 0; i < MAP_ROTATION_MAX_ENTRIES; i++) {
    char script[96];
    // Two digits give mp_map00 to mp_map15, the names that the later steps look up.
    snprintf(script, sizeof(script), "includeInMapRotation ( mp_map%02d , true )", i);
    Run(script);
  }
  ASSERT_EQ(MapRotation_GetActive()->count, static_cast<uint32_t>(MAP_ROTATION_MAX_ENTRIES));
  // Index 15 is the last of 16 entries, so this number is tied to MAP_ROTATION_MAX_ENTRIES.
  EXPECT_EQ(MapRotation_GetActive()->current, 15u) << "each included map became current";
  Run("includeInMapRotation ( mp_extra , 1 )");
  EXPECT_EQ(MapRotation_Find("mp_extra"), MAP_ROTATION_NONE);
  EXPECT_EQ(MapRotation_GetActive()->current, 15u) << "a full rotation keeps its current map";
  // The map is already listed, so no free entry is needed: the current index moves from 15 to 3.
  Run("includeInMapRotation ( mp_map03 , 1 )");
  EXPECT_EQ(MapRotation_GetActive()->current, 3u);
  // A false second argument removes the map. It also frees the entry the long name below needs; in
  // a full rotation that name would be ignored like mp_extra.
  Run("includeInMapRotation ( mp_map03 , false )");
  EXPECT_EQ(MapRotation_Find("mp_map03"), MAP_ROTATION_NONE);
  // Names keep 15 characters.
  Run("includeInMapRotation ( mp_a_very_long_map_name , 1 )");
  // The first 15 characters of mp_a_very_long_map_name are "mp_a_very_long_", and the map is found
  // under that shortened name.
  EXPECT_NE(MapRotation_Find("mp_a_very_long_"), MAP_ROTATION_NONE);
}

TEST_F(LobbyCommandsTest, TheIntermissionTimerAndTheRotationFlagFollowTheirCommands) {
  MatchRulesData* rules = MatchRules_GetActiveData();
  Run("useintermissiontimer ( true )");
  // Only checked for being nonzero, so the test does not depend on how long the timer is.
  EXPECT_NE(rules->intermissionTimer, 0u);
  Run("stopintermissiontimer ( )");
  EXPECT_NE(rules->intermissionTimer, 0u) << "stopping leaves the value as it is";
  Run("useintermissiontimer ( 0 )");
  EXPECT_EQ(rules->intermissionTimer, 0u);

  Run("includeInMapRotation ( mp_a , 1 )");
  Run("usecustommaprotation ( 1 )");
  EXPECT_EQ(rules->usingCustomMapRotation, 1);
  Run("usecustommaprotation ( false )");
  EXPECT_EQ(rules->usingCustomMapRotation, 0);
  // A failed EXPECT does not end the test, so this clears the flag in the shared rules even when
  // the check above fails.
  rules->usingCustomMapRotation = 0;
}

// The settings rows put the lobby back to waiting; the lobby's other state bits stay.
TEST_F(LobbyCommandsTest, SettingsChangesPutTheLobbyBackToWaiting) {
  PartyData* lobby = Party_GetLobbyParty();
  for (const char* script : {"useintermissiontimer ( 1 )", "stopintermissiontimer ( )"}) {
    // lobbyState holds the phase together with separate flag bits. Countdown has to become waiting
    // while both flags survive, which a plain assignment of the waiting phase would not do.
    lobby->lobbyState = PARTY_PHASE_COUNTDOWN | PARTYSTATE_CHANGING_SETTINGS | PARTYSTATE_TEAMS_READY;
    Run(script);
    EXPECT_EQ(lobby->lobbyState, PARTY_PHASE_WAITING | PARTYSTATE_CHANGING_SETTINGS | PARTYSTATE_TEAMS_READY) << script;
  }
  // A phase other than waiting, so that an unwanted reset would show.
  lobby->lobbyState = PARTY_PHASE_INTERMISSION;
  // The argument is valid and only the closing parenthesis is missing, so the unchanged phase
  // shows that the reset comes after the whole command has parsed.
  Q7_EXPECT_COM_ERROR(Run("useintermissiontimer ( 1"), ERR_DROP, "no closing parenthesis");
  EXPECT_EQ(lobby->lobbyState, PARTY_PHASE_INTERMISSION) << "a failed command changes nothing";
  // TearDown does not touch the party's state, so the test clears it here.
  lobby->lobbyState = 0;
}

TEST_F(LobbyCommandsTest, BotsConnectTypeCyclesThroughTheSettingsValues) {
  if (!BG_AreBotsAllowed()) GTEST_SKIP() << "bots are not allowed in this environment";
  // Static because nothing here unregisters the dvar, so the list stays valid after the test
  // returns. The null entry ends the list.
  static const char* const kTypes[] = {"off", "enabled", "enabled_fill_open", nullptr};
  // The hash is the key the loop reads the dvar back with. Three names make the valid values 0 to
  // 2, which is why 2 cycles to 0.
  Dvar_RegisterEnum(0xBF1DA77C, "lobby_botsConnectType", kTypes, 0, 0);
  PartyData* lobby = Party_GetLobbyParty();
  struct CycleCase {
    int from, to;
  };
  for (const CycleCase& c : {CycleCase{0, 1}, CycleCase{1, 2}, CycleCase{2, 0}}) {
    MatchRules_GetActiveData()->botsConnectType = static_cast<uint8_t>(c.from);
    // Set in every pass, because the pass before left the lobby waiting and would hide a missing
    // reset.
    lobby->lobbyState = PARTY_PHASE_COUNTDOWN;
    // The middle row uses usebots, which shows that both command names step the same setting.
    Run(c.from == 1 ? "usebots ( )" : "cyclebotsconnecttype ( )");
    EXPECT_EQ(MatchRules_GetActiveData()->botsConnectType, c.to) << c.from;
    // The new value has to reach the dvar as well as the match rules.
    EXPECT_EQ(Dvar_GetIntByHash(0xBF1DA77C), c.to) << c.from;
    EXPECT_EQ(lobby->lobbyState, PARTY_PHASE_WAITING) << c.from;
  }
  lobby->lobbyState = 0;
  MatchRules_GetActiveData()->botsConnectType = 0;
}

TEST_F(LobbyCommandsTest, MemberRowsActOnlyOnAMemberOfTheLobby) {
  constexpr uint64_t kStranger = 0x5001, kOutsider = 0x7777;
  PartyTestRecord record;
  record.inParty = record.running = true;
  // Only kStranger is put into the lobby's record; kOutsider stays unknown to it.
  record.members[1].playerId = kStranger;
  record.members[1].status = PARTY_STATUS_PRESENT;
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &record);
  Tracker_ResetForTest();
  UISelectedMember* selected = UI_GetSelectedMember();
  *selected = {kOutsider, 0};
  Run("reportPlayerCheating");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1) << "not a member: no report";
  // Copies the selected id from first to second. Unlike the report, it does so for a player who is
  // not in the lobby.
  Run("storePopupXuid");
  EXPECT_EQ(selected->second, kOutsider);
  selected->first = kStranger;
  Run("reportPlayerBoosting");
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 7);
  // second still holds kOutsider here, so this id shows that the report takes its player from
  // first.
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, kStranger);
  EXPECT_STREQ(UI_GetMemberPopupForTest()->popup, "error_popmenu_party");
  EXPECT_STREQ(UI_GetMemberPopupForTest()->textKey, "MENU_REPORT_OFFENSIVE_SUBMIT");
  *selected = {};
  // Detached before the local record goes out of scope, and so that the next test does not find
  // this lobby.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  Tracker_ResetForTest();
}

TEST_F(LobbyCommandsTest, MenuVideosRequestTheirMovieWhileDisconnectedAndAnEmptyNameStops) {
  struct VideoCase {
    const char* script;
    const char* name;
    uint32_t flags;
    int startMs;
  };
  // The third argument decides between flags 1 and 3, and setBackgroundVideo, which has no such
  // argument, asks for 3. The second loop_bg row puts a named request back after the stop, so that
  // the last row has something to clear.
  const VideoCase cases[] = {
      {"playMenuVideo ( intro , 250 , 0 )", "intro", 1, 250},
      {"playMenuVideo ( intro , 0 , 7 )", "intro", 3, 0},  // any number but 0 is true
      {"setBackgroundVideo ( loop_bg )", "loop_bg", 3, 0},
      {"playMenuVideo ( localvarstring ( empty ) , 0 , 1 )", "", 0, 0},
      {"setBackgroundVideo ( loop_bg )", "loop_bg", 3, 0},
      {"setBackgroundVideo ( localvarstring ( empty ) )", "", 0, 0},
  };
  // Local variables belong to the context, which is new for each test, so the one set in the error
  // test is not there.
  UI_SetLocalVarString(UI_GetOrCreateLocalVar(&context->localVars, "empty"), "");
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.script);
    Run(c.script);
    // Guards the reads of the shared request. It is taken after the command has run and released
    // at the end of each pass, so it is never held across Run.
    CinLock lock(CIN_LOCK_REQUEST);
    EXPECT_STREQ(g_cin.request.name, c.name);
    EXPECT_EQ(g_cin.request.flags, c.flags);
    EXPECT_EQ(g_cin.request.startTime, c.startMs);
  }
  // The movie request is global and not part of TearDown.
  R_Cinematic_Stop();
}

TEST_F(LobbyCommandsTest, BotsDifficultyCyclesForBothTeams) {
  if (!BG_AreBotsAllowed()) GTEST_SKIP() << "bots are not allowed in this environment";
  MatchRulesData* rules = MatchRules_GetActiveData();
  struct CycleCase {
    uint8_t from, to;
  };
  // Difficulty runs from 0 to 4 and wraps: 3 becomes 4, then 4 becomes 0.
  for (const CycleCase& c : {CycleCase{0, 1}, CycleCase{3, 4}, CycleCase{4, 0}}) {
    rules->botsDifficulty[0] = c.from;
    // The second team starts at a value of its own. Stepped by itself it would become 3, which no
    // row expects, so a match shows that it takes the first team's new value.
    rules->botsDifficulty[1] = 2;
    Run("cyclebotsdifficulty ( )");
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(rules->botsDifficulty[0], c.to) << int(c.from);
    EXPECT_EQ(rules->botsDifficulty[1], c.to) << int(c.from);
  }
}

// The common data's "newEntitlement" flags: a named one is cleared, the others stay, and a name
// the data lacks changes nothing.
TEST_F(LobbyCommandsTest, ClearEntitlementNewClearsOnlyTheNamedFlag) {
  DDLDefBuilder b{"mp/entitlements_test.ddl", 1};
  // Added first because its index is what the root's newEntitlement field refers to as its type.
  const int flags = b.AddStruct("entitlementFlags");
  for (const char* name : {"dlc_a", "dlc_b"}) b.Add(flags, {.name = name, .type = DDL_UINT_TYPE, .bits = 1});
  b.Add(0, {.name = "newEntitlement", .type = DDL_STRUCT_TYPE, .externalIndex = flags});
  DDLDef* def = b.Build();
  DDL_TestReset(true);
  // The zeroed bytes behind data, so both flags start cleared. They have to outlive every use of
  // the context built on them.
  std::vector<uint8_t> image(static_cast<size_t>(def->byteSize), 0);
  DDLContext data;
  // Comes before anything is handed to LiveStorage, so a failure that ends the test here leaves no
  // pointer to these locals behind.
  ASSERT_TRUE(DDL_BufferInit(image.data(), def->byteSize, def, &data, nullptr, nullptr));
  LiveStorage_SetPlayerDataForTest(0, &data);
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, def, 0);
  for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) LiveStorage_SetSourceValidForTest(0, source, true);
  // Walks from the root to newEntitlement and then to the named flag, with a fresh state on each
  // call so that no earlier position is carried over.
  auto flag = [&](const char* name) {
    DDLState state;
    DDL_StateInit(&state, def);
    EXPECT_TRUE(DDL_StateMoveToName(&state, &state, "newEntitlement"));
    EXPECT_TRUE(DDL_StateMoveToName(&state, &state, name));
    return DDL_GetUInt(&state, &data);
  };
  // Returns nothing, which ASSERT requires; flag returns a value and therefore has to use EXPECT.
  auto set = [&](const char* name) {
    DDLState state;
    DDL_StateInit(&state, def);
    ASSERT_TRUE(DDL_StateMoveToName(&state, &state, "newEntitlement"));
    ASSERT_TRUE(DDL_StateMoveToName(&state, &state, name));
    ASSERT_TRUE(DDL_SetUInt(&state, &data, 1));
  };
  set("dlc_a");
  set("dlc_b");
  Run("clearEntitlementNew dlc_a");
  EXPECT_EQ(flag("dlc_a"), 0u);
  EXPECT_EQ(flag("dlc_b"), 1u);
  // dlc_b is the only flag still set, so it is the one that would show a wrong write.
  Run("clearEntitlementNew dlc_nosuch");
  EXPECT_EQ(flag("dlc_b"), 1u);
  // LiveStorage was given the address of a local, so it is detached before data and image are
  // destroyed.
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
  for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) LiveStorage_SetSourceValidForTest(0, source, false);
}

}  // namespace
