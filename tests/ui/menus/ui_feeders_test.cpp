// The feeders behind the list boxes: unknown and empty feeders, the cursor kept inside a list
// whose rows change, the map list of a game type, the member-list row colours, the pulse and
// the properties the expressions read.
#include "ui/menus/ui_feeders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "database/db_pools.h"
#include "database/db_test_support.h"
#include "online/community/social_link.h"
#include "online/party/playlist.h"
#include "render/resources/r_font.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/test_font_files.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

class FeederTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    *UI_GetFeederFixtureForTest() = {};
    item.type = item.dataType = ITEM_TYPE_LISTBOX;
    item.typeData = &list;
    item.window.rectClient = {0, 0, 200, 100, 0, 0, {}};
    list.elementHeight = 20;  // five rows shown
    const float fore[4] = {0.1f, 0.2f, 0.3f, 0.4f}, back[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    memcpy(item.window.foreColor, fore, sizeof(fore));
    memcpy(item.window.backColor, back, sizeof(back));
    UI_GetUIContext()->realTime = 0;
  }
  void TearDown() override { *UI_GetFeederFixtureForTest() = {}; }
  void Fixture(int rows) {
    UIFeederFixtureForTest* f = UI_GetFeederFixtureForTest();
    f->count = rows;
    for (int r = 0; r < rows && r < UI_FIXTURE_MAX_ROWS; r++) snprintf(f->cells[r][0], UI_FIXTURE_TEXT_SIZE, "row %d", r);
    item.special = UI_FEEDER_FIXTURE_FOR_TEST;
  }
  itemListBoxData list{};
  itemDef item{};
};

TEST_F(FeederTest, FeedersOutsideTheTableHaveNoRowsAndTheItemsColours) {
  for (float feeder : {0.0f, 1.0f, 5.0f, 2.5f, -3.0f, 1000.0f, UI_FEEDER_FIXTURE_FOR_TEST, UI_FEEDER_SERVERS}) {
    item.special = feeder;
    EXPECT_EQ(UI_FeederCount(0, feeder), 0) << feeder;
    const Material* handle = reinterpret_cast<const Material*>(&item);
    EXPECT_STREQ(UI_FeederItemText(0, &item, feeder, 0, 0, &handle), "") << feeder;
    EXPECT_EQ(handle, nullptr) << "no image either";
    EXPECT_EQ(UI_FeederItemImage(0, feeder, 0), nullptr);
    float color[4] = {};
    UI_FeederItemColor(0, &item, feeder, 0, 0, color, true);
    EXPECT_EQ(color[2], 0.3f) << "the item's fore colour";
    UI_FeederRowBackground(0, &item, feeder, 1, color);
    EXPECT_EQ(color[2], 0.7f) << "the item's own row colour";
    EXPECT_TRUE(UI_FeederItemEnabled(0, feeder, 0));
    EXPECT_EQ(UI_FeederItemActivate(0, feeder, 0), 0) << "the item's action runs";
  }
  // The playlist counter has one row more than the playlists, and no texts.
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_PLAYLIST_COUNT), Playlist_GetCount() + 1);
  EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_PLAYLIST_COUNT, 0, 0), "");
  // The server list holds no rows: its cursor is on no row at all.
  item.special = UI_FEEDER_SERVERS;
  item.cursorPos[0] = 3;
  UI_FeederClampCursor(0, &item);
  EXPECT_EQ(item.cursorPos[0], -1);
}

// A list whose rows go away between the selection and the paint (a player leaves).
TEST_F(FeederTest, TheCursorFollowsTheRowsThatAreLeft) {
  Fixture(10);
  const struct {
    int rows, cursor, expected;
  } kCases[] = {{10, 8, 8}, {3, 8, 2}, {3, -4, 0}, {1, 0, 0}, {0, 5, 0}};
  for (const auto& c : kCases) {
    UI_GetFeederFixtureForTest()->count = c.rows;
    item.cursorPos[0] = c.cursor;
    UI_FeederClampCursor(0, &item);
    EXPECT_EQ(item.cursorPos[0], c.expected) << c.rows << " rows, cursor " << c.cursor;
  }
  UI_GetFeederFixtureForTest()->count = 3;
  EXPECT_STREQ(UI_FeederItemText(0, &item, item.special, 2, 0), "row 2");
  EXPECT_STREQ(UI_FeederItemText(0, &item, item.special, 3, 0), "") << "a row past the count now";
  EXPECT_STREQ(UI_FeederItemText(0, &item, item.special, 2, UI_FIXTURE_COLUMNS), "");
}

