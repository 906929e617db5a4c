// String-table and configuration-variable builtins, called by id as scripts call them, over a
// small sectioned table whose rows are counted by hand: registered as parsed, and as the zone
// tool writes it into a zone that the database reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_local.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Checks table lookups and configuration variables through their builtin ids. The table fixture
// puts kCsv in place before it calls Start, either by parsing it directly or by building a zone
// file and reading that. TableSourceTest runs its cases once for each of the two ways, so both
// must give the same cells, row numbers and section ranges. The variable fixture has no prepared
// data: its tests write with SET_DVAR and read back through the getters or straight from the
// variable.
constexpr uint32_t TABLE_LOOKUP = 0x1bb, TABLE_LOOKUP_ISTRING = 0x1bd, TABLE_LOOKUP_ROW_NUM = 0x1bf,
                   TABLE_LOOKUP_BY_ROW = 0x1bc, TABLE_LOOKUP_ISTRING_BY_ROW = 0x1be, TABLE_LOOKUP_IN_SECTION = 0x296,
                   TABLE_GET_SECTION_RANGE = 0x297, TABLE_LOOKUP_IN_ROWS = 0x298, TABLE_GET_ROW_COUNT = 0x29d,
                   TABLE_GET_COLUMN_COUNT = 0x29e, TABLE_EXISTS = 0x1c0, SET_DVAR = 0x34, SET_DVAR_IF_UNINITIALIZED = 0x36,
                   GET_DVAR = 0x39, GET_DVAR_INT = 0x3a, GET_DVAR_FLOAT = 0x3b, GET_DVAR_VECTOR = 0x3c;

constexpr const char* kTable = "mp/q7_sections.csv";
// Rows 0-2 the weapons section, 3-5 the perks section; row 6 begins with no header word.
constexpr const char* kCsv =
    "list_weapons,name,damage\n"
    "ak,ak,30\n"
    "m4,m4,25\n"
    "List_perks,name,cost\n"
    "ak,quick,5\n"
    "fast,fast,3\n"
    "plain,x,y\n";

class TableBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    if (FromZoneTool()) {
      LoadToolZone();
    } else {
      // Registered as a zone's table: a table of zone 0 is the default (missing) one.
      const uint16_t zone = g_dbLoad.currentZone.load();
      // The current zone is global state that marks what gets registered. It is 1 for this one
      // table and then goes back to the saved value, so that later registrations are not marked
      // with it.
      g_dbLoad.currentZone = 1;
      TestRegisterStringTable(kTable, kCsv);
      g_dbLoad.currentZone = zone;
    }
    Start();
  }
  // SetUp calls this on the finished object, so the override in a derived fixture decides. A call
  // from the constructor would still reach this version.
  virtual bool FromZoneTool() const { return false; }

  // The table's zone as the zone tool builds it from a manifest, read as a loaded zone file.
  void LoadToolZone() {
    zonefiles::ZoneFolder folder;
    folder.Write("src/sections.csv", kCsv);
    // The manifest line gives the asset type, the name the table gets in the zone, and the source
    // file in the folder. Lookups use the middle name, not the path of the source.
    folder.Write("q7_sections.txt", std::string("stringtable ") + kTable + " src/sections.csv\n");
    folder.Build("q7_sections");
    std::ifstream in(folder.dir / "q7_sections.ff", std::ios::binary);
    zoneFile_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A fatal failure leaves just this function. SetUp still goes on to Start, and GoogleTest then
    // skips the test body.
    ASSERT_FALSE(zoneFile_.empty());
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(1, "q7_sections", 0)];
    zone->data = zoneFile_.data();
    zone->dataSize = zoneFile_.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
    ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_STRINGTABLE, kTable)) << "the zone holds the table";
  }
  // Holds the bytes that zone->data points into. It is a member so that they outlive LoadToolZone,
  // and it must not be resized or reassigned while the zone is in use.
  std::vector<uint8_t> zoneFile_;
  // Lists an array's integers, oldest first, so a range reads as start and then end. A result that
  // is no array gives an empty list, which matches none of the expected ranges.
  static std::vector<int32_t> Ints(const Result& r) {
    std::vector<int32_t> out;
    if (r.value.type != VAR_POINTER) return out;
    const uint32_t array = r.value.u.pointerValue;
    for (uint32_t c = Scr_GetLastChild(array); c; c = Scr_GetPrevSibling(array, c)) {
      out.push_back(Scr_GetChildValue(array, c).intValue);
    }
    return out;
  }
};

