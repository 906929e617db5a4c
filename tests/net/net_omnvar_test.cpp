/*
 * Feeds small CSV tables through the omnvar loader and checks the resulting definitions, index
 * layout, stored defaults and errors. The columns are name, reported, timed, player state, scope,
 * type, default, minimum, maximum and game modes, counted from 0. Load parses the text with a
 * tracked allocator and replaces the current definitions, which are global and so are cleared
 * after each test. String defaults need a second step: the LUI strings must be in place before
 * Omnvar_ResolveStringDefaults turns text into indices.
 */
#include "net/omnvar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/predict/cg_predict.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "game/g_omnvar.h"
#include "net/net_const_strings.h"
#include "support/expect_error.h"

namespace {

std::vector<void*> s_blocks;
void* TestAlloc(size_t size) {
  s_blocks.push_back(calloc(1, size));
  return s_blocks.back();
}

class OmnvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initialiser runs once per process, so the main thread is set up a single time
    // however many tests run.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
  }
  void TearDown() override {
    // Definitions are cleared while the parsed tables still exist; their memory is freed after
    // that.
    Omnvar_LoadDefinitionsFromTable(nullptr, 0);
    for (void* p : s_blocks) free(p);
    s_blocks.clear();
  }
  static void Load(const std::string& csv, uint32_t mode = 0) {
    StringTable* table = nullptr;
    StringTable_ParseCsv(csv.c_str(), &table, "mp/omnvars.csv", TestAlloc);
    Omnvar_LoadDefinitionsFromTable(table, mode);
  }
  static const OmnvarDef* Def(const char* name) { return Omnvar_GetDef(Omnvar_FindIndexByName(name)); }
  // Returns the stored form of a default, not the CSV value. Indices run through globals, clients
  // and player state, so testing from the highest range down needs one comparison each, and the
  // slot is the index minus its range's start. The name must be loaded, as -1 is no valid slot.
  static uint32_t Default(const char* name) {
    OmnvarSlot slots[OMNVAR_MAX_COUNT];
    const int index = Omnvar_FindIndexByName(name);
    const int start = Omnvar_GetPlayerStateStartIndex();
    const int g = Omnvar_GetGlobalCount();
    if (index >= start) {
      Omnvar_CopyPlayerStateDefaults(slots);
      return slots[index - start].value;
    }
    if (index >= g) {
      Omnvar_CopyClientDefaults(slots);
      return slots[index - g].value;
    }
    Omnvar_CopyGlobalDefaults(slots);
    return slots[index].value;
  }
};

}  // namespace

