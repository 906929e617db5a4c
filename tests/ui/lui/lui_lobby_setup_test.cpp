// The Lobby rows of maps, progression, voice and network: the map rotation's edits, the vote
// entries, prestige and rank reads over small tables and the project's unlock table, the
// per-member voice family over the lobby and the private party, the group mutes (and a member
// who joins afterwards), and the network panel, the region read from the locale.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cgame/cg_unlocks.h"
#include "database/db_stringtable.h"
#include "lui_test_support.h"
#include "core/text/ddl_test_support.h"
#include "support/unlock_states.h"
#include "net/net_adr.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_voice.h"
#include "online/platform/live_joinable.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/party/playlist.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/map_rotation.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"
#include "playerdata/unlocks.h"
#include "server/sv_maplist.h"
#include "ui/lui/lui_lobby_setup.h"
#include "support/party_lobby_records.h"
#include "support/voice_talkers.h"

namespace {

// Runs calls from a live script state against native state that the tests write directly, and
// compares the answers as text. The fixture starts the scripts once for a test and brings the
// shared records to a known state before and after it, since those records are reached through
// free functions and outlive a test. Lobby and ResultCount read values; Run executes statements
// and gives an empty string on success or the error text, which is "(empty)" when a row refuses
// its arguments. The voice fixture adds a saved copy of the game session, and LocaleScope does the
// same for environment variables.
class LuiLobbySetupTest : public LuiTest {
 protected:
  // The reset comes last, so whatever starting the scripts left in the records is cleared before
  // the test body runs.
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    ResetState();
  }
  // Clears the records while the base fixture still stands, then lets it shut down, the reverse of
  // SetUp.
  void TearDown() override {
    ResetState();
    LuiTest::TearDown();
  }
  // Reaches the rotation, the party records, the unlock state, the prestige log, the network
  // values and the friends. Dvars, the map list and the signed-in user are not covered, so a test
  // that changes those puts them back itself.
  static void ResetState() {
    MapRotation_Clear();
    MatchRulesData* rules = MatchRules_GetActiveData();
    // The active rules refer to the same rotation the tests inspect, so an edit made by a script
    // shows through MapRotation_GetActive at once.
    rules->rotation = MapRotation_GetActive();
    // With this flag at 0 the rotation counts as empty whatever it holds, so the edit tests need
    // it set.
    rules->usingCustomMapRotation = 1;
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    Unlock_SetStateForTest(false, nullptr, 0);
    LiveStorage_ClearPrestigeLogForTest();
    Live_SetNatTypeForTest(0);
    Live_SetUploadBandwidthForTest(0);
    Live_ResetJoinableForTest();
    QZSteam_ClearFriendsForTest();
  }
  // The player data's lock states by row: the listed rows unlocked, every other row locked.
  void SetUnlockedRows(const StringTable* table, const std::vector<int>& rows) {
    // One byte per table row, 1 for locked and 0 for unlocked. For three rows and the list {0, 2}
    // the bytes become 0, 1, 0. The row numbers are used as indices without a check, so they must
    // lie below the row count.
    std::vector<uint8_t> states(static_cast<size_t>(StringTable_GetRowCount(table)), 1);
    for (int row : rows) states[static_cast<size_t>(row)] = 0;
    unlockStates_.Publish(states);
  }
  q7test::UnlockStates unlockStates_{8};
  // The answer comes back as text: a count of sixteen is "16", a missing value is "nil" and an
  // empty string is "".
  std::string Lobby(const std::string& call) { return Global(("Lobby." + call).c_str()); }
  // Counts the returned values, which tells a row that returns nothing (0) from one that returns
  // nil (1). Lobby cannot make that difference plain.
  std::string ResultCount(const std::string& call) { return Global(("select('#', Lobby." + call + ")").c_str()); }
};

// Rotation edits