// The section cases over either source of the table.
class TableSourceTest : public TableBuiltinTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool FromZoneTool() const override { return GetParam(); }
};

TEST_P(TableSourceTest, TextResults) {
  // The key "ak" stands in rows 1 and 4, so the answer shows which rows were searched: 30 comes
  // from the weapons section and 5 from the perks section. The last argument of a section lookup
  // lists the prefixes of header words, parted by semicolons and compared without regard to case,
  // as "List_perks" ends the weapons section under "list_". An end row is exclusive: rows 2 to 4
  // cover 2 and 3 and miss the "ak" in row 4.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    const char* expected;
  } rows[] = {
      {"the result column of the match", TABLE_LOOKUP, {S(kTable), I(0), S("m4"), I(2)}, "25"},
      {"a cell by row and column", TABLE_LOOKUP_BY_ROW, {S(kTable), I(2), I(1)}, "m4"},
      {"a cell outside the table is empty", TABLE_LOOKUP_BY_ROW, {S(kTable), I(99), I(1)}, ""},
      {"the match inside the weapons section", TABLE_LOOKUP_IN_SECTION,
       {S(kTable), I(0), S("ak"), I(2), S("list_weapons"), S("list_")}, "30"},
      {"the same key inside the perks section", TABLE_LOOKUP_IN_SECTION,
       {S(kTable), I(0), S("ak"), I(2), S("List_perks"), S("end_;list_")}, "5"},
      {"a row of another section is not searched", TABLE_LOOKUP_IN_SECTION,
       {S(kTable), I(0), S("fast"), I(2), S("list_weapons"), S("list_")}, ""},
      {"a key that begins no section", TABLE_LOOKUP_IN_SECTION,
       {S(kTable), I(0), S("plain"), I(1), S("plain"), S("list_")}, ""},
      {"the first match in the rows", TABLE_LOOKUP_IN_ROWS, {S(kTable), I(0), S("ak"), I(2), I(3), I(7)}, "5"},
      {"the end row is not searched", TABLE_LOOKUP_IN_ROWS, {S(kTable), I(0), S("ak"), I(2), I(2), I(4)}, ""},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_EQ(r.Text(), row.expected) << row.what;
  }
}

TEST_F(TableBuiltinTest, LocalizedCells) {
  const Result byKey = CallFunction(TABLE_LOOKUP_ISTRING, {S(kTable), I(0), S("fast"), I(1)});
  ASSERT_EQ(byKey.value.type, VAR_ISTRING);
  EXPECT_EQ(std::string(SL_ConvertToString(byKey.value.u.stringValue)), "fast");
  // The row comes before the column: row 1, column 2 is "30", while the two swapped would give
  // "m4".
  const Result byRow = CallFunction(TABLE_LOOKUP_ISTRING_BY_ROW, {S(kTable), I(1), I(2)});
  ASSERT_EQ(byRow.value.type, VAR_ISTRING);
  EXPECT_EQ(std::string(SL_ConvertToString(byRow.value.u.stringValue)), "30");
}

