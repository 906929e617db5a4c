// Why a find-game entry cannot be chosen: the experience minimum before the first prestige, the
// playlist's party limits and its clan rule, for playlist and category entries; and the map
// vote's entries from the current playlist.

#include "ui/menus/ui_playlist_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "online/party/playlist.h"
#include "support/party_lobby_records.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_main.h"

namespace {

// Checks which find-game entries a player may choose, which playlist is the default, and what the
// map vote shows for the current playlist. The first fixture builds three playlist records and a
// two-category tree by hand, installs both and asks for the reason an entry is refused. The second
// parses a short playlist text instead and reads the outcome from the vote settings. Records,
// tree, party and settings are global, so they must be installed before a query and taken out
// afterwards.
PlaylistRecord Record(int minParty, int maxParty, uint32_t unlockXp, bool clan) {
  PlaylistRecord r = {};
  r.entryCount = 1;
  r.minParty = static_cast<uint8_t>(minParty);
  r.maxParty = static_cast<uint8_t>(maxParty);
  r.unlockXp = unlockXp;
  r.clan = clan ? 1 : 0;
  return r;
}

class PlaylistChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Playlist 0 has every numeric limit: two to four players and 100 experience. Playlist 1 has
    // only the clan rule, and playlist 2 is open to parties of 1 to 18.
    records[0] = Record(2, 4, 100, false);
    records[1] = Record(1, 18, 0, true);
    records[2] = Record(1, 18, 0, false);
    // Category 0: playlist 0, playlist 1, category 1; category 1 (minimum 50): playlist 2.
    tree.categories[0].entryCount = 3;
    // The second value depends on the kind: for a playlist it is the index into records, for a
    // category the index into tree.categories.
    tree.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 0};
    tree.categories[0].entries[1] = {UI_PLAYLIST_ENTRY_PLAYLIST, 1};
    tree.categories[0].entries[2] = {UI_PLAYLIST_ENTRY_CATEGORY, 1};
    tree.categories[1].entryCount = 1;
    tree.categories[1].xpRequirement = 50;
    tree.categories[1].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 2};
    Playlist_SetRecordsForTest(records, 3);
    UI_SetPlaylistTreeForTest(&tree);
  }
  void TearDown() override {
    // The records and the tree are members of the fixture and end with it, so both are detached
    // before it is destroyed.
    Playlist_SetRecordsForTest(nullptr, 0);
    UI_SetPlaylistTreeForTest(nullptr);
  }
  PlaylistRecord records[3];
  UIPlaylistTree tree{};
};

TEST_F(PlaylistChoiceTest, ReasonsFollowExperiencePrestigeAndTheParty) {
  struct ChoiceCase {
    int entry, experience, prestige, party, reason;
  };
  const ChoiceCase cases[] = {
      {0, 0, 0, 2, PLAYLIST_CHOICE_EXPERIENCE},
      {0, 0, 1, 2, PLAYLIST_CHOICE_OK},  // a prestige skips the minimum
      {0, 100, 0, 2, PLAYLIST_CHOICE_OK},
      {0, 200, 0, 6, PLAYLIST_CHOICE_PARTY_TOO_LARGE},
      {0, 200, 0, 4, PLAYLIST_CHOICE_OK},
      {0, 200, 0, 1, PLAYLIST_CHOICE_PARTY_TOO_SMALL},
      {1, 0, 0, 1, PLAYLIST_CHOICE_CLAN},
      {2, 10, 0, 1, PLAYLIST_CHOICE_EXPERIENCE},  // the category's own minimum
      {2, 60, 0, 1, PLAYLIST_CHOICE_OK},
      {2, 10, 2, 1, PLAYLIST_CHOICE_OK},
      {9, 10, 0, 1, PLAYLIST_CHOICE_EXPERIENCE},  // past the end: the last entry
  };
  // The limits are inclusive: 100 experience meets a minimum of 100, and a party of 4 fits a
  // maximum of 4. Entry 9 falls back to entry 2, which is category 1, and 10 experience is below
  // that category's 50.
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(Playlist_GetChoiceReason(0, 0, c.entry, c.experience, c.prestige, c.party), c.reason)
        << "entry " << c.entry << " xp " << c.experience << " prestige " << c.prestige << " party " << c.party;
  }
  // Category 3 was never filled; the tree is zero-initialised, so its entry count is 0.
  EXPECT_EQ(Playlist_GetChoiceReason(0, 3, 0, 0, 0, 1), PLAYLIST_CHOICE_NONE) << "an empty category";
  UI_SetPlaylistTreeForTest(nullptr);
  EXPECT_EQ(Playlist_GetChoiceReason(0, 0, 0, 200, 0, 2), PLAYLIST_CHOICE_NONE) << "no playlists";
}