TEST_F(LuiLobbySetupTest, TheRotationRefusesASeventeenthMapAndReusesSixteenCharacterMatches) {
  const MatchRulesMapRotation* rotation = MapRotation_GetActive();
  // Adding a map also makes it the current one, so after sixteen adds the current index is 15, the
  // last entry.
  ASSERT_EQ(Run("for i = 1, 16 do Lobby.IncludeMapInRotation('mp_map' .. i, true) end"), "");
  EXPECT_EQ(Lobby("NumMapsInRotation()"), "16");
  EXPECT_EQ(rotation->current, 15u);
  // The choice of a current map is published in the map name setting too, which is where the
  // menus' map rows read it.
  EXPECT_EQ(Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME), std::string("mp_map16"));
  // A full rotation refuses the map without raising: the script runs through, and count and
  // current index stay as they were.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('mp_map17', true)"), "");
  EXPECT_EQ(Lobby("NumMapsInRotation()"), "16");
  EXPECT_EQ(Lobby("IsMapInRotation('mp_map17')"), "false");
  EXPECT_EQ(rotation->current, 15u);

  // A long name is kept on its first 16 characters; a name equal on those selects the entry.
  MapRotation_Clear();
  // The first name has 19 characters, "mp_" and the letters a to p. Sixteen are kept, which ends
  // it at m.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('mp_abcdefghijklmnop', true) Lobby.IncludeMapInRotation('mp_two', true)"),
            "");
  EXPECT_EQ(Lobby("GetMapInRotation(0)"), "mp_abcdefghijklm");
  EXPECT_EQ(rotation->current, 1u);
  // Equal to entry 0 on the first 16 characters, so nothing is added and the current index goes
  // back from 1 to 0. The number 1 as second argument counts as true.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('mp_abcdefghijklmXYZ', 1)"), "");
  EXPECT_EQ(Lobby("NumMapsInRotation()"), "2");
  EXPECT_EQ(rotation->current, 0u);
  // Selecting an entry by script records no previous map, although entry 1 was current just
  // before.
  EXPECT_EQ(rotation->previous, MAP_ROTATION_NONE);
  // The query cuts its argument in the same way, so a different tail still finds the entry.
  EXPECT_EQ(Lobby("IsMapInRotation('mp_abcdefghijklmQQ')"), "true");
  EXPECT_EQ(Lobby("GetMapInRotation(2)"), "");
  EXPECT_EQ(Lobby("GetMapInRotation(-1)"), "");

  // The test removed nothing here; the count is 0 purely because the custom rotation is switched
  // off.
  MatchRules_GetActiveData()->usingCustomMapRotation = 0;
  EXPECT_EQ(Lobby("NumMapsInRotation()"), "0");
}

// Walks through the three ways a removal touches the current index: the current entry itself, an
// entry before it, and the last one left. Where a random draw picks the new entry, the test checks
// a range or leaves a single candidate.
TEST_F(LuiLobbySetupTest, RemovingMapsKeepsACurrentEntryUntilNoneIsLeft) {
  MatchRulesMapRotation* rotation = MapRotation_GetActive();
  ASSERT_EQ(Run("for _, m in ipairs({'a', 'b', 'c', 'd'}) do Lobby.IncludeMapInRotation(m, true) end"), "");
  // Including a map that is already there selects it, which moves the current index from 3 (d, the
  // latest add) to 1.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('b', true)"), "");
  ASSERT_EQ(rotation->current, 1u);
  // The current map removed: another one is chosen at once.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('b', false)"), "");
  // The entries behind the removed one close up: a, b, c, d becomes a, c, d.
  EXPECT_EQ(Lobby("GetMapInRotation(1)"), "c");
  // The new entry is drawn at random, so the test can only ask that it lies among the three left.
  ASSERT_LT(rotation->current, 3u);
  // Selecting c fixes the current index at 1 again; after the draw above the next expectation
  // would otherwise depend on chance.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('c', true)"), "");
  // A map before the current one: the current index follows its map down.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('a', nil)"), "");
  // With a gone from index 0, c moves from 1 to 0 and the index moves with it. The nil argument
  // counts as false, a removal.
  EXPECT_EQ(rotation->current, 0u);
  EXPECT_STREQ(rotation->maps[rotation->current].name, "c");
  // A map that is not in the rotation changes nothing.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('zz', false)"), "");
  EXPECT_EQ(rotation->count, 2);
  // The last entry removed while current: a draw among those left.
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('d', true) Lobby.IncludeMapInRotation('d', false)"), "");
  // d was added at index 1 and became current; its removal leaves c alone, so the draw has one
  // possible outcome.
  EXPECT_EQ(rotation->current, 0u);
  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('c', false)"), "");
  EXPECT_EQ(rotation->count, 0);
  // An empty rotation has to hold the "none" value, because index 0 would name an entry that is
  // not there.
  EXPECT_EQ(rotation->current, MAP_ROTATION_NONE);
  EXPECT_EQ(rotation->previous, MAP_ROTATION_NONE);

  ASSERT_EQ(Run("Lobby.IncludeMapInRotation('only', true) Lobby.IncludeMapInRotation('only', false)"), "");
  EXPECT_EQ(rotation->current, MAP_ROTATION_NONE);
  EXPECT_EQ(rotation->previous, MAP_ROTATION_NONE);
}