TEST_P(TableSourceTest, RowsCountsAndRanges) {
  EXPECT_EQ(CallFunction(TABLE_LOOKUP_ROW_NUM, {S(kTable), I(0), S("fast")}).Int(), 5);
  EXPECT_EQ(CallFunction(TABLE_LOOKUP_ROW_NUM, {S(kTable), I(0), S("fast"), I(4)}).Int(), -1) << "past the last row";
  EXPECT_EQ(CallFunction(TABLE_LOOKUP_ROW_NUM, {S(kTable), I(0), S("none")}).Int(), -1);
  EXPECT_EQ(CallFunction(TABLE_GET_ROW_COUNT, {S(kTable)}).Int(), 7);
  EXPECT_EQ(CallFunction(TABLE_GET_COLUMN_COUNT, {S(kTable)}).Int(), 3);
  // A range is the header's row and the row after the section's last one, so 0 and 3 stand for
  // rows 0 to 2. The perks range of 3 and 7 takes in row 6 too, since no later header word ends
  // the section.
  EXPECT_EQ(Ints(CallFunction(TABLE_GET_SECTION_RANGE, {S(kTable), S("list_weapons"), S("list_")})),
            (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(Ints(CallFunction(TABLE_GET_SECTION_RANGE, {S(kTable), S("List_perks"), S("list_")})),
            (std::vector<int32_t>{3, 7}))
      << "the last section runs to the end of the table";
  EXPECT_EQ(CallFunction(TABLE_GET_SECTION_RANGE, {S(kTable), S("plain"), S("list_")}).Text(), "")
      << "a row without a header word is no section";
}

INSTANTIATE_TEST_SUITE_P(ParsedAndZoneTool, TableSourceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ZoneTool" : "Parsed"; });

TEST_F(TableBuiltinTest, MissingTablesGiveNoResult) {
  const char* missing = "mp/q7_missing.csv";
  // One list of six arguments serves all four ids. TABLE_LOOKUP gets two more than it uses and the
  // section lookup gets integers in place of its section texts, yet with no table neither raises
  // an error.
  for (uint32_t id : {TABLE_LOOKUP, TABLE_LOOKUP_ISTRING, TABLE_LOOKUP_IN_SECTION, TABLE_LOOKUP_IN_ROWS}) {
    const Result r = CallFunction(id, {S(missing), I(0), S("ak"), I(1), I(0), I(1)});
    EXPECT_FALSE(r.raised) << std::hex << id;
    EXPECT_FALSE(r.pushed) << std::hex << id << ": undefined, not \"\"";
  }
  EXPECT_FALSE(CallFunction(TABLE_LOOKUP_ROW_NUM, {S(missing), I(0), S("ak")}).pushed);
  EXPECT_FALSE(CallFunction(TABLE_LOOKUP_BY_ROW, {S(missing), I(0), I(0)}).pushed);
  EXPECT_FALSE(CallFunction(TABLE_GET_SECTION_RANGE, {S(missing), S("a"), S("b")}).pushed);
  EXPECT_EQ(CallFunction(TABLE_GET_ROW_COUNT, {S(missing)}).Int(), 0);
  EXPECT_EQ(CallFunction(TABLE_GET_COLUMN_COUNT, {S(missing)}).Int(), 0);
  // This has to stay below the lookups: it shows that asking for an absent table does not make it
  // exist.
  EXPECT_EQ(CallFunction(TABLE_EXISTS, {S(missing)}).Int(), 0) << "also after the lookups above";
  EXPECT_EQ(CallFunction(TABLE_EXISTS, {S(kTable)}).Int(), 1);
  EXPECT_FALSE(CallFunction(TABLE_LOOKUP, {S(kTable), I(0), S("none"), I(1)}).pushed) << "no match: nothing";
}

TEST_F(TableBuiltinTest, TooFewArgumentsRefused) {
  // Each count is one less than the shortest call the tests above make with that id, such as 3
  // where TABLE_LOOKUP takes 4.
  const struct {
    uint32_t id;
    int count;
  } rows[] = {{TABLE_LOOKUP, 3}, {TABLE_LOOKUP_ISTRING, 3}, {TABLE_LOOKUP_ROW_NUM, 2}, {TABLE_LOOKUP_BY_ROW, 2},
              {TABLE_LOOKUP_IN_SECTION, 5}, {TABLE_GET_SECTION_RANGE, 2}, {TABLE_LOOKUP_IN_ROWS, 5},
              {TABLE_EXISTS, 0}};
  for (const auto& row : rows) {
    std::vector<Arg> args = {S(kTable)};
    while (static_cast<int>(args.size()) < row.count) args.push_back(I(0));
    // The loop has already padded short lists, so this matters for a count of 0, where it drops
    // the table name.
    args.resize(row.count, I(0));
    EXPECT_TRUE(CallFunction(row.id, args).raised) << std::hex << row.id << " with " << row.count;
  }
}

class DvarBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // Reads the variable without the getter builtins, so a setter is checked on its own. The names
  // passed here have been set beforehand.
  static std::string Value(const char* name) { return Dvar_GetValueText(Dvar_FindByName(name)); }
};

TEST_F(DvarBuiltinTest, SetDvarStoresQuoteSafeText) {
  EXPECT_FALSE(CallFunction(SET_DVAR, {S("q7t_greeting"), S("say \"hi\"")}).raised);
  EXPECT_EQ(Value("q7t_greeting"), "say 'hi'");
  EXPECT_FALSE(CallFunction(SET_DVAR, {S("q7t_number"), I(12)}).raised);
  EXPECT_EQ(CallFunction(GET_DVAR_INT, {S("q7t_number")}).Int(), 12);
  EXPECT_FALSE(CallFunction(SET_DVAR, {S("0x00c0ffee"), S("by hash")}).raised);
  EXPECT_EQ(CallFunction(GET_DVAR, {S("0x00c0ffee")}).Text(), "by hash") << "a 0x name is the hash itself";
  EXPECT_TRUE(CallFunction(SET_DVAR, {S("bad name"), S("1")}).raised);
}

TEST_F(DvarBuiltinTest, SetIfUninitialized) {
  CallFunction(SET_DVAR, {S("q7t_zero"), S("0")});
  CallFunction(SET_DVAR, {S("q7t_empty"), S("")});
  // An empty text counts as not initialized and is replaced, while "0" is a value and stays.
  const struct {
    const char* name;
    const char* expected;
  } rows[] = {{"q7t_zero", "0"}, {"q7t_empty", "set"}, {"q7t_absent", "set"}};
  for (const auto& row : rows) {
    EXPECT_FALSE(CallFunction(SET_DVAR_IF_UNINITIALIZED, {S(row.name), S("set")}).raised) << row.name;
    EXPECT_EQ(Value(row.name), row.expected) << row.name;
  }
  EXPECT_TRUE(CallFunction(SET_DVAR_IF_UNINITIALIZED, {S("q7t_zero"), S("a"), S("b")}).raised);
}

TEST_F(DvarBuiltinTest, ReadsWithDefaults) {
  CallFunction(SET_DVAR, {S("q7t_float"), S("2.5")});
  EXPECT_EQ(CallFunction(GET_DVAR, {S("q7t_float")}).Text(), "2.5");
  EXPECT_NEAR(CallFunction(GET_DVAR_FLOAT, {S("q7t_float")}).Float(), 2.5f, 1e-6f);
  EXPECT_EQ(CallFunction(GET_DVAR, {S("q7t_none")}).Text(), "");
  // The default is answered but not stored: the next read still finds no variable and answers its
  // own default of 7.
  EXPECT_EQ(CallFunction(GET_DVAR, {S("q7t_none"), S("fallback")}).Text(), "fallback");
  EXPECT_EQ(CallFunction(GET_DVAR_INT, {S("q7t_none"), I(7)}).Int(), 7);
  EXPECT_TRUE(CallFunction(GET_DVAR, {}).raised);
  EXPECT_TRUE(CallFunction(GET_DVAR, {S("a"), S("b"), S("c")}).raised);
}

TEST_F(DvarBuiltinTest, VectorTexts) {
  // Three numbers may stand bare with spaces between them or in parentheses with commas; commas
  // without parentheses are refused. The zeros in refused rows are fillers, as the loop moves on
  // before it compares them.
  const struct {
    const char* text;
    bool refused;
    float x, y, z;
  } rows[] = {
      {"(1, 2, 3)", false, 1, 2, 3},
      {"1 2 3", false, 1, 2, 3},
      {"-0.5 0 4", false, -0.5f, 0, 4},
      {"1,2,3", true, 0, 0, 0},
      {"1 2", true, 0, 0, 0},
  };
  for (const auto& row : rows) {
    CallFunction(SET_DVAR, {S("q7t_vector"), S(row.text)});
    const Result r = CallFunction(GET_DVAR_VECTOR, {S("q7t_vector")});
    EXPECT_EQ(r.raised, row.refused) << row.text;
    if (row.refused) continue;
    EXPECT_EQ(r.Vector(), (std::vector<float>{row.x, row.y, row.z})) << row.text;
  }
  EXPECT_EQ(CallFunction(GET_DVAR_VECTOR, {S("q7t_no_vector")}).Vector(), (std::vector<float>{0, 0, 0}));
}

}  // namespace
