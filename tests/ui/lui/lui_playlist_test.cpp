// The Playlist rows over a small tree: a root with two categories, one of playlists and one
// holding an empty playlist and an empty category; clamped and exact positions, populations,
// visibility, the preselected entry, and the choice that starts a lobby.

#include <cstring>
#include <string>

#include "core/config/cmd_buffer.h"
#include "lui_test_support.h"
#include "online/party/playlist.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

// Feeds a hand-built playlist table and category tree to the game's modules through their test
// setters, then evaluates Playlist calls as script text and compares the answers. An entry pairs a
// kind with an index, so a call goes from a category number and a position to either a record or
// another category. The records, tree, populations and online flag live outside the fixture, which
// is why teardown puts them back. Expected values follow from the numbers in SetUp, so a change
// there moves the results in the tests below.
PlaylistRecord Record(const char* name, int entries, int lo, int hi, int minParty, int maxParty, int xp,
                      int hidden = 0) {
  PlaylistRecord r = {};
  // The three texts derive from one name, so "dom" also yields "dom_desc" and "dom_img", which the
  // tests expect back from the description and image readers.
  snprintf(r.name, sizeof(r.name), "%s", name);
  snprintf(r.description, sizeof(r.description), "%s_desc", name);
  snprintf(r.image, sizeof(r.image), "%s_img", name);
  r.entryCount = static_cast<uint16_t>(entries);
  r.minPlayers = static_cast<uint8_t>(lo);
  r.maxPlayers = static_cast<uint8_t>(hi);
  r.minParty = static_cast<uint8_t>(minParty);
  r.maxParty = static_cast<uint8_t>(maxParty);
  r.xpScale = static_cast<uint8_t>(xp);
  r.showOnlyWhenHaveMaps = static_cast<uint8_t>(hidden);
  return r;
}

// Fills a category in place. The list must fit the entries array, since the loop appends without
// testing the size.
void SetCategory(UIPlaylistCategory* c, const char* name, int classValue,
                 std::initializer_list<UIPlaylistEntry> entries) {
  snprintf(c->name, sizeof(c->name), "%s", name);
  snprintf(c->description, sizeof(c->description), "%s_desc", name);
  snprintf(c->image, sizeof(c->image), "%s_img", name);
  c->classValue = classValue;
  c->entryCount = 0;
  for (const UIPlaylistEntry& e : entries) c->entries[c->entryCount++] = e;
}

// The kind decides what an entry's number indexes: {P, 2} points at records_[2], while {C, 2}
// points at tree_.categories[2].
constexpr int P = UI_PLAYLIST_ENTRY_PLAYLIST;
constexpr int C = UI_PLAYLIST_ENTRY_CATEGORY;

class LuiPlaylistTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    // A record's index is its playlist id. The "playlist" setting counts differently: it skips
    // records without entries, so tdm, dom, ffa and hidden are settings 0 to 3 while their ids are
    // 0, 2, 3 and 4.
    records_[0] = Record("tdm", 2, 6, 12, 1, 6, 2);
    records_[1] = Record("empty", 0, 2, 4, 1, 2, 1);
    records_[2] = Record("dom", 1, 8, 12, 1, 4, 3);
    records_[3] = Record("ffa", 3, 4, 8, 1, 1, 1);
    records_[4] = Record("hidden", 1, 2, 2, 1, 1, 1, 0x1);
    memset(&tree_, 0, sizeof(tree_));
    SetCategory(&tree_.categories[0], "root", 0, {{C, 1}, {C, 2}});
    SetCategory(&tree_.categories[1], "core", 11, {{P, 0}, {P, 2}, {P, 3}});
    SetCategory(&tree_.categories[2], "party", 22, {{P, 1}, {C, 3}, {P, 4}});
    SetCategory(&tree_.categories[3], "nothing", 33, {});
    Playlist_SetRecordsForTest(records_, 5);
    UI_SetPlaylistTreeForTest(&tree_);
    // Indexed by playlist id. The values differ so that a sum tells which playlists went into it.
    const int populations[] = {10, 100, 5, 1, 7};
    for (int i = 0; i < 5; i++) UI_SetPlaylistPopulationForTest(i, populations[i]);
    // Starts the command buffer, whose text the DoAction test expects to be empty until a playlist
    // is chosen.
    CmdBuf_Init();
  }
  // Takes the test data out of the modules before the base fixture shuts down, so that the next
  // test doesn't read this one's tree, populations or public-match state.
  void TearDown() override {
    Playlist_SetRecordsForTest(nullptr, 0);
    UI_SetPlaylistTreeForTest(nullptr);
    for (int i = 0; i < 5; i++) UI_SetPlaylistPopulationForTest(i, 0);
    Live_SetOnlineGame(false);
    LuiTest::TearDown();
  }
  std::string Call(const std::string& call) { return Global(("Playlist." + call).c_str()); }
  // Joins two return values into one text, such as "4,8", because Global hands back a single
  // answer. Both values must be strings or numbers, as Lua can't concatenate nil.
  std::string Pair(const std::string& call) {
    return Global(("(function() local a, b = Playlist." + call + " return a .. ',' .. b end)()").c_str());
  }

  PlaylistRecord records_[5];
  UIPlaylistTree tree_;
};