// Calls the rotation functions directly, without a script or a fixture, and therefore clears the
// rotation itself at both ends.
TEST(MapRotationTest, ADrawSkipsThePreviousEntryAndFollowsTheWeights) {
  MatchRulesMapRotation& rotation = *MapRotation_GetActive();
  MapRotation_Clear();
  for (const char* name : {"a", "b", "c"}) MapRotation_AddMap(name);
  rotation.maps[0].weight = 0;
  rotation.previous = 1;
  // One draw could hit c by luck; fifty in a row make a draw that ignores the weight or the
  // previous entry show up. The current entry is cleared first so that each draw starts with none
  // chosen.
  for (int i = 0; i < 50; i++) {
    rotation.current = MAP_ROTATION_NONE;
    EXPECT_STREQ(MapRotation_ChooseNext(), "c");  // a weighs nothing, b was the previous map
  }
  // b moves from index 1 to 0, so a previous index left at 1 would name c and shut out the wrong
  // map.
  MapRotation_RemoveMap("a");
  EXPECT_EQ(rotation.previous, MAP_ROTATION_NONE);  // at or after the removed entry
  MapRotation_Clear();
}

// Map list and vote

TEST_F(LuiLobbySetupTest, MapsByIndexAndTheTwoVoteEntries) {
  // The files are registered before the map list is reset, so that the list asked for below comes
  // from them.
  TestRegisterRawFile("codescripts/$default", "");
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "war dm");
  // The arena text names mp_b first, so finding mp_a at index 0 shows the sort by display name.
  // mp_a has no image and no game type, which serves the nil and false cases.
  TestRegisterRawFile("mp/basemaps.arena",
                      "{\nmap mp_b\nlongname LONG_B\ndescription DESC_B\nmapimage image_b\ngametype war Aliens\n}\n"
                      "{\nmap mp_a\nlongname LONG_A\ndescription DESC_A\n}\n");
  TestRegisterStringTable("mp/mapLoad.csv", "mp_a,war,1,2,3,4,5,6,7,8,9,10,11,12,13,14\n");
  MapList_Reset();
  // These cases run before a vote entry or map name is set. Out of range, a display name is the
  // empty string while load name and description are nil; callers must expect both forms.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"GetMapCount()", "2"},
      {"GetMapFeederCount()", "2"},
      {"GetMapNameByIndex(0)", "LONG_A"},  // sorted by display name
      {"GetMapLoadNameByIndex(1)", "mp_b"},
      {"GetMapDescByIndex(1)", "DESC_B"},
      {"GetMapImageByIndex(1)", "image_b"},
      {"GetMapImageByIndex(0)", "nil"},
      {"GetMapNameByIndex(500)", ""},
      {"GetMapDescByIndex(500)", "nil"},
      {"GetMapLoadNameByIndex(-3)", "nil"},
      {"GetMapSupportsAliensByIdx(500)", "false"},
      {"GetMapSupportsAliensByIdx(1)", "true"},
      {"GetMapSupportsAliensByIdx(0)", "false"},
      {"GetMapName('mp_b')", "LONG_B"},
      {"GetMapName(12)", "12"},
      {"GetVoteMapImage(2)", ""},
      {"GetVoteMapImage(-1)", ""},
      {"GetVoteMapImage(0)", ""},  // no map named
      {"GetVoteMapName(2)", ""},
      {"GetVoteMapName(0)", "nil"},
      {"GetVoteMapGametype(2)", ""},
      {"HasVotePassed()", "false"},
      {"HasPartyCastVote()", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lobby(c.call), c.result) << c.call;

  // Index 0 reads entry a and index 1 entry b; setting them in the opposite order shows that the
  // order of writing plays no part.
  Dvar_SetStringByHash(Dvar_HashName("ui_mapvote_entryb_mapname"), "ui_mapvote_entryb_mapname", "mp_b");
  Dvar_SetStringByHash(Dvar_HashName("ui_mapvote_entrya_mapname"), "ui_mapvote_entrya_mapname", "mp_a");
  // The vote image is the map's image with "_vote" added, image_b giving image_b_vote. A map
  // without an image gives the empty string, not a bare suffix.
  EXPECT_EQ(Lobby("GetVoteMapImage(1)"), "image_b_vote");
  EXPECT_EQ(Lobby("GetVoteMapName(1)"), "LONG_B");
  EXPECT_EQ(Lobby("GetVoteMapImage(0)"), "");  // mp_a has no image
  EXPECT_EQ(Lobby("GetVoteMapName(0)"), "LONG_A");
  // Called without an argument, the image and name rows take the map from this setting.
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "mp_b");
  EXPECT_EQ(Lobby("GetMapImage()"), "image_b");
  EXPECT_EQ(Lobby("GetMapName()"), "LONG_B");

  // The pseudo-map entry sits at index 0 and counts in the feeder only.
  Dvar_SetBoolByHash(MAPLIST_DVAR_PSEUDO_MAPS, "ui_pseudoMaps", true);
  EXPECT_EQ(Lobby("GetMapFeederCount()"), "3");
  EXPECT_EQ(Lobby("GetMapCount()"), "2");
  // The real maps move up by one behind the pseudo entry: mp_b was index 1 and is now 2, although
  // GetMapCount still says 2.
  EXPECT_EQ(Lobby("GetMapLoadNameByIndex(0)"), "random");
  EXPECT_EQ(Lobby("GetMapLoadNameByIndex(2)"), "mp_b");

  // Not connected, the lobby not in use: the party's game type by the map list.
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", "war");
  EXPECT_EQ(Lobby("GameTypeNameAbbreviated()"), "war");
  EXPECT_EQ(Lobby("GetVoteMapGametype(1)"), "war");
  // The lobby in use outside a private match: the playlist's game type name.
  ASSERT_EQ(0, Playlist_ParseFile("gametype war\nscript war\nname english \"Team War\"\nplaylist 1\nmp_a,war,1\n"));
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->inParty = true;
  EXPECT_EQ(Lobby("GetVoteMapGametype(0)"), "Team War");
  // Without playlist records the answer is empty, although the game type setting still says war:
  // with the lobby in use the map list is no fallback.
  Playlist_SetRecordsForTest(nullptr, 0);
  EXPECT_EQ(Lobby("GameTypeNameAbbreviated()"), "");
  // ResetState writes no dvars, so the game type is emptied here.
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", "");

  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  lobby->inParty = false;
  lobby->votePassed = true;
  // Both vote fields are set while the lobby is not in use, so the checks below show which gate
  // hides them: inParty for the passed vote, running as well for the cast vote.
  lobby->localVote = 2;
  EXPECT_EQ(Lobby("HasVotePassed()"), "false");  // the lobby is not in use
  lobby->inParty = true;
  EXPECT_EQ(Lobby("HasVotePassed()"), "true");
  EXPECT_EQ(Lobby("HasPartyCastVote()"), "false");  // in use but not running
  lobby->running = true;
  EXPECT_EQ(Lobby("HasPartyCastVote()"), "true");

  // One entry for each kind of refusal: an argument missing, one too many, or one of the wrong
  // type.
  const char* const refused[] = {"GetVoteMapImage()", "GetVoteMapName(0, 1)", "GetMapNameByIndex('x')",
                                 "IncludeMapInRotation('a')", "IsMapInRotation()", "GetMapInRotation()",
                                 "IncludeMapInRotation({}, true)"};
  for (const char* call : refused) EXPECT_EQ(Run(std::string("Lobby.") + call), "(empty)") << call;
  // Drops the list built from this test's files, so that a later test does not see these two maps.
  MapList_Reset();
}