TEST_F(FeederTest, PropertiesReadTheListForTheExpressions) {
  Fixture(7);
  item.cursorPos[0] = 4;
  list.startPos[0] = 2;
  const struct {
    const char* name;
    bool known;
    float value;
  } kCases[] = {{"count", true, 7}, {"selection", true, 4}, {"start", true, 2}, {"enabled", true, 1},
                {"Count", false, -1}, {"", false, -1}, {"rows", false, -1}};
  for (const auto& c : kCases) {
    float value = -1;
    EXPECT_EQ(UI_FeederProperty(0, &item, c.name, &value), c.known) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(FeederTest, ThePulseScalesTheColourAndMakesItOpaque) {
  const struct {
    int realTime;
    float factor;
  } kCases[] = {{0, 1.0f}, {126, 1.3f}, {377, 0.7f}};  // 80 * pi / 2 and 80 * 3 pi / 2, rounded
  for (const auto& c : kCases) {
    UI_GetUIContext()->realTime = c.realTime;
    float color[4] = {0.5f, 0.25f, 1.0f, 0.2f};
    UI_PulseColor(color);
    EXPECT_NEAR(color[0], 0.5f * c.factor, 1e-3) << c.realTime;
    EXPECT_NEAR(color[1], 0.25f * c.factor, 1e-3) << c.realTime;
    EXPECT_NEAR(color[2], 1.0f * c.factor, 1e-3) << c.realTime;
    EXPECT_EQ(color[3], 1.0f);
  }
}

TEST_F(FeederTest, MemberListsStripeTheirRows) {
  const struct {
    float feeder;
    int row;
    float r, g, b, a;
  } kCases[] = {
      {UI_FEEDER_LOBBY_MEMBERS, 1, 0.2f, 0.2f, 0.2f, 0.5f},      {UI_FEEDER_LOBBY_MEMBERS, 2, 0.15f, 0.15f, 0.15f, 0.5f},
      {UI_FEEDER_PARTY_MEMBERS, 3, 0.2f, 0.2f, 0.2f, 0.5f},      {UI_FEEDER_MY_TEAM, 1, 0.192f, 0.271f, 0.373f, 0.5f},
      {UI_FEEDER_MY_TEAM, 0, 0.153f, 0.212f, 0.294f, 0.5f},     {UI_FEEDER_ENEMY_TEAM, 5, 0.373f, 0.192f, 0.192f, 0.5f},
      {UI_FEEDER_ENEMY_TEAM, 4, 0.294f, 0.153f, 0.153f, 0.5f},  {UI_FEEDER_SEARCHING, 1, 0.5f, 0.6f, 0.7f, 0.8f},
      {UI_FEEDER_FRIENDS, 1, 0.5f, 0.6f, 0.7f, 0.8f},
  };
  for (const auto& c : kCases) {
    float color[4] = {};
    UI_FeederRowBackground(0, &item, c.feeder, c.row, color);
    EXPECT_EQ(std::string(std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]) +
                          " " + std::to_string(color[3])),
              std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a))
        << c.feeder << " row " << c.row;
  }
}

