// The game-type and map lists: the content files they read, the built-in map table, the
// sorted order and the map info lookups.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/info_string.h"
#include "database/db_test_support.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"

namespace {

// Translations by key for the running test. The lookup below is handed over as a plain function
// and can capture nothing, so the table is reached through this function; SetUp empties it.
std::map<std::string, std::string>& Translations() {
  static std::map<std::string, std::string> table;
  return table;
}
const char* LookupTranslation(const char* key) {
  auto it = Translations().find(key);
  // The text belongs to the table's entry and is valid only until that entry is changed or the
  // table cleared.
  return it == Translations().end() ? nullptr : it->second.c_str();
}

class MapListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initializer, so the main thread is set up once for the process while the database
    // starts anew for each test.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    db.Start();
    // The defaults that missing files and tables fall back on.
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    // The lists are loaded by the first query and then kept, so a test must start with them empty
    // to read its own files.
    MapList_Reset();
    Translations().clear();
    Loc_SetTranslationSourceForTest(LookupTranslation);
    Loc_RegisterDvars();
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    MapList_Reset();
    db.Stop();
  }
  // Call this before the first query of a test, since that query loads the list.
  static void GameTypes(const std::string& list) { TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", list); }
  TestAssetDatabase db;
};

TEST_F(MapListTest, GameTypesTakeTheirTextsFromTheirFilesOrTheirNames) {
  // Spaces and line ends both separate names, so the indices are dm 0, war 1 and koth 2.
  GameTypes("dm war\nkoth");
  // The file's words are, in order, the display name's key, the description's key and a third
  // text.
  TestRegisterRawFile("maps/mp/gametypes/dm.txt", "MPUI_DM MPUI_DM_DESC third");
  Translations()["MPUI_DM"] = "Free-for-all";
  Translations()["MPUI_DM_DESC"] = "Everyone for himself";
  ASSERT_EQ(MapList_GetGameTypeCount(), 3);
  EXPECT_EQ(MapList_GetGameTypeIndex("WAR"), 1) << "names compare without case";
  EXPECT_EQ(MapList_GetGameTypeIndex("sd"), -1);
  EXPECT_STREQ(MapList_GetGameType(0)->thirdText, "third");
  EXPECT_STREQ(MapList_GetGameTypeDisplayName("dm"), "Free-for-all");
  EXPECT_STREQ(MapList_GetGameTypeDescription("dm"), "Everyone for himself");
  // Without its own file a game type shows its name.
  EXPECT_STREQ(MapList_GetGameTypeDisplayName("koth"), "koth");
  EXPECT_STREQ(MapList_GetGameTypeDescription("koth"), "koth");
  EXPECT_STREQ(MapList_GetGameTypeDisplayName("unknown"), "unknown");
  // The menus' list puts "All" first.
  ASSERT_EQ(MapList_GetMenuGameTypeCount(), 4);
  EXPECT_STREQ(MapList_GetMenuGameType(0)->name, "All");
  EXPECT_STREQ(MapList_GetMenuGameType(0)->displayName, "");
  // The menu entry keeps the untranslated key, while MapList_GetGameTypeDisplayName translates it.
  // Behind "All", a menu index is the list index plus one.
  EXPECT_STREQ(MapList_GetMenuGameType(1)->displayName, "MPUI_DM");
  EXPECT_STREQ(MapList_GetMenuGameType(3)->name, "koth");
}

// A database takes the first registration of a name: each file is set up in its own test.
TEST_F(MapListTest, NoGameTypeFileIsFatal) {
  Q7_EXPECT_COM_ERROR(MapList_LoadGameTypes(), ERR_FATAL, "No game type scripts found in maps/mp/gametypes folder");
}

TEST_F(MapListTest, AGameTypeFileWithoutNamesIsFatal) {
  // Blank lines and spaces yield no name, so the file counts as empty.
  GameTypes("\n  \n");
  Q7_EXPECT_COM_ERROR(MapList_LoadGameTypes(), ERR_FATAL, "No game type scripts found in maps/mp/gametypes folder");
}

TEST_F(MapListTest, GameTypesBeyondTheListsAreLeftOut) {
  std::string many;
  // Forty names, gt0 to gt39: gt30 is the last one kept, and the nine after it are dropped without
  // an error.
  for (int i = 0; i < 40; i++) many += "gt" + std::to_string(i) + " ";
  GameTypes(many);
  EXPECT_EQ(MapList_GetGameTypeCount(), 31) << "the menus' list of 32 holds \"All\" and 31 game types";
  EXPECT_EQ(MapList_GetGameTypeIndex("gt30"), 30);
  EXPECT_EQ(MapList_GetGameTypeIndex("gt31"), -1);
}