// Progression

TEST_F(LuiLobbySetupTest, PrestigeAndRankReads) {
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // Column 0 is the rank, column 2 the experience it starts at and column 7 where it ends: rank 1
  // runs from 100 to 300, rank 2 from 300 to 600.
  TestRegisterStringTable(RANK_TABLE_MP,
                          "maxrankformaxprestige,10\nmaxrank,3\n"
                          "0,,0,100,,RANK_0,,100\n1,,100,200,,RANK_1,,300\n"
                          "2,,300,300,,RANK_2,,600\n3,,600,1000,,RANK_3,,1600\n");
  const uint32_t maxPrestige = 0xA103C280;
  EXPECT_EQ(Lobby("GetMaxPrestigeLevel()"), "-1");  // no icon table loaded
  TestRegisterStringTable(RANK_ICON_TABLE_MP, "maxprestige,10\n0,icon_0_0\n");
  EXPECT_EQ(Lobby("GetMaxPrestigeLevel()"), "10");
  // A setting of 15 wins over the 10 in the icon table.
  Dvar_SetIntByHash(maxPrestige, "lui_max_prestige", 15);
  EXPECT_EQ(Lobby("GetMaxPrestigeLevel()"), "15");

  EXPECT_EQ(Lobby("GetRankForXP()"), "0");
  EXPECT_EQ(Lobby("GetRankForXP(0, 0)"), "0");
  // 350 lies in rank 2's range from 300 to 600. 299.9 stays rank 1, so the fraction is not rounded
  // up to the boundary.
  EXPECT_EQ(Lobby("GetRankForXP(350, 0)"), "2");
  EXPECT_EQ(Lobby("GetRankForXP(299.9, 0)"), "1");
  // The row takes either no arguments or exactly two; one or three are refused, as is a text for
  // the experience.
  EXPECT_EQ(Run("Lobby.GetRankForXP(5)"), "(empty)");
  EXPECT_EQ(Run("Lobby.GetRankForXP(5, 0, 1)"), "(empty)");
  EXPECT_EQ(Run("Lobby.GetRankForXP('a', 0)"), "(empty)");
  EXPECT_EQ(Run("Lobby.GetAlienRankForXP(5)"), "(empty)");

  ASSERT_EQ(Run("Lobby.ExecPrestigeReset(0)"), "") << "without player data nothing is promoted";
  ASSERT_EQ(Run("Lobby.PurchasePrestigeTitle(0, 'veteran')"), "");
  // The log holds the title and the save that follows it and nothing else, so the prestige reset
  // before it left no entry.
  EXPECT_STREQ(LiveStorage_GetPrestigeLogForTest(), "title veteran; save");
  EXPECT_EQ(Run("Lobby.PurchasePrestigeTitle(0)"), "(empty)");
  EXPECT_EQ(Run("Lobby.ExecAliensPrestigeReset('anything')"), "");
}