// Four arenas, three game types: the map list shows the arenas of the selected game type.
class MapFeederTest : public FeederTest {
 protected:
  void SetUp() override {
    FeederTest::SetUp();
    db.Start();
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    MapList_Reset();
    Loc_RegisterDvars();
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "dm war sd");
    TestRegisterRawFile("mp/basemaps.arena",
                        "{\nmap mp_c\nlongname C_MAP\nmapimage prev_c\ngametype war\n}\n"
                        "{\nmap mp_a\nlongname A_MAP\nmapimage prev_a\ngametype dm war\n}\n"
                        "{\nmap mp_d\nlongname D_MAP\ngametype sd\n}\n"
                        "{\nmap mp_b\nlongname B_MAP\ngametype dm\n}\n");
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 1);  // war
    item.special = UI_FEEDER_MAPS;
  }
  void TearDown() override {
    MapList_Reset();
    db.Stop();
    FeederTest::TearDown();
    // The registry as the program's start left it, and no font handle keeping a font of the
    // registry this test had: the text tests of this program measure with the start's fonts.
    DB_InitPools();
    q7test::RegisterTestFonts();
    R_ReleaseZoneFonts(0);
  }
  // The database's thread goes with the group, so that later cases find none running.
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  TestAssetDatabase db;
};

TEST_F(MapFeederTest, TheListHoldsTheGameTypesMapsInSortedOrder) {
  const struct {
    int gameType;
    std::string rows;  // the long names of the rows
  } kCases[] = {{0, "A_MAP B_MAP "}, {1, "A_MAP C_MAP "}, {2, "D_MAP "}, {5, ""}, {-1, ""}, {40, ""}};
  for (const auto& c : kCases) {
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", c.gameType);
    std::string rows;
    const int count = UI_FeederCount(0, UI_FEEDER_MAPS);
    for (int r = 0; r < count; r++) rows += std::string(UI_FeederItemText(0, &item, UI_FEEDER_MAPS, r, 0)) + " ";
    EXPECT_EQ(rows, c.rows) << "game type " << c.gameType;
    EXPECT_EQ(UI_MapRowToArena(count), -1) << "no arena past the rows";
    EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_MAPS, count, 0), "");
  }
  EXPECT_EQ(UI_MapRowToArena(-1), -1);
}

TEST_F(MapFeederTest, SelectingAndActivatingARowChoosesItsMap) {
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_MAPS), 2);
  UI_FeederSelection(0, UI_FEEDER_MAPS, 1);
  const int arena = MapList_GetSortedMapIndex("mp_c");
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_MAP_INDEX), arena);
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_MAP_SELECTION), arena);
  EXPECT_EQ(UI_FeederItemActivate(0, UI_FEEDER_MAPS, 1), 0) << "the item's action still runs";
  EXPECT_STREQ(Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME), "mp_c");
  EXPECT_NE(UI_FeederItemImage(0, UI_FEEDER_MAPS, 1), nullptr) << "its preview";
  EXPECT_EQ(UI_FeederItemImage(0, UI_FEEDER_MAPS, 2), nullptr) << "no row, no preview";
  // The cursor follows the selected map; one not listed for the new game type puts it on row 0.
  item.cursorPos[0] = 0;
  UI_FeederClampCursor(0, &item);
  EXPECT_EQ(item.cursorPos[0], 1);
  Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 0);  // dm: mp_a, mp_b
  item.cursorPos[0] = 1;
  UI_FeederClampCursor(0, &item);
  EXPECT_EQ(item.cursorPos[0], 0);
  UI_FeederSelection(0, UI_FEEDER_MAPS, 7);
  EXPECT_EQ(Dvar_GetIntByHash(UI_DVAR_MAP_INDEX), 0) << "a row without an arena selects arena 0";
}