TEST_F(MapListTest, ArenasReadTheirKeysGameTypesAndLoadValues) {
  // The order here gives the bits of an arena's mask and the rows of its load values: dm 0, war 1,
  // sd 2.
  GameTypes("dm war sd");
  TestRegisterRawFile("mp/basemaps.arena",
                      "{\n"
                      "map mp_b\n"
                      "longname LONG_B\n"
                      "description DESC_B\n"
                      "mapimage image_b\n"
                      "gametype war  sd Aliens koth\n"
                      "0x157A2B96 3\n"
                      "environment snow\n"
                      "empty\n"
                      "}\n"
                      "{\n"
                      "map mp_a\n"
                      "longname LONG_A\n"
                      "}\n");
  // A row is a map, a game type and 14 values. Rows are matched by map name, as the table lists
  // mp_a first and the arena file mp_b. The koth row is skipped as an unknown type, and reading
  // goes on to the sd row after it.
  TestRegisterStringTable("mp/mapLoad.csv",
                          "mp_a,dm,1,2,3,4,5,6,7,8,9,10,11,12,13,14\n"
                          "mp_b,war,20,21,22,23,24,25,26,27,28,29,30,31,32,33\n"
                          "mp_b,koth,9,9,9,9,9,9,9,9,9,9,9,9,9,9\n"
                          "mp_b,sd,40,41,42,43,44,45,46,47,48,49,50,51,52,53\n"
                          "mp_a,sd,60,60,60,60,60,60,60,60,60,60,60,60,60,60\n");
  ASSERT_EQ(MapList_GetArenaCount(), 2);
  const ArenaRecord* b = MapList_GetArena(MapList_GetArenaIndex("MP_B"));
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->mapName, "mp_b");
  EXPECT_STREQ(b->longName, "LONG_B");
  EXPECT_STREQ(b->description, "DESC_B");
  EXPECT_STREQ(b->mapImage, "image_b");
  // Bits 1 and 2 make 2 + 4 = 6. "Aliens" takes no bit in the mask but sets the field checked
  // next.
  EXPECT_EQ(b->gameTypeMask, 0x6u) << "war and sd; the unknown koth sets nothing";
  EXPECT_EQ(b->aliens, 1u);
  EXPECT_EQ(b->mapPack, 3);
  EXPECT_FLOAT_EQ(b->loadValues[1][0], 20.0f);
  EXPECT_FLOAT_EQ(b->loadValues[1][13], 33.0f);
  EXPECT_FLOAT_EQ(b->loadValues[2][0], 40.0f);
  EXPECT_FLOAT_EQ(b->loadValues[0][0], 0.0f) << "no row for dm";
  const ArenaRecord* a = MapList_GetArena(MapList_GetArenaIndex("mp_a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->gameTypeMask, 0xFFFFFFFFu) << "no gametype key: every game type";
  // The value of an arena that names no map pack.
  EXPECT_EQ(a->mapPack, -1);
  EXPECT_FLOAT_EQ(a->loadValues[0][13], 14.0f);
  EXPECT_FLOAT_EQ(a->loadValues[2][0], 0.0f) << "a later row of the map after another map's rows is not its";
  // Info values by field name; keys without a value read "<NULL>".
  EXPECT_STREQ(MapList_GetMapInfoValue("environment", "mp_b"), "snow");
  EXPECT_STREQ(MapList_GetMapInfoValue("empty", "mp_b"), "<NULL>");
  // A key the arena lacks and a map that does not exist both read as the empty string, so the
  // answer does not tell them apart.
  EXPECT_STREQ(MapList_GetMapInfoValue("environment", "mp_a"), "");
  EXPECT_STREQ(MapList_GetMapInfoValue("environment", "mp_none"), "");
  // The answer is the arena's long name; an unknown map gets its own name back.
  EXPECT_STREQ(MapList_GetArenaForMap("mp_a"), "LONG_A");
  EXPECT_STREQ(MapList_GetArenaForMap("mp_none"), "mp_none");
  EXPECT_STREQ(MapList_GetMapDisplayName("mp_none"), "mp_none");
}

TEST_F(MapListTest, TheSortedOrderFollowsTranslatedNamesAndKeepsTiesInFileOrder) {
  GameTypes("dm");
  TestRegisterRawFile("mp/basemaps.arena",
                      "{\nmap m0\nlongname K_ZULU\n}\n{\nmap m1\nlongname K_SAME_1\n}\n"
                      "{\nmap m2\nlongname K_ALPHA\n}\n{\nmap m3\nlongname K_SAME_2\n}\n");
  Translations()["K_ZULU"] = "zulu";
  Translations()["K_ALPHA"] = "Alpha";
  Translations()["K_SAME_1"] = "mike";
  Translations()["K_SAME_2"] = "MIKE";
  // Without case the names run Alpha, mike, MIKE, zulu. The tie keeps m1 before m3 as in the file;
  // a comparison with case would put "MIKE" first.
  const char* expected[] = {"m2", "m1", "m3", "m0"};
  for (int i = 0; i < 4; i++) {
    ASSERT_NE(MapList_GetArenaBySortedIndex(i), nullptr);
    EXPECT_STREQ(MapList_GetArenaBySortedIndex(i)->mapName, expected[i]) << i;
    EXPECT_EQ(MapList_GetSortedMapIndex(expected[i]), i);
  }
  // An unknown map answers 0, which is also the index of the first map, so 0 alone does not prove
  // that the map is listed.
  EXPECT_EQ(MapList_GetSortedMapIndex("missing"), 0);
  EXPECT_EQ(MapList_GetArenaBySortedIndex(4), nullptr);
  EXPECT_STREQ(MapList_GetMapDisplayName("M2"), "Alpha");
}

// 64 blocks of 1021 characters each, with 8 counted per block, pass 0x10000 at the last block.
std::string ArenaBlocks(int count) {
  const std::string value(100, 'v');
  std::string block = "{\n";
  for (int k = 0; k < 9; k++) block += "k" + std::to_string(k) + " " + value + "\n";
  // The short last pair brings the block's info string to exactly 1021 characters.
  block += "x y\n}\n";
  std::string text;
  for (int i = 0; i < count; i++) text += block;
  return text;
}

TEST_F(MapListTest, ArenaBlocksFillTheBufferUpToItsSize) {
  char info[MAX_INFO_STRING] = "";
  for (int k = 0; k < 9; k++) {
    Info_SetValueForKey(info, Info_HashKeyName(("k" + std::to_string(k)).c_str()), std::string(100, 'v').c_str());
  }
  Info_SetValueForKey(info, Info_HashKeyName("x"), "y");
  // Keys are stored by their hashed names, ten characters each. With two separators a long pair
  // takes 1 + 10 + 1 + 100 = 112, nine of them 1008, and the short pair adds 13. If this size
  // changes, the block counts of this test and the next no longer sit on either side of the limit.
  ASSERT_EQ(std::string(info).size(), 1021u) << "the block's info string";
  GameTypes("dm");
  // 63 * (1021 + 8) = 64827, still below 0x10000 = 65536.
  TestRegisterRawFile("mp/basemaps.arena", ArenaBlocks(63));
  EXPECT_EQ(MapList_GetArenaCount(), 63);
  // The tenth pair of the last block, which shows that the block was stored to its end.
  EXPECT_STREQ(MapList_GetArena(62)->pairs[9].value, "y");
}

TEST_F(MapListTest, ArenaTextBeyondItsBufferStopsTheLoad) {
  GameTypes("dm");
  // One block more makes 64 * 1029 = 65856, which is 320 past the limit. The load ends in a drop,
  // not in the fatal error of a missing game type list.
  TestRegisterRawFile("mp/basemaps.arena", ArenaBlocks(64));
  Q7_EXPECT_COM_ERROR(MapList_LoadArenaList(), ERR_DROP, "ARENA_BUFFER_SIZE exceeded");
}

TEST_F(MapListTest, PseudoMapsAnswerWhileTheirSettingIsOn) {
  GameTypes("dm");
  Dvar_RegisterBool(MAPLIST_DVAR_PSEUDO_MAPS, "", false, 0);
  Dvar_RegisterBool(MAPLIST_DVAR_MAP_STORE, "", false, 0);
  // While the setting is off, the name is treated like that of any unknown map.
  EXPECT_STREQ(MapList_GetMapInfoValue("longname", "bonus_map"), "");
  Dvar_SetBoolByHash(MAPLIST_DVAR_PSEUDO_MAPS, "", true);
  // The store setting chooses which of the two names answers: bonus_map while it is off, more_maps
  // while it is on. The other name then reads as empty.
  const struct {
    bool store;
    const char* map;
    const char* field;
    const char* value;
  } cases[] = {
      {false, "bonus_map", "longname", "DLC_MAPS"},
      {false, "bonus_map", "description", "DLC_MAPS_DESC"},
      {false, "bonus_map", "mapimage", "loadscreen_mp_bonusmaps"},
      {false, "bonus_map", "other", ""},
      {false, "BONUS_MAP", "longname", ""},  // compared exactly
      {false, "more_maps", "longname", ""},
      {true, "more_maps", "longname", "DLC_MAPSTORE"},
      {true, "more_maps", "mapimage", "loadscreen_mp_bonusmaps"},
      {true, "bonus_map", "longname", ""},
  };
  for (const auto& c : cases) {
    // Set for every row, so that no row depends on the one before it.
    Dvar_SetBoolByHash(MAPLIST_DVAR_MAP_STORE, "", c.store);
    EXPECT_STREQ(MapList_GetMapInfoValue(c.field, c.map), c.value) << c.map << " " << c.field << " " << c.store;
  }
}

TEST_F(MapListTest, TheBuiltInMapTable) {
  // The table is compiled in, so no file is registered here; names compare without case.
  EXPECT_EQ(MapList_GetMapIndex("MP_CRASH"), 8);
  EXPECT_EQ(MapList_GetMapIndex("mp_vacant"), 16);
  EXPECT_EQ(MapList_GetMapIndex("mp_none"), -1);
  EXPECT_EQ(MapList_GetMapIndex(""), -1);
  // The -1 that an unknown map gets as its index is accepted here and answers pack 1.
  EXPECT_EQ(MapList_GetMapPack(-1), 1);
  EXPECT_EQ(MapList_GetMapPack(8), 1);
  // A pack without a map gives an empty string, not null.
  EXPECT_STREQ(MapList_GetMapForPack(2), "");
}

}  // namespace