TEST_F(LuiLobbySetupTest, UnlocksOverTheProjectsUnlockTable) {
  DDL_TestReset(true);
  // Reads the project's own table from the source tree. The check on a known item stops the test
  // when the file could not be read, because an empty text would give a table without rows.
  std::ifstream file(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/unlocktable.csv");
  const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_NE(csv.find("specialty_fastreload"), std::string::npos);
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // The project's items, each unlocked by a challenge of its row.
  std::string rows;
  std::istringstream lines(csv);
  // Counts the non-empty lines, so that the number given to a row equals its index in the
  // registered table.
  int row = 0;
  for (std::string item; std::getline(lines, item);) {
    if (!item.empty()) rows += q7test::UnlockStates::Row(item, row++);
  }
  const StringTable* table = static_cast<const StringTable*>(TestRegisterStringTable("mp/unlocktable.csv", rows));
  // The cases below use the row indices 0 to 2, and SetUnlockedRows does not check them, so
  // another row count must end the test here.
  ASSERT_EQ(StringTable_GetRowCount(table), 3);

  // Before the stats arrive.
  EXPECT_EQ(Lobby("GetItemsUnlockedLastGame(0)"), "nil");
  const char* const locked[] = {"specialty_fastreload"};
  Unlock_SetStateForTest(true, locked, 1);
  // An item the table does not list counts as unlocked; a missing row never locks anything.
  EXPECT_EQ(Lobby("IsItemUnlocked(0, 'not_in_the_table')"), "true");
  EXPECT_EQ(Lobby("IsItemUnlocked(0, 'specialty_fastreload')"), "false");
  EXPECT_EQ(Lobby("IsItemUnlocked(0, 'specialty_bulletaccuracy')"), "true");
  // The list compares the rows' states now with the client game's picture of the level's start.
  const struct {
    // In the first case rows 0 and 2 are open at the start and all three afterwards, so the list
    // names row 1 alone.
    std::vector<int> unlockedAtStart, unlockedNow;
    const char* list;
  } games[] = {
      {{0, 2}, {0, 1, 2}, "1"},
      {{}, {0, 1, 2}, "0,1,2"},
      {{0, 1, 2}, {0, 1, 2}, ""},
  };
  for (const auto& game : games) {
    SetUnlockedRows(table, game.unlockedAtStart);
    // The snapshot has to lie between the two publications. Taken after the second, it would equal
    // the present state and the list would be empty.
    CG_SnapshotUnlockedItems(0);
    SetUnlockedRows(table, game.unlockedNow);
    EXPECT_EQ(Global("table.concat(Lobby.GetItemsUnlockedLastGame(0), ',')"), game.list);
  }
  EXPECT_EQ(Global("type(Lobby.GetItemsUnlockedLastGame(0))"), "table") << "empty, not nil";
  EXPECT_EQ(Run("Lobby.IsItemUnlocked(0)"), "(empty)");
  EXPECT_EQ(Run("Lobby.GetItemsUnlockedLastGame()"), "(empty)");
}

// The database keeps the first table of a name, so the typed table is a test of its own.
TEST_F(LuiLobbySetupTest, TypedUnlocksTestTheFirstRowOfThatNameAndType) {
  DDL_TestReset(true);
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // Rows written without a type count as weapons: 0 is the rifle, 1 a camo of the same name, 2 an
  // attachment and 3 the shotgun.
  const StringTable* table = static_cast<const StringTable*>(TestRegisterStringTable(
      "mp/unlocktable.csv", q7test::UnlockStates::Row("rifle", 0) + q7test::UnlockStates::Row("rifle", 1, "camo") +
                                q7test::UnlockStates::Row("reflex", 2, "attachment") +
                                q7test::UnlockStates::Row("shotgun", 3)));
  const char* const lockedRifle[] = {"rifle"};
  Unlock_SetStateForTest(true, lockedRifle, 1);
  SetUnlockedRows(table, {1});
  CG_SnapshotUnlockedItems(0);
  // Rows 2 and 3 are new since the snapshot, one attachment and one weapon. Row 1 was open before
  // and row 0 is locked at both times.
  SetUnlockedRows(table, {1, 2, 3});
  EXPECT_EQ(Lobby("IsItemOfTypeUnlocked(0, 'rifle', 'weapon')"), "false");
  // No row has this name with this type, and an unlisted item counts as unlocked, so the locked
  // weapon row does not decide.
  EXPECT_EQ(Lobby("IsItemOfTypeUnlocked(0, 'rifle', 'perk')"), "true");
  EXPECT_EQ(Lobby("UnlockedItemCount(0, 'weapon')"), "1");  // shotgun; rifle is locked
  EXPECT_EQ(Lobby("UnlockedItemCount(0, 'attachment')"), "1");
  EXPECT_EQ(Lobby("UnlockedItemCount(0, 'camo')"), "0") << "unlocked before the game";
  EXPECT_EQ(Run("Lobby.UnlockedItemCount(0)"), "(empty)");
}

// Voice

class LuiLobbyVoiceTest : public LuiLobbySetupTest {
 protected:
  // Copies the whole game session by value, since the voice tests overwrite its members in place.
  void SetUp() override {
    LuiLobbySetupTest::SetUp();
    session_ = Session_GetGameSession();
    saved_ = *session_;
  }
  // Puts the session back and forgets who talked, before the base fixture clears the party
  // records.
  void TearDown() override {
    *session_ = saved_;
    Voice_ClearLastVoiceTimes();
    LuiLobbySetupTest::TearDown();
  }
  // A lobby of three present members: team 1 holds slots 0 and 1, team 2 slot 2 (a stranger).
  void FillLobby() {
    // Only slot 2 receives a player id. Team positions count within the team, so position 0 of
    // team 2 is slot 2.
    auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
    lobby->inParty = true;
    lobby->running = true;
    const uint32_t teams[] = {1, 1, 2};
    for (int slot = 0; slot < 3; slot++) {
      lobby->members[slot].status = PARTY_STATUS_PRESENT;
      lobby->members[slot].team = teams[slot];
    }
    lobby->members[2].playerId = 0x5702;
    lobby->members[1].headset = 1;
  }
  SessionData* session_ = nullptr;
  SessionData saved_;
};

TEST_F(LuiLobbyVoiceTest, TheMemberFamilyResolvesLobbyTeamAndPartyPositions) {
  FillLobby();
  // Session slots match lobby slots here, so a talking or muted state stored by session slot
  // answers for the lobby member of the same number.
  for (int slot = 0; slot < 3; slot++) {
    session_->members[slot] = SessionMember{};
    session_->members[slot].registered = 1;
    session_->members[slot].playerId = 0x200 + static_cast<uint64_t>(slot);
  }
  q7test::SetMemberTalking(2, true);
  // The arguments are the list, the position in it and the team. List 3 counts positions within
  // the team; in the others shown the team is 0.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"IsMemberTalking(0, 2, 0)", "true"},   // the whole lobby list
      {"IsMemberTalking(3, 0, 2)", "true"},   // team 2's first member is slot 2
      {"IsMemberTalking(3, 2, 1)", "false"},  // beyond team 1's count of 2
      {"IsMemberTalking(3, 1, 2)", "false"},  // beyond team 2's count of 1
      {"IsMemberTalking(0, 3, 0)", "false"},  // beyond the lobby
      {"IsMemberTalking(0, 258, 0)", "true"}, // narrowed to 8 bits: position 2
      {"IsMemberHeadsetConnected(0, 1, 0)", "true"},
      {"IsMemberHeadsetConnected(3, 1, 1)", "true"},
      {"IsMemberBlocked(0, 1, 0)", "false"},
      {"IsMemberMuted(0, 2, 0)", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lobby(c.call), c.result) << c.call;

  // The toggle pushes true whenever it asked; a hidden member is not changed.
  EXPECT_EQ(Lobby("MemberToggleMute(0, 2, 0)"), "true");
  EXPECT_EQ(Lobby("IsMemberMuted(0, 2, 0)"), "true");
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->flags |= PARTY_FLAG_HIDE_STRANGERS;  // hides the stranger in slot 2
  // The row answers true, yet the mute state is untouched: read by team position, which does not
  // hide the stranger, the member is still muted.
  EXPECT_EQ(Lobby("MemberToggleMute(0, 2, 0)"), "true");
  EXPECT_EQ(Lobby("IsMemberMuted(3, 0, 2)"), "true");
  EXPECT_EQ(Lobby("IsMemberMuted(0, 2, 0)"), "false");  // hidden in the whole list

  // With the lobby empty, the private party's members answer.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  auto party = PartyTest_GetRecord(PARTY_PRIVATE_INSTANCE);
  party->inParty = true;
  for (int slot = 0; slot < 3; slot++) party->members[slot].status = PARTY_STATUS_PRESENT;
  // The talking mark belongs to session slot 2, so it carries over when the party's slot 2 is
  // asked in place of the lobby's.
  EXPECT_EQ(Lobby("IsMemberTalking(0, 2, 0)"), "true");
  EXPECT_EQ(Lobby("IsMemberTalking(0, 3, 0)"), "false");
  party->inParty = false;
  EXPECT_EQ(Lobby("IsMemberTalking(0, 0, 0)"), "false");  // the local player alone, no party

  const char* const refused[] = {"IsMemberTalking()", "IsMemberTalking(0)", "IsMemberMuted('a', 0)",
                                 "MemberToggleMute(0, 'b')"};
  for (const char* call : refused) EXPECT_EQ(Run(std::string("Lobby.") + call), "(empty)") << call;
}

// Covers both halves of a group mute: the members present are muted at once, and the recorded
// strategy decides for members added to the session later.
TEST_F(LuiLobbyVoiceTest, MutingAllButFriendsAlsoMutesAStrangerWhoJoinsLater) {
  session_->active = 1;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) session_->members[slot] = SessionMember{};
  for (int slot = 0; slot < 3; slot++) {
    session_->members[slot].registered = 1;
    session_->members[slot].playerId = 0x200 + static_cast<uint64_t>(slot);
  }
  // ResetState does not touch the signed-in user, so name and id are kept here and put back at the
  // end.
  const uint64_t savedId = Live_GetXuid(0);
  const std::string savedName = Live_GetUserName(0);
  // The id equals that of session slot 0, which makes slot 0 the local player. Slot 1 becomes the
  // friend below and slot 2 (0x202) stays a stranger.
  Live_SetUserForTest(0, "Me", 0x200);
  QZSteam_SetFriendForTest(0x201, "Friend", 1, 0, 0);
  // No lobby or party running: nothing happens.
  ASSERT_EQ(Run("Lobby.MuteAllPlayersButFriends()"), "");
  EXPECT_FALSE(Session_IsMemberMuted(session_, 2));

  FillLobby();
  ASSERT_EQ(Run("Lobby.MuteAllPlayersButFriends()"), "");
  EXPECT_EQ(Voice_GetMuteStrategy(), 3);
  EXPECT_FALSE(Session_IsMemberMuted(session_, 0));
  EXPECT_FALSE(Session_IsMemberMuted(session_, 1));
  EXPECT_TRUE(Session_IsMemberMuted(session_, 2));

  NetAdr address = {};
  // 0x9999 is no friend, so the recorded strategy mutes slot 5 as it is added; no script call
  // happens in between.
  ASSERT_TRUE(Session_AddMember(0, session_, 0x9999, false, 5, 0, nullptr, address));
  EXPECT_TRUE(Session_IsMemberMuted(session_, 5));
  // The friendship is set before the join, because the strategy is applied when the member is
  // added.
  QZSteam_SetFriendForTest(0x7777, "Friend", 1, 0, 0);
  ASSERT_TRUE(Session_AddMember(0, session_, 0x7777, false, 6, 0, nullptr, address));
  EXPECT_FALSE(Session_IsMemberMuted(session_, 6));

  // Unmuting all records strategy 0: the next stranger stays unmuted.
  ASSERT_EQ(Run("Lobby.UnmuteAllPlayers()"), "");
  EXPECT_EQ(Voice_GetMuteStrategy(), 0);
  EXPECT_FALSE(Session_IsMemberMuted(session_, 2));
  ASSERT_TRUE(Session_AddMember(0, session_, 0x8888, false, 7, 0, nullptr, address));
  EXPECT_FALSE(Session_IsMemberMuted(session_, 7));
  Live_SetUserForTest(0, savedName.c_str(), savedId);
}