// Feeder 24 lists the current find-game category: its rows' names, the choice of a row and
// whether it can be chosen, a cursor that follows the walk's selection, and a playlist row that
// starts its lobby when activated while a category row leaves that to the item's action.
// The root category of the find-game walk: playlist "Core", category "Arcade" holding Core, and
// playlist "Empty" that has no entries and so cannot be chosen.
struct PlaylistScene {
  PlaylistRecord records[2]{};
  UIPlaylistTree tree{};
  PlaylistScene() {
    Dvar_RegisterFloat(FINDGAME_DVAR_IS_PLAYLIST, "ui_isPlaylist", 0.0f, -1.0f, 1.0f, 0);
    snprintf(records[0].name, sizeof(records[0].name), "Core");
    records[0].entryCount = 1;
    records[0].maxParty = 18;
    snprintf(records[1].name, sizeof(records[1].name), "Empty");
    records[1].maxParty = 18;
    Playlist_SetRecordsForTest(records, 2);
    snprintf(tree.categories[1].name, sizeof(tree.categories[1].name), "Arcade");
    tree.categories[0].entryCount = 3;
    tree.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 0};
    tree.categories[0].entries[1] = {UI_PLAYLIST_ENTRY_CATEGORY, 1};
    tree.categories[0].entries[2] = {UI_PLAYLIST_ENTRY_PLAYLIST, 1};
    tree.categories[1].entryCount = 1;
    tree.categories[1].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 0};
    UI_SetPlaylistTreeForTest(&tree);
    FindGame_ResetForTest();
    FindGame_PushCategory(0);
  }
  ~PlaylistScene() {
    FindGame_ResetForTest();
    UI_SetPlaylistTreeForTest(nullptr);
    Playlist_SetRecordsForTest(nullptr, 0);
  }
};

TEST_F(FeederTest, ThePlaylistFeederListsTheCurrentCategory) {
  PlaylistScene scene;
  item.special = UI_FEEDER_PLAYLISTS;
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_PLAYLISTS), 3);
  const struct {
    int row;
    const char* name;
    bool enabled;
  } rows[] = {{0, "Core", true}, {1, "Arcade", true}, {2, "Empty", false}, {3, "", false}};
  for (const auto& r : rows) {
    EXPECT_EQ(UI_FeederItemText(0, &item, UI_FEEDER_PLAYLISTS, r.row, 0, nullptr), std::string(r.name)) << r.row;
    EXPECT_EQ(UI_FeederItemEnabled(0, UI_FEEDER_PLAYLISTS, r.row), r.enabled) << r.row;
  }
  UI_FeederSelection(0, UI_FEEDER_PLAYLISTS, 1);
  EXPECT_EQ(FindGame_GetSelection(), 1);
  item.cursorPos[0] = 0;
  UI_FeederClampCursor(0, &item);
  EXPECT_EQ(item.cursorPos[0], 1) << "the cursor follows the selection";
  EXPECT_EQ(Dvar_GetFloatByHash(FINDGAME_DVAR_IS_PLAYLIST), 0.0f) << "a category is selected";
  EXPECT_EQ(UI_FeederItemActivate(0, UI_FEEDER_PLAYLISTS, 1), 0) << "a category is the item's to open";
  float enabled = 0.0f;
  item.cursorPos[0] = 2;
  ASSERT_TRUE(UI_FeederProperty(0, &item, "enabled", &enabled));
  EXPECT_EQ(enabled, 0.0f);
}