TEST_F(PlaylistChoiceTest, AClanPlaylistCannotBeChosenWithoutAClanParty) {
  // This call takes no experience or party size, unlike Playlist_GetChoiceReason, so the answer
  // rests on the current player and party. The arguments after the first are the category and the
  // entry.
  EXPECT_FALSE(Playlist_GetItemEnabled(0, 0, 1));
  EXPECT_TRUE(Playlist_GetItemEnabled(0, 1, 0)) << "a playlist without limits for a party of one";
  EXPECT_FALSE(Playlist_GetItemEnabled(0, 0, 0)) << "a new player below the minimum";
}

TEST_F(PlaylistChoiceTest, AClanPlaylistOpensToAPartyOfOneClan) {
  PartyTestRecord party;
  party.inParty = party.running = true;
  // Slot 1 stays empty between the two members, so the clan check has to go by each slot's status
  // and cannot stop after the first two slots.
  for (int slot : {0, 2}) {
    party.members[slot].status = PARTY_STATUS_PRESENT;
    party.members[slot].playerId = 0x1100000001ull + slot;
    party.members[slot].clanTagType = 2;
    snprintf(party.members[slot].clanTag, sizeof(party.members[slot].clanTag), "%s", "ABC");
  }
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  EXPECT_EQ(Playlist_GetChoiceReason(0, 0, 1, 0, 0, 2), PLAYLIST_CHOICE_OK);
  // One differing tag is enough to refuse the party. The changed record is handed over again
  // before the next query.
  snprintf(party.members[2].clanTag, sizeof(party.members[2].clanTag), "%s", "XYZ");
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  EXPECT_EQ(Playlist_GetChoiceReason(0, 0, 1, 0, 0, 2), PLAYLIST_CHOICE_CLAN) << "two clans";
  // The fixture's TearDown resets only the playlists and the tree, so the party has to be removed
  // here.
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
}

TEST_F(PlaylistChoiceTest, TheDefaultPlaylistIsTheFirstOfTheRootOrOfItsFirstCategory) {
  // The search goes one category deep. A playlist at the head of the root is taken directly, a
  // category there leads to its own first entry, and if that is a category again the answer is 0.
  // The third case points back to category 0, so following it further would go round in a circle.
  struct DefaultCase {
    UIPlaylistEntry rootFirst, categoryFirst;
    int number;
  };
  const DefaultCase cases[] = {
      {{UI_PLAYLIST_ENTRY_PLAYLIST, 2}, {UI_PLAYLIST_ENTRY_PLAYLIST, 1}, 2},
      {{UI_PLAYLIST_ENTRY_CATEGORY, 1}, {UI_PLAYLIST_ENTRY_PLAYLIST, 2}, 2},
      {{UI_PLAYLIST_ENTRY_CATEGORY, 1}, {UI_PLAYLIST_ENTRY_CATEGORY, 0}, 0},
  };
  for (const DefaultCase& c : cases) {
    // Writes into the tree that SetUp installed, without installing it again; the new entries take
    // effect because the installed tree is this same object.
    tree.categories[0].entries[0] = c.rootFirst;
    tree.categories[1].entries[0] = c.categoryFirst;
    EXPECT_EQ(Playlist_GetDefaultNumber(0), c.number) << c.rootFirst.kind << " " << c.categoryFirst.kind;
  }
  // The last case left a category at the head of the root. Playlist 2 is put back so that the
  // default expected below is 2.
  tree.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 2};
  const uint32_t playlist = Dvar_HashName("playlist");
  // The range goes up to 1000, so the setting itself accepts 3 and the correction has to come from
  // UI_ValidatePlaylistSelection.
  Dvar_RegisterInt(playlist, "playlist", 0, 0, 1000, 0);
  for (int chosen : {1, 2}) {
    Dvar_SetIntByHash(playlist, "playlist", chosen);
    UI_ValidatePlaylistSelection();
    EXPECT_EQ(Dvar_GetIntByHash(playlist), chosen) << "a playlist of the list stays";
  }
  // The three records have the indices 0 to 2, which makes 3 the first number past the list.
  Dvar_SetIntByHash(playlist, "playlist", 3);
  UI_ValidatePlaylistSelection();
  EXPECT_EQ(Dvar_GetIntByHash(playlist), 2) << "past the list: the default";

  UI_SetPlaylistTreeForTest(nullptr);
  EXPECT_EQ(Playlist_GetDefaultNumber(0), 0) << "no playlists";
}