// A ranged integer is stored as its offset from the minimum in just enough bits. For offset, -10
// to 10 is 21 values, so 5 bits, and 0 is stored as 0 - (-10) = 10. A player number runs from -1
// to 17, so -1 becomes 0 and 17 becomes 18. Without a maximum above the minimum the value is
// stored unshifted. Floats keep their IEEE bits: 0.25 is 0x3E800000.
TEST_F(OmnvarTest, TypesGiveTheirRangesWidthsAndDefaults) {
  Load(
      "percent,0,0,0,g,i,50,0,100\n"
      "offset,0,0,0,g,i,0,-10,10\n"
      "counter,0,0,0,g,i,-7\n"
      "flat,0,0,0,g,i,3,5,5\n"
      "wide,0,0,0,g,i,1,0,4294967295\n"
      "nobody,0,0,0,c,p,-1\n"
      "last_player,0,0,0,c,p,17\n"
      "visible,1,0,0,g,b,1\n"
      "hidden,1,0,0,g,b,0\n"
      "scale,0,0,0,g,f,0.25\n"
      "started,0,1,0,g,t,1500\n"
      "title,0,0,0,g,s,MENU_TITLE\n");
  const struct {
    const char* name;
    uint32_t type;
    int32_t bits, min, max, base;
    uint32_t stored;
  } cases[] = {
      {"percent", OMNVAR_TYPE_INT, 7, 0, 100, 0, 50},
      {"offset", OMNVAR_TYPE_INT, 5, -10, 10, -10, 10},
      {"counter", OMNVAR_TYPE_INT, -31, INT32_MIN, INT32_MAX, 0, static_cast<uint32_t>(-7)},
      {"flat", OMNVAR_TYPE_INT, -31, INT32_MIN, INT32_MAX, 0, 3},
      // The unsigned maximum reads as -1: no longer above the minimum.
      {"wide", OMNVAR_TYPE_INT, -31, INT32_MIN, INT32_MAX, 0, 1},
      {"nobody", OMNVAR_TYPE_INT, 5, -1, 17, -1, 0},
      {"last_player", OMNVAR_TYPE_INT, 5, -1, 17, -1, 18},
      {"visible", OMNVAR_TYPE_BOOL, 1, 0, 0, 0, 1},
      {"hidden", OMNVAR_TYPE_BOOL, 1, 0, 0, 0, 0},
      {"scale", OMNVAR_TYPE_FLOAT, 0, 0, 0, 0, 0x3E800000u},
      {"started", OMNVAR_TYPE_TIME, 0, 0, 0, 0, 1500},
  };
  for (const auto& c : cases) {
    const OmnvarDef* def = Def(c.name);
    ASSERT_NE(def, nullptr) << c.name;
    EXPECT_EQ(def->type, c.type) << c.name;
    EXPECT_EQ(def->bits, c.bits) << c.name;
    EXPECT_EQ(def->minValue, c.min) << c.name;
    EXPECT_EQ(def->maxValue, c.max) << c.name;
    EXPECT_EQ(def->encodeBase, c.base) << c.name;
    EXPECT_EQ(Default(c.name), c.stored) << c.name;
  }
  EXPECT_EQ(Def("visible")->flags, OMNVAR_FLAG_REPORTED);
  EXPECT_EQ(Def("started")->flags, OMNVAR_FLAG_TIMED);
  EXPECT_STREQ(Def("title")->defaultText, "MENU_TITLE");
  EXPECT_EQ(Omnvar_FindIndexByName("Percent"), -1);
  EXPECT_EQ(Omnvar_GetDef(Omnvar_GetPlayerStateStartIndex() + Omnvar_GetPlayerStateCount()), nullptr);
}

// Rows are regrouped by scope but keep their table order within a group. A global row ignores the
// player state column, and rows with an unknown scope, an unknown type or no name are left out
// without taking an index.
TEST_F(OmnvarTest, LayoutIsGlobalThenClientThenPlayerState) {
  Load(
      "ps_a,0,0,1,c,i,0\n"
      "client_a,0,0,0,c,i,0\n"
      "global_a,0,0,0,g,i,0\n"
      "global_in_ps,0,0,1,g,i,0\n"
      "ps_b,0,0,1,c,i,0\n"
      "bad_scope,0,0,0,x,i,0\n"
      "bad_type,0,0,0,g,q,0\n"
      ",0,0,0,g,i,0\n"
      "client_b,0,0,0,c,b,1\n");
  const char* order[] = {"global_a", "global_in_ps", "client_a", "client_b", "ps_a", "ps_b"};
  for (int i = 0; i < 6; i++) EXPECT_EQ(Omnvar_FindIndexByName(order[i]), i) << order[i];
  EXPECT_EQ(Omnvar_FindIndexByName("bad_scope"), -1);
  EXPECT_EQ(Omnvar_FindIndexByName("bad_type"), -1);
  EXPECT_EQ(Omnvar_GetGlobalCount(), 2);
  EXPECT_EQ(Omnvar_GetClientCount(), 2);
  EXPECT_EQ(Omnvar_GetPlayerStateCount(), 2);
  EXPECT_EQ(Omnvar_GetPlayerStateStartIndex(), 4);
  // Covers the four global and client variables, 0 to 3; the player state ones have an index width
  // of their own.
  EXPECT_EQ(Omnvar_GetIndexBits(), 2);
  EXPECT_EQ(Omnvar_GetPlayerStateIndexBits(), 1);
  EXPECT_EQ(Def("global_in_ps")->flags, 0u);

  // Where the values live on each side.
  PlayerState ps{};
  // Each store is addressed relative to its group: index 3 is client slot 3 - 2 = 1, and index 5
  // is player state slot 5 - 4 = 1.
  EXPECT_EQ(Omnvar_GetServerValuePtr(1, 3, &ps), &G_GetGlobalOmnvars()[1]);
  EXPECT_EQ(Omnvar_GetServerValuePtr(3, 3, &ps), &G_GetClientOmnvars(3)[1]);
  EXPECT_EQ(Omnvar_GetServerValuePtr(5, 3, &ps), &ps.omnvars[1]);
  EXPECT_EQ(Omnvar_GetServerValuePtr(6, 3, &ps), nullptr);
  EXPECT_EQ(Omnvar_GetValueForClient(0, 5), &CG_PredictedPlayerState(0)->omnvars[1]);
  Omnvar_InitClientValues(0);
  EXPECT_EQ(Omnvar_GetValueForClient(0, 3)->value, 1u);
  EXPECT_EQ(Omnvar_GetValueForClient(1, 3), nullptr);
}