// Position 7 in category 1 clamps to index 2, which is {P, 3}: playlist id 3, ffa. GetCategory
// gives the entry's number whatever its kind, so position 1 of category 1 answers 2 although that
// entry is the playlist dom.
TEST_F(LuiPlaylistTest, PositionsPastTheEndClampOrGiveTheEmptyResult) {
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      // Position 7 of a category of 3: the entry readers clamp to the third entry...
      {"GetItemPlaylistId(1, 7)", "3"},
      {"GetPlaylistXpScale(1, 7)", "1"},
      {"GetActivePlayersCount(1, 7)", "1"},
      // ...the name, kind and target readers give their empty result.
      {"GetItemName(1, 7)", "nil"},
      {"GetItemDesc(1, 7)", "nil"},
      {"GetItemImage(1, 7)", "nil"},
      {"IsItemACategory(0, 7)", "false"},
      {"GetCategory(0, 7)", "0"},
      {"GetItemCategoryClass(0, 7)", "-1"},
      {"GetItemName(1, 2)", "ffa"},
      {"GetItemDesc(1, 1)", "dom_desc"},
      {"GetItemName(0, 1)", "party"},
      {"GetItemImage(0, 0)", "core_img"},
      {"IsItemACategory(0, 1)", "true"},
      {"IsItemACategory(1, 1)", "false"},
      {"GetCategory(0, 1)", "2"},
      {"GetCategory(1, 1)", "2"},
      {"GetItemCategoryClass(0, 1)", "22"},
      {"GetItemCategoryClass(1, 0)", "-1"},
      {"GetItemPlaylistId(0, 0)", "0"},
      {"GetPlaylistXpScale(1, 1)", "3"},
      {"GetPlaylistXpScale(0, 0)", "1"},
      {"GetCategoryCount(1)", "3"},
      {"GetCategoryCount(3)", "0"},
      {"GetCategoryCount(25)", "0"},
      {"GetItemName(3, 0)", "nil"},
      {"GetItemName(-1, 0)", "nil"},
      {"GetPlaylistCount()", "4"},
      {"GetPlaylistName(2)", "dom"},
      {"GetPlaylistName(41)", "nil"},
      {"GetPlaylistDescription(3)", "ffa_desc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
  // The limit readers clamp too, so this is ffa's 4 to 8 players. A category entry gives 0,0, and
  // so does category 3, which has no last entry to clamp to.
  EXPECT_EQ(Pair("GetPlayerLimits(1, 7)"), "4,8");
  EXPECT_EQ(Pair("GetPlayerLimits(0, 0)"), "0,0");
  EXPECT_EQ(Pair("GetPartyLimits(1, 0)"), "1,6");
  EXPECT_EQ(Pair("GetPartyLimits(0, 1)"), "0,0");
  EXPECT_EQ(Pair("GetPlayerLimits(3, 0)"), "0,0");
}

TEST_F(LuiPlaylistTest, PopulationsSumOverCategories) {
  EXPECT_EQ(Call("GetActivePlayersCount(1, 0)"), "10");
  EXPECT_EQ(Call("GetActivePlayersCount(0, 0)"), "16");   // core: 10 + 5 + 1
  // 100 + 7. Reading the entry {C, 3} as playlist 3 would add ffa's 1 and give 108.
  EXPECT_EQ(Call("GetActivePlayersCount(0, 1)"), "107");  // party: its playlists, not its category
  EXPECT_EQ(Call("GetActivePlayersCountForCategory(2)"), "107");
  EXPECT_EQ(Call("GetActivePlayersCountForCategory(19)"), "0");
  // Categories 1 and 2: the root holds two entries.
  EXPECT_EQ(Call("GetTotalActivePlayersCount()"), "123");
  // Argument counts are exact: one too many or one too few yields no value.
  EXPECT_EQ(Run("Playlist.GetTotalActivePlayersCount(0)"), "(empty)");
  EXPECT_EQ(Run("Playlist.GetActivePlayersCountForCategory()"), "(empty)");
}

// Visibility goes by entries and the hidden flag, not by population: party counts 107 players, yet
// it can't be shown because its playlists are empty or hidden and its nested category holds
// nothing.
TEST_F(LuiPlaylistTest, VisibilityAndEnabledEntries) {
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"GetCanShowItem(0, 0)", "true"},   // core has visible playlists
      {"GetCanShowItem(0, 1)", "false"},  // party: an empty and a hidden playlist only
      {"GetCanShowItem(2, 0)", "false"},  // no entries
      {"GetCanShowItem(2, 2)", "false"},  // hidden
      {"GetCanShowItem(1, 9)", "true"},   // clamped to ffa
      {"GetItemEnabled(1, 0)", "true"},
      {"GetItemEnabled(0, 1)", "false"},
      {"GetItemEnabled(2, 1)", "false"},  // an empty category
      {"GetItemEnabled(2, 0)", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.result) << c.call;
}