// Network

TEST_F(LuiLobbySetupTest, NetworkPanelTexts) {
  // The NAT types 1 to 3 have a text. 0, 4 and -1 return no value at all, which is why the count
  // is compared too.
  const struct {
    int nat;
    const char* count;
    const char* text;
  } nats[] = {{0, "0", ""}, {1, "1", "NETWORK_OPEN"}, {2, "1", "NETWORK_MODERATE"}, {3, "1", "NETWORK_STRICT"},
              {4, "0", ""}, {-1, "0", ""}};
  for (const auto& c : nats) {
    Live_SetNatTypeForTest(c.nat);
    EXPECT_EQ(ResultCount("GetNATType()"), c.count) << c.nat;
    // Where the row returns nothing there is no text to compare.
    if (c.text[0]) {
      EXPECT_EQ(Lobby("GetNATType()"), c.text) << c.nat;
    }
  }
  const struct {
    uint32_t bits;
    const char* text;
  } bandwidths[] = {{2500999, "2500Kbps"}, {999, "0Kbps"}, {1000, "1Kbps"}, {0, "0Kbps"}};
  // Bits are divided by 1000 and cut, not rounded: 2500999 gives 2500 and 999 gives 0.
  for (const auto& c : bandwidths) {
    Live_SetUploadBandwidthForTest(c.bits);
    EXPECT_EQ(Lobby("GetBandwidth()"), c.text) << c.bits;
  }

  EXPECT_EQ(ResultCount("GetIPAddress()"), "0");
  // A network that is up is not enough; without an address result the row still returns nothing.
  Live_SetNetworkForTest({.networkState = 1, .addressesResult = 0});
  EXPECT_EQ(ResultCount("GetIPAddress()"), "0");
  Live_SetNetworkForTest({.networkState = 1, .addressesResult = 1, .external = {81, 2, 3, 4}, .internal = {10, 0, 0, 2}});
  EXPECT_EQ(Lobby("GetIPAddress()"), "MENU_SYSINFO_EXTERNAL_IP 81.2.3.4\nMENU_SYSINFO_INTERNAL_IP 10.0.0.2");
  EXPECT_EQ(Lobby("IsOnWifi()"), "false");
  EXPECT_EQ(ResultCount("DoSubSignIn()"), "0");
}