// The player state takes 95 rows. The two beyond that become client variables, and since clients
// come first in the layout they get 0 and 1 and push ps_0 to 2.
TEST_F(OmnvarTest, The96thPlayerStateRowStaysOutsideThePlayerState) {
  std::string csv;
  for (int i = 0; i < 97; i++) csv += "ps_" + std::to_string(i) + ",0,0,1,c,i,0\n";
  Load(csv);
  EXPECT_EQ(Omnvar_GetPlayerStateCount(), 95);
  EXPECT_EQ(Omnvar_GetClientCount(), 2);
  EXPECT_EQ(Omnvar_FindIndexByName("ps_95"), 0);
  EXPECT_EQ(Omnvar_FindIndexByName("ps_96"), 1);
  EXPECT_EQ(Omnvar_FindIndexByName("ps_0"), 2);
  EXPECT_EQ(Def("ps_95")->flags, OMNVAR_FLAG_PER_CLIENT);
  EXPECT_EQ(Omnvar_GetPlayerStateIndexBits(), 7);
}

TEST_F(OmnvarTest, Row331IsNotLoaded) {
  std::string csv;
  for (int i = 0; i < 331; i++) csv += "v" + std::to_string(i) + ",0,0,0,g,b,0\n";
  Load(csv);
  EXPECT_EQ(Omnvar_GetGlobalCount(), 330);
  EXPECT_EQ(Omnvar_FindIndexByName("v329"), 329);
  EXPECT_EQ(Omnvar_FindIndexByName("v330"), -1);
  EXPECT_EQ(Omnvar_GetIndexBits(), 9);
}

// Letters match in either case: z selects mode 6 and m mode 1. In "xzM" the x is passed over and
// the z counts, while the later M does not add mode 1. A row without letters loads in both modes,
// and "PC" in neither.
TEST_F(OmnvarTest, GameModeFilter) {
  const std::string csv =
      "always,0,0,0,g,b,0\n"
      "zombies,0,0,0,g,b,0,,,Z\n"
      "main,0,0,0,g,b,0,,,m\n"
      "mixed,0,0,0,g,b,0,,,xzM\n"
      "pc,0,0,0,g,b,0,,,PC\n";
  const struct {
    uint32_t mode;
    std::vector<const char*> present, absent;
  } cases[] = {
      {6, {"always", "zombies", "mixed"}, {"main", "pc"}},
      {1, {"always", "main"}, {"zombies", "mixed", "pc"}},
  };
  for (const auto& c : cases) {
    Load(csv, c.mode);
    for (const char* name : c.present) EXPECT_NE(Omnvar_FindIndexByName(name), -1) << c.mode << " " << name;
    for (const char* name : c.absent) EXPECT_EQ(Omnvar_FindIndexByName(name), -1) << c.mode << " " << name;
  }
}

