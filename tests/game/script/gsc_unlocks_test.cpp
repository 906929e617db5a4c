// Unlock answers and item source categories over the project's unlock table and a small item
// table (reference names in column 4, ids in 49, replacements in 50, sources in 52).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "playerdata/player_data_sections.h"

using namespace gsc_test;

namespace {

// IS_ITEM_UNLOCKED is called on an entity, so the tests hand its number to Call. GET_ITEM_SOURCE
// has no entity and goes through CallFunction.
constexpr uint32_t IS_ITEM_UNLOCKED = 0x8225, GET_ITEM_SOURCE = 0x2e9;

// The table's reader drops empty cells between commas: the unused ones hold a dash, and an empty
// source is a row that ends before column 52.
std::string Row(const char* name, const char* id, const char* replacement, const char* source) {
  // 52 cells end at index 51, so a row without a source has no column 52 at all; 53 cells make
  // index 52 the last.
  std::vector<std::string> cells(source[0] ? 53 : 52, "-");
  cells[4] = name;
  cells[49] = id;
  cells[50] = replacement;
  if (source[0]) cells[52] = source;
  std::string line;
  // The comma goes before each cell but the first, so the line never ends in one, which would add
  // an empty cell.
  for (size_t i = 0; i < cells.size(); i++) line += (i ? "," : "") + cells[i];
  return line + "\n";
}

// A file that can't be opened gives an empty string and no error at this point.
std::string ContentTable(const char* name) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UnlockTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    TestRegisterStringTable("mp/unlocktable.csv", ContentTable("mp/unlocktable.csv"));
    TestRegisterStringTable("mp/statstable.csv", Row("defaultweapon_mp", "0x10", "0", "loot") +
                                                     Row("specialty_fastreload", "0x11", "0x12", "") +
                                                     Row("replaced", "0x12", "0", "reward") +
                                                     Row("odd", "0x13", "0", "pruk_entitlement") +
                                                     Row("strange", "0x14", "0", "bartered"));
    // One definition with a single 32-bit field serves both the ranked and the common section.
    builder.Add(0, {.name = "xp", .type = DDL_INT_TYPE, .bits = 32});
    def = builder.Build();
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, def, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, def, 100);
    // The level starts last, with both tables and both section definitions already in place.
    Start();
  }
  void TearDown() override {
    // The definition comes from this fixture's builder, so both sections let go of the pointer
    // before the fixture is destroyed.
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    BuiltinLevelTest::TearDown();
  }
  DDLDefBuilder builder{"mp/playerdata.ddl", 1};
  DDLDef* def = nullptr;
};

TEST_F(UnlockTest, ANameOutsideTheUnlockTableIsTwo) {
  const uint32_t self = Connected(0)->s.number;
  EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, {S("defaultweapon_mp")}).Int(), 1);
  EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, {S("0x10")}).Int(), 1) << "the id names the same item";
  EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, {S("iw_railgun")}).Int(), 2);
  EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, {S("0x99")}).Int(), 2);
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  EXPECT_TRUE(Call(IS_ITEM_UNLOCKED, world->s.number, {S("defaultweapon_mp")}).raised) << "not a player";
  // The call that answered 1 above now raises. This step stays last because the section remains
  // unset until the next SetUp.
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
  EXPECT_TRUE(Call(IS_ITEM_UNLOCKED, self, {S("defaultweapon_mp")}).raised) << "no common data";
}

// In a private match every item is unlocked, unless a true second argument asks for the tables.
TEST_F(UnlockTest, APrivateMatchUnlocksAllUnlessAskedToCheck) {
  const uint32_t self = Connected(0)->s.number;
  Dvar_RegisterBool(BG_DVAR_BOTS_OVERRIDE, "", true, 0);
  // A second argument of 0 counts the same as none and gives 1. With 1 the tables decide: 2 for
  // iw_railgun, which they don't list, and 1 for defaultweapon_mp.
  const struct {
    std::vector<Arg> args;
    int32_t answer;
  } cases[] = {
      {{S("iw_railgun")}, 1},        {{S("iw_railgun"), U()}, 1},       {{S("iw_railgun"), I(0)}, 1},
      {{S("iw_railgun"), I(1)}, 2},  {{S("defaultweapon_mp"), I(1)}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, c.args).Int(), c.answer) << c.args.size();
  EXPECT_TRUE(Call(IS_ITEM_UNLOCKED, G_GetEntities()[ENTITYNUM_WORLD].s.number, {S("iw_railgun")}).raised)
      << "still only for players";
  Dvar_SetBool(Dvar_FindByHash(BG_DVAR_BOTS_OVERRIDE), false);
  EXPECT_EQ(Call(IS_ITEM_UNLOCKED, self, {S("iw_railgun")}).Int(), 2) << "a public match reads the tables";
}

TEST_F(UnlockTest, ItemSourcesByIdAndName) {
  // By name, specialty_fastreload follows its replacement 0x12 to the row "replaced" and answers
  // "reward". By its id 0x11 the replacement is not followed, and the row without a source answers
  // "default". The two 0x4000.... ids answer "mtx" without a row of their own, while 0x77, equally
  // absent, is "invalid". A source word that isn't recognised, such as "bartered", is "invalid"
  // too.
  const struct {
    const char* item;
    const char* source;
  } rows[] = {
      {"defaultweapon_mp", "loot"},   {"0x10", "loot"},         {"specialty_fastreload", "reward"},  // replaced
      {"0x11", "default"},            {"odd", "entitlement"},   {"strange", "invalid"},
      {"0x40000010", "mtx"},          {"0x4000beef", "mtx"},    {"missing", "invalid"},
      {"0x77", "invalid"},
  };
  for (const auto& row : rows) EXPECT_EQ(CallFunction(GET_ITEM_SOURCE, {S(row.item)}).Text(), row.source) << row.item;
}

}  // namespace

namespace {

// Tracker values never refuse: a wrong count, an unknown column or one out of range does nothing.
TEST_F(UnlockTest, TrackerValuesNeverRaise) {
  TestRegisterStringTable("mp/trackercolumns.csv", "3,kills\n120,far\nx,bad\n");
  const uint32_t self = Connected(0)->s.number;
  // In order: a good call, a missing value, one argument too many, column 120, a column that isn't
  // a number, and a name the table lacks.
  for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
           {S("kills"), I(5)}, {S("kills")}, {S("kills"), I(5), I(6)}, {S("far"), I(1)}, {S("bad"), I(1)}, {S("none"), I(1)}}) {
    EXPECT_FALSE(Call(0x8246, self, args).raised) << args.size();
  }
}

}  // namespace