// Sets the three locale variables (null unsets) for the life of the scope.
class LocaleScope {
 public:
  // Saves each old value before changing it. A null argument unsets the variable while "" sets it
  // to an empty value, and the region test relies on that difference.
  LocaleScope(const char* all, const char* address, const char* lang) {
    const char* const names[] = {"LC_ALL", "LC_ADDRESS", "LANG"};
    const char* const values[] = {all, address, lang};
    for (int i = 0; i < 3; i++) {
      const char* old = getenv(names[i]);
      // Copied into a string, since the pointer from getenv may not outlast the setenv or unsetenv
      // below.
      saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }
  // A variable that did not exist before is removed again rather than set to an empty value.
  ~LocaleScope() {
    const char* const names[] = {"LC_ALL", "LC_ADDRESS", "LANG"};
    for (int i = 0; i < 3; i++) {
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  // An empty optional means the variable was not set, as distinct from set to "". The order is
  // that of the name lists in constructor and destructor.
  std::optional<std::string> saved_[3];
};

TEST_F(LuiLobbySetupTest, TheRegionIsTheTerritoryOfTheLocale) {
  // An empty variable is passed over, while "C" counts as set and decides although it has no
  // territory. The territory must be two letters: br becomes BR, while U and ESP fall back to US.
  const struct {
    const char *all, *address, *lang, *region;
  } cases[] = {
      {nullptr, nullptr, "fr_FR.UTF-8", "FR"},
      {"de_DE@euro", nullptr, "fr_FR.UTF-8", "DE"},
      {"", "en_GB.UTF-8", "fr_FR.UTF-8", "GB"},
      {nullptr, nullptr, "pt_br.utf8", "BR"},
      {nullptr, nullptr, "ja_JP", "JP"},
      {"C", nullptr, "fr_FR.UTF-8", "US"},  // the first set one decides
      {nullptr, nullptr, "POSIX", "US"},
      {nullptr, nullptr, "en_U.UTF-8", "US"},
      {nullptr, nullptr, "es_ESP", "US"},
      {nullptr, nullptr, nullptr, "US"},
  };
  for (const auto& c : cases) {
    // Lives for one pass, so the next case saves and changes the real environment and not the
    // previous case's.
    LocaleScope scope(c.all, c.address, c.lang);
    // A null pointer must not be streamed as text, so the failure message shows "-" for an unset
    // variable.
    EXPECT_EQ(Lobby("GetGeographicRegion()"), c.region) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