TEST_F(FeederTest, TheLinkedFriendsFeederSortsItsPageAndShowsBothNames) {
  SocialFriend friends[3];
  const struct {
    const char* first;
    const char* second;
    uint64_t id;
  } rows[] = {{"zoe", "Zed", 0x31}, {"__..", "Dots", 0x32}, {"Amy", "Ames", 0x33}};
  for (int i = 0; i < 3; i++) {
    snprintf(friends[i].firstName, sizeof(friends[i].firstName), "%s", rows[i].first);
    snprintf(friends[i].secondName, sizeof(friends[i].secondName), "%s", rows[i].second);
    friends[i].secondId = rows[i].id;
  }
  SocialFriends_SetForTest(0, friends, 3, 3);
  item.special = UI_FEEDER_SOCIAL_FRIENDS;
  ASSERT_EQ(UI_FeederCount(0, UI_FEEDER_SOCIAL_FRIENDS), 3);
  // Sorted by the first name; one of only dots and underscores shows empty.
  const char* firstNames[] = {"", "Amy", "zoe"};
  for (int r = 0; r < 3; r++) {
    EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_SOCIAL_FRIENDS, r, 2, nullptr), firstNames[r]) << r;
  }
  EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_SOCIAL_FRIENDS, 1, 3, nullptr), "Ames");
  EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_SOCIAL_FRIENDS, 1, 1, nullptr), "");
  EXPECT_STREQ(UI_FeederItemText(0, &item, UI_FEEDER_SOCIAL_FRIENDS, 3, 2, nullptr), "");
  float color[4];
  UI_FeederItemColor(0, &item, UI_FEEDER_SOCIAL_FRIENDS, 0, 2, color, false);
  EXPECT_FLOAT_EQ(color[0], 0.522f);
  EXPECT_FLOAT_EQ(color[2], 0.882f);
  UI_FeederItemColor(0, &item, UI_FEEDER_SOCIAL_FRIENDS, 0, 3, color, false);
  EXPECT_FLOAT_EQ(color[0], 0.1f) << "other columns keep the item's colour";
  UI_FeederSelection(0, UI_FEEDER_SOCIAL_FRIENDS, 2);
  EXPECT_EQ(SocialFriends_GetSelectedId(0), 0x31u);
  SocialFriends_SetForTest(0, nullptr, 0, 0);
  EXPECT_EQ(UI_FeederCount(0, UI_FEEDER_SOCIAL_FRIENDS), 0);
}

// Playlist rows take the item's colours, category rows the settings of their state; only the
// selected row of a focused list pulses, and only when it can be chosen.
TEST_F(FeederTest, PlaylistRowsAreColouredByKindAndStateAndTheFocusedSelectionPulses) {
  PlaylistScene scene;
  scene.tree.categories[0].entries[3] = {UI_PLAYLIST_ENTRY_CATEGORY, 2};  // an empty category
  scene.tree.categories[0].entryCount = 4;
  FindGame_RegisterDvars();
  // Colour settings keep bytes: these are whole steps.
  Dvar_SetColor(Dvar_FindByHash(FINDGAME_DVAR_OPEN_COLOR), 0.8f, 0.6f, 0.4f, 1);
  Dvar_SetColor(Dvar_FindByHash(FINDGAME_DVAR_LOCKED_COLOR), 0.2f, 0.2f, 0.2f, 1);
  const float disabled[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  memcpy(item.window.disableColor, disabled, sizeof(disabled));
  item.special = UI_FEEDER_PLAYLISTS;
  UI_GetUIContext()->realTime = 126;  // sin(126 / 80) is 1 to within 1e-4: the pulse is 1.3
  constexpr uint32_t kFocused = WINDOW_HASFOCUS | WINDOW_VISIBLE;
  const struct {
    int row;
    bool selected;
    uint32_t flags;
    float color[4];
  } cases[] = {
      {0, false, kFocused, {0.1f, 0.2f, 0.3f, 0.4f}},    // a playlist: the fore colour
      {0, true, kFocused, {0.13f, 0.26f, 0.39f, 1}},     // ...pulsing, opaque
      {0, true, WINDOW_VISIBLE, {0.1f, 0.2f, 0.3f, 0.4f}},  // not focused: no pulse
      {1, false, kFocused, {0.8f, 0.6f, 0.4f, 1}},       // a category that can be chosen
      {1, true, kFocused, {1.04f, 0.78f, 0.52f, 1}},
      {2, true, kFocused, {0.5f, 0.5f, 0.5f, 0.5f}},     // a playlist that cannot: disabled, still
      {3, true, kFocused, {0.2f, 0.2f, 0.2f, 1}},        // an empty category: the locked colour
      {7, false, kFocused, {0.2f, 0.2f, 0.2f, 1}},       // past the end: the last entry's
  };
  for (const auto& c : cases) {
    item.window.dynamicFlags[0] = c.flags;
    float color[4] = {-1, -1, -1, -1};
    UI_FeederItemColor(0, &item, UI_FEEDER_PLAYLISTS, c.row, 0, color, c.selected);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(color[i], c.color[i], 1e-3f) << "row " << c.row << " selected " << c.selected << " [" << i << "]";
  }
}

}  // namespace
