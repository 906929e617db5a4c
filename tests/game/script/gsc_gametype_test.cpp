// The game type list: the names of "_gametypes.txt" with the display name and team flag of
// each game type's own file, its limits, and the project's own files as both list readers see
// them.
#include "game/script/gsc_gametype.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"

namespace {

class GameTypeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    db.Start();
    TestRegisterRawFile("codescripts/$default", "");
    GScr_MarkGameTypeListDirty();
  }
  void TearDown() override {
    GScr_MarkGameTypeListDirty();
    db.Stop();
  }
  static void Names(const std::string& list) { TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", list); }
  static void Text(const std::string& name, const std::string& text) {
    TestRegisterRawFile(("maps/mp/gametypes/" + name + ".txt").c_str(), text);
  }
  TestAssetDatabase db;
};

TEST_F(GameTypeListTest, FortyNamesGiveThirtyTwoEntries) {
  std::string list;
  for (int i = 0; i < 40; i++) list += "gt" + std::to_string(i) + "\n";
  Names(list);
  ASSERT_EQ(GScr_GetGameTypeCount(), GSCR_MAX_GAME_TYPES);
  EXPECT_STREQ(GScr_GetGameType(31)->name, "gt31");
  EXPECT_TRUE(GScr_GameTypeExists("gt31"));
  EXPECT_FALSE(GScr_GameTypeExists("gt32"));
}

TEST_F(GameTypeListTest, EachFileGivesDisplayNameAndTeamFlagOrTheNameStands) {
  Names("War DM koth sd ctf tdef dom");
  struct Case {
    const char* name;
    const char* text;  // null: no file
    const char* display;
    uint32_t team;
  };
  const std::string longest(1023, 'k');
  const std::string tooLong(1024, 'k');
  const std::string longestShown = longest.substr(0, GSCR_GAME_TYPE_NAME_SIZE - 1);
  const Case cases[] = {
      {"war", "MPUI_WAR team", "MPUI_WAR", 1},
      {"dm", "MPUI_DM MPUI_DM_DESC dm", "MPUI_DM", 0},
      {"koth", "MPUI_KOTH TEAM", "MPUI_KOTH", 1},  // the flag word ignores case
      {"sd", "MPUI_SD", "MPUI_SD", 0},              // no second token
      {"ctf", "", "ctf", 0},                        // empty: the name stands
      {"tdef", tooLong.c_str(), "tdef", 0},         // 1024 characters: the name stands
      {"dom", longest.c_str(), longestShown.c_str(), 0},
  };
  for (const Case& c : cases) {
    if (c.text) Text(c.name, c.text);
  }
  ASSERT_EQ(GScr_GetGameTypeCount(), 7);
  for (int i = 0; i < 7; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const GameTypeEntry* e = GScr_GetGameType(i);
    EXPECT_STREQ(e->name, c.name) << "names are lower-cased";
    EXPECT_STREQ(e->displayName, c.display);
    EXPECT_EQ(e->teamBased, c.team);
  }
}

TEST_F(GameTypeListTest, LookupsIgnoreCaseAndReloadOnlyWhenDirty) {
  Names("war sd");
  Text("sd", "MPUI_SD");
  EXPECT_STREQ(GScr_FindGameType("SD"), "MPUI_SD");
  EXPECT_STREQ(GScr_FindGameType("War"), "war");
  EXPECT_EQ(GScr_FindGameType("koth"), nullptr);
  EXPECT_EQ(GScr_FindGameType(nullptr), nullptr);
  Text("war", "MPUI_WAR team");
  EXPECT_STREQ(GScr_FindGameType("war"), "war") << "kept until marked dirty";
  Scr_GameTypeDataRequestReload(0x1 | 0x4);
  EXPECT_STREQ(GScr_FindGameType("war"), "war") << "zones without the flag 0x2 change nothing here";
  Scr_GameTypeDataRequestReload(0x2);
  EXPECT_STREQ(GScr_FindGameType("war"), "MPUI_WAR");
}

TEST_F(GameTypeListTest, WithoutTheListFileTheListIsEmpty) {
  EXPECT_EQ(GScr_GetGameTypeCount(), 0);
  EXPECT_FALSE(GScr_GameTypeExists("dm"));
}

// The project's own files, read by this list and by the server's map list: both see the same
// names and display names; the second word of a team game type is its team flag here, and the
// map list shows it as the description.
TEST_F(GameTypeListTest, TheProjectsFilesReadTheSameInBothLists) {
  auto read = [](const std::string& file) {
    std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/maps/mp/gametypes/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Names(read("_gametypes.txt"));
  Text("dm", read("dm.txt"));
  Text("war", read("war.txt"));
  MapList_Reset();
  ASSERT_EQ(GScr_GetGameTypeCount(), 2);
  ASSERT_EQ(MapList_GetGameTypeCount(), 2);
  for (int i = 0; i < 2; i++) {
    const GameTypeEntry* ours = GScr_GetGameType(i);
    const GameTypeRecord* theirs = MapList_GetGameType(i);
    EXPECT_LT(std::string(ours->name).size(), sizeof(theirs->name)) << "the map list keeps 11 characters";
    EXPECT_STREQ(ours->name, theirs->name);
    EXPECT_STREQ(ours->displayName, theirs->displayName);
  }
  EXPECT_STREQ(GScr_GetGameType(0)->name, "dm");
  EXPECT_EQ(GScr_GetGameType(0)->teamBased, 0u);
  EXPECT_STREQ(GScr_GetGameType(1)->name, "war");
  EXPECT_EQ(GScr_GetGameType(1)->teamBased, 1u);
  EXPECT_STREQ(MapList_GetGameType(1)->description, "team");
  MapList_Reset();
}

}  // namespace