TEST_F(LuiPlaylistTest, ThePreselectedEntryAndCategoryParents) {
  Dvar_SetIntByHash(Dvar_HashName("playlist"), "playlist", 1);  // the second playlist with entries: dom
  // Setting 1 skips the record without entries and lands on id 2, found at
  // categories[1].entries[1]. Category and index are therefore both 1, and the class is that
  // category's 11.
  EXPECT_EQ(Call("GetPreselectedCategory()"), "1");
  EXPECT_EQ(Call("GetPreselectedIndexInCategory()"), "1");
  EXPECT_EQ(Call("GetPreselectedCategoryClass()"), "11");
  // The pair is the parent category and the position inside it: category 3 is entry 1 of category
  // 2. A category that no entry points to gives 0,0.
  EXPECT_EQ(Pair("GetCategoryParent(3)"), "2,1");
  EXPECT_EQ(Pair("GetCategoryParent(2)"), "0,1");
  EXPECT_EQ(Pair("GetCategoryParent(9)"), "0,0");
  EXPECT_EQ(Pair("GetCategoryParent('x')"), "0,0");  // read without a type test: category 0

  // With the tree and records gone, the readers must still answer. The populations stay set, so a
  // total of 0 shows that the sum is taken through the tree.
  UI_SetPlaylistTreeForTest(nullptr);
  Playlist_SetRecordsForTest(nullptr, 0);
  EXPECT_EQ(Call("GetPreselectedCategory()"), "0");
  EXPECT_EQ(Call("GetPlaylistName(0)"), "nil");
  EXPECT_EQ(Call("GetItemName(0, 0)"), "nil");
  EXPECT_EQ(Call("GetTotalActivePlayersCount()"), "0");
}

TEST_F(LuiPlaylistTest, ChoosingAPlaylistSetsItAndStartsTheLobby) {
  const uint32_t playlist = Dvar_HashName("playlist");
  // Starts from a value other than 0, so the check after the refused choice can tell an untouched
  // setting from a cleared one.
  Dvar_SetIntByHash(playlist, "playlist", 1);
  EXPECT_EQ(Call("DoAction(0, 1, false, false)"), "false");
  EXPECT_EQ(Dvar_GetIntByHash(playlist), 1);
  EXPECT_STREQ(CmdBuf_GetText(), "");
  EXPECT_EQ(Call("DoAction(3, 0, true, true)"), "false");

  // Position 9 clamps to {P, 3}. The setting receives 2, ffa's place among the playlists with
  // entries, and not its id 3.
  EXPECT_EQ(Call("DoAction(1, 9, true, false)"), "true");  // clamped to ffa, the third with entries
  EXPECT_EQ(Dvar_GetIntByHash(playlist), 2);
  EXPECT_STREQ(CmdBuf_GetText(), "xstartlobby\nupdategamerprofile\n");
  // An entry whose playlist has no entries leaves the setting at 0.
  EXPECT_EQ(Call("DoAction(2, 0, true, false)"), "true");
  EXPECT_EQ(Dvar_GetIntByHash(playlist), 0);

  // A number isn't accepted in place of a boolean, nor a non-numeric text in place of a category,
  // unlike GetCategoryParent, which reads 'x' as 0.
  EXPECT_EQ(Run("Playlist.DoAction(1, 0, 1, false)"), "(empty)");
  EXPECT_EQ(Run("Playlist.DoAction(1, 0, true)"), "(empty)");
  EXPECT_EQ(Run("Playlist.GetItemName(1)"), "(empty)");
  EXPECT_EQ(Run("Playlist.GetItemName('a', 1)"), "(empty)");
  EXPECT_EQ(Run("Playlist.GetCategoryCount()"), "(empty)");
}

// Turns a setting number back into a playlist id: 2 is ffa with id 3, and 1 is dom with id 2.
// Outside a public match, or past the last number, the answer is 0, which is also tdm's id.
TEST_F(LuiPlaylistTest, PlaylistIdsFromNumbersOnlyInPublicMatches) {
  EXPECT_EQ(Call("GetPlaylistIdFromNum(2)"), "0");
  Live_SetOnlineGame(true);  // not private: a public match
  EXPECT_EQ(Call("GetPlaylistIdFromNum(2)"), "3");
  EXPECT_EQ(Call("GetPlaylistIdFromNum(1)"), "2");
  EXPECT_EQ(Call("GetPlaylistIdFromNum(9)"), "0");
}

// Runs without the fixture. It pins the hash of the name under which the tests above read and
// write the setting, so a changed spelling or hash function shows up here.
TEST(PlaylistSettingTest, ThePlaylistSettingIsTheOneTheGameScriptsRead) {
  EXPECT_EQ(Dvar_HashName("playlist"), 0xE2CFFDDDu);
}

}  // namespace