// The map vote's two entries from the current playlist's entries; an entry it lacks changes
// nothing.
class MapVoteEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    // The parser is set up before Playlist_ParseFile runs on the text below.
    Com_InitParse();
    Dvar_RegisterInt(Dvar_HashName("playlist"), "playlist", 0, 0, 2147483647, 0);
    // UI_SetMapVoteEntry reports through these settings, a map name and a game type for each of
    // the two slots. They start empty, so text found in them later was put there by a call.
    for (const char* name : {"ui_mapvote_entrya_mapname", "ui_mapvote_entryb_mapname", "ui_mapvote_entrya_gametype",
                             "ui_mapvote_entryb_gametype"}) {
      Dvar_RegisterString(Dvar_HashName(name), name, "", 0);
    }
    Dvar_RegisterBool(FINDGAME_DVAR_VOTE_HARDCORE, "vote_hardcore", false, 0);
    Dvar_RegisterBool(FINDGAME_DVAR_VOTE_OLD_SCHOOL, "vote_oldschool", false, 0);
    Playlist_SetRecordsForTest(nullptr, 0);
    // Defines two game types, of which only dm is hardcore, and two playlists with two entries and
    // one. The assertion expects 0 from the parser and ends SetUp otherwise, as the tests mean
    // nothing without these playlists.
    ASSERT_EQ(0, Playlist_ParseFile("gametype war\nscript war\nname english \"Team War\"\n"
                                    "gametype dm\nscript dm\nname english \"Free-for-all\"\nhardcore\n"
                                    "playlist 1\nmp_a,war,1\nmp_b,dm,1\n"
                                    "playlist 2\nmp_c,dm,1\n"));
    // The setting counts the playlists in use from 0.
    Dvar_SetIntByHash(Dvar_HashName("playlist"), "", 0);
  }
  void TearDown() override { Playlist_SetRecordsForTest(nullptr, 0); }
  // Joins a slot's map, game type and flag into one text for comparing. The map and game type
  // belong to the slot, but the hardcore flag is one setting for both, so the last word can change
  // when the other slot is set.
  static std::string Entry(const char* letter) {
    const std::string prefix = std::string("ui_mapvote_entry") + letter;
    return std::string(Dvar_GetStringByHash(Dvar_HashName((prefix + "_mapname").c_str()))) + " " +
           Dvar_GetStringByHash(Dvar_HashName((prefix + "_gametype").c_str())) + " " +
           (Dvar_GetBoolByHash(FINDGAME_DVAR_VOTE_HARDCORE) ? "hardcore" : "core");
  }
};

TEST_F(MapVoteEntryTest, EachSlotTakesItsEntrysMapAndGameType) {
  // The second argument is the entry in the playlist and the third the slot. Entry 1 of the first
  // playlist is mp_b with dm, and the slot shows that game type's English name, not its short one.
  UI_SetMapVoteEntry(0, 1, 0);
  EXPECT_EQ(Entry("a"), "mp_b Free-for-all hardcore");
  UI_SetMapVoteEntry(0, 0, 1);
  EXPECT_EQ(Entry("b"), "mp_a Team War core");
  EXPECT_EQ(Entry("a"), "mp_b Free-for-all core") << "the flags follow the last entry shown";
  // The playlist has the entries 0 and 1, so 2 is just past the end. The slot's texts and the
  // shared flag must both stay as the last valid call left them.
  for (const int entry : {2, -1, 255}) {
    UI_SetMapVoteEntry(0, entry, 0);
    EXPECT_EQ(Entry("a"), "mp_b Free-for-all core") << entry;
  }
  UI_SetMapVoteEntry(0, 0, 2);
  EXPECT_EQ(Entry("b"), "mp_a Team War core") << "no third slot";
  // Moves to the second playlist, whose only entry is mp_c with dm. The same entry number 0 now
  // gives another map, and the flag turns to hardcore again.
  Dvar_SetIntByHash(Dvar_HashName("playlist"), "", 1);
  UI_SetMapVoteEntry(0, 0, 1);
  EXPECT_EQ(Entry("b"), "mp_c Free-for-all hardcore");
}

}  // namespace