// Rows and columns are counted from 0 in the messages. A number must be used up completely, so
// "12abc" fails instead of reading as 12.
TEST_F(OmnvarTest, BadContentNamesTheTableAndRow) {
  const struct {
    std::string csv;
    const char* message;
  } cases[] = {
      {"ok,0,0,0,g,i,1\nbad,0,0,0,g,i,12abc\n", "mp/omnvars.csv row 1: the integer '12abc' in column 6"},
      {"bad,0,0,0,g,i,0,x,10\n", "mp/omnvars.csv row 0: the integer 'x' in column 7"},
      {"bad,0,0,0,g,i,0,0,99999999999\n", "row 0: the integer '99999999999' in column 8"},
      {"bad,0,0,0,g,f,1.5.2\n", "row 0: the number '1.5.2' in column 6"},
      {"short,0,0,0,g\n", "mp/omnvars.csv has 5 columns; omnvars need columns 0 to 5"},
  };
  for (const auto& c : cases) {
    StringTable* table = nullptr;
    StringTable_ParseCsv(c.csv.c_str(), &table, "mp/omnvars.csv", TestAlloc);
    Q7_EXPECT_COM_ERROR(Omnvar_LoadDefinitionsFromTable(table, 0), ERR_DROP, c.message);
  }
  std::string csv;
  // Names share a limited amount of space: sixteen of 1000 characters fit, and the seventeenth,
  // row 16, is the one reported.
  for (int i = 0; i < 20; i++) csv += std::string(1000, static_cast<char>('a' + i)) + ",0,0,0,g,b,0\n";
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.c_str(), &table, "mp/omnvars.csv", TestAlloc);
  Q7_EXPECT_COM_ERROR(Omnvar_LoadDefinitionsFromTable(table, 0), ERR_DROP, "mp/omnvars.csv row 16: '");
}

// A string omnvar holds a position in the LUI list, so four strings give a maximum of 3 and 2
// bits. An empty default is looked up like the others and needs the "" entry, here at 3.
TEST_F(OmnvarTest, StringsAreLuiConstantStringIndices) {
  Load(
      "title,0,0,0,g,s,MENU_TITLE\n"
      "blank,0,0,0,g,s,\n"
      "count,0,0,0,g,i,4,0,10\n");
  NetConstStrings_Reset();
  const void* strings[] = {"MENU_A", "MENU_TITLE", "MENU_C", ""};
  const NetConstStringList lui = {"ncs_lui_test", NCS_CATEGORY_LUI, 0, 4, strings};
  ASSERT_TRUE(NetConstStrings_AddList(&lui));
  Omnvar_ResolveStringDefaults();
  const OmnvarDef* title = Def("title");
  EXPECT_EQ(title->bits, 2);
  EXPECT_EQ(title->maxValue, 3);
  EXPECT_EQ(Default("title"), 1u);
  EXPECT_EQ(Default("blank"), 3u);
  EXPECT_EQ(Default("count"), 4u);

  OmnvarSlot slot = {0, 0};
  const char* text;
  EXPECT_TRUE(Omnvar_SetStringValue(title, &slot, "MENU_C"));
  EXPECT_EQ(slot.value, 2u);
  EXPECT_TRUE(Omnvar_GetStringValue(title, &slot, &text));
  EXPECT_STREQ(text, "MENU_C");
  EXPECT_FALSE(Omnvar_SetStringValue(title, &slot, "MENU_UNKNOWN"));
  // A string that is not in the list leaves the slot as it was.
  EXPECT_EQ(slot.value, 2u);
  slot.value = 4;
  EXPECT_FALSE(Omnvar_GetStringValue(title, &slot, &text));
  EXPECT_FALSE(Omnvar_SetStringValue(Def("count"), &slot, "MENU_A"));

  Load("missing,0,0,0,g,s,NOT_A_LUI_STRING\n");
  Q7_EXPECT_COM_ERROR(Omnvar_ResolveStringDefaults(), ERR_DROP,
                      "mp/omnvars.csv row 0: the default 'NOT_A_LUI_STRING' of omnvar 'missing'");
  // The list was built from arrays on this test's stack, so it is cleared before they go out of
  // scope.
  NetConstStrings_Reset();
}
