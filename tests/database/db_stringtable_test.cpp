/*
 * Checks string tables at three levels: hand-built grids for hashing, cell access, searching,
 * sections and checksums, then tables parsed from CSV text, then tables looked up as zone assets.
 * Expected hashes come from a separate reference routine, so a mistake in the tested hash cannot
 * hide in the fixtures. The CSV tests share two process-wide stores, a list of allocated blocks
 * and a map of translations, because the parser and the localizer take plain functions as hooks.
 * Set-up refills the map and tear-down frees the blocks, so a parsed table lives only as long as
 * its test.
 */
#include "database/db_stringtable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/parse.h"
#include "db_test_support.h"
#include "support/expect_error.h"

namespace {

// x31 over the lower-cased signed bytes, computed independently of the code under test.
uint32_t ReferenceHash(const std::string& text) {
  uint32_t h = 0;
  // The signed cast sign-extends high bytes: 0xE9 becomes -23 and enters the sum as 2^32 - 23.
  // Overflow wraps, as unsigned arithmetic defines.
  for (char c : text) h = h * 31 + static_cast<uint32_t>(c >= 'A' && c <= 'Z' ? c + 32 : static_cast<signed char>(c));
  return h;
}

// A table over literal cells, as a zone would hold it.
struct Table {
  // The inner table points into this object's own cell vector, so a copied Table would still refer
  // to the cells of the original.
  std::vector<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};
  Table(const char* name, int columns, std::vector<const char*> values) {
    // A null cell gets hash 0, the same value as an empty string.
    for (const char* v : values) cells.push_back({v, v ? ReferenceHash(v) : 0, 0});
    // The row count is a truncating division, so the column count must not be zero here and a
    // partial last row is not counted.
    table = {name, columns, static_cast<int32_t>(values.size()) / columns, cells.data()};
  }
};

std::vector<void*>& Allocations() {
  static std::vector<void*> blocks;
  return blocks;
}

void* TestAlloc(size_t size) {
  void* p = malloc(size);
  // Recording the block here is what lets tear-down release it, since the parser hands back only
  // the table.
  Allocations().push_back(p);
  return p;
}

void FreeAllocations() {
  for (void* p : Allocations()) free(p);
  // Emptying the list keeps the next tear-down from freeing the same blocks twice.
  Allocations().clear();
}

std::map<std::string, std::string>& Translations() {
  static std::map<std::string, std::string> table;
  return table;
}

// The returned pointer refers to text inside the map and lasts only while that entry is unchanged.
// Null reports a missing key.
const char* Translate(const char* key) {
  auto found = Translations().find(key);
  return found == Translations().end() ? nullptr : found->second.c_str();
}

}  // namespace

TEST(StringTableHash, ReferenceValues) {
  // The last two cases differ by 32, as upper and lower case letters do in Latin-1. Lowering 0xC9
  // would turn -55 into -23, so distinct results show that only A to Z are folded.
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"A", 97},
      {"ab", 97 * 31 + 98},
      {"Ab", 97 * 31 + 98},
      // A byte above 127 is taken as a signed char and not lowered.
      {"\xe9", static_cast<uint32_t>(-23)},
      {"\xc9", static_cast<uint32_t>(-55)},
  };
  for (const auto& c : cases) EXPECT_EQ(StringTable_HashString(c.text), c.hash) << c.text;
  // 32-bit wrap-around.
  EXPECT_EQ(StringTable_HashString("abcdefghijklmnop"), ReferenceHash("abcdefghijklmnop"));
}

TEST(StringTableCells, ReadsAndRanges) {
  Table t("t.csv", 2, {"a", "b", nullptr, "d"});
  EXPECT_EQ(StringTable_GetColumnCount(&t.table), 2);
  EXPECT_EQ(StringTable_GetRowCount(&t.table), 2);
  EXPECT_STREQ(StringTable_GetColumnValueForRow(&t.table, 0, 1), "b");
  EXPECT_STREQ(StringTable_GetColumnValueForRow(&t.table, 1, 1), "d");
  // Pairs are row, then column. The first one lies inside the grid but holds the null cell, which
  // must read as empty text just like a position out of range.
  const int outside[][2] = {{1, 0}, {-1, 0}, {0, -1}, {2, 0}, {0, 2}};
  for (const auto& rc : outside) {
    EXPECT_STREQ(StringTable_GetColumnValueForRow(&t.table, rc[0], rc[1]), "") << rc[0] << "," << rc[1];
  }
  EXPECT_EQ(StringTable_GetRowCount(nullptr), 0);
  EXPECT_STREQ(StringTable_Lookup(nullptr, 0, "a", 1), "");
}

TEST(StringTableSearch, LastRowBackwardFirstRowForward) {
  Table t("t.csv", 2, {"key", "one", "other", "x", "KEY", "two", "key", "three"});
  // Rows 0, 2 and 3 all match without regard to case. The plain lookup takes the last of them,
  // while the range search takes the first.
  EXPECT_STREQ(StringTable_Lookup(&t.table, 0, "key", 1), "three");
  EXPECT_EQ(StringTable_LookupRowNumInRange(&t.table, 0, "key", 0, 4), 0);
  EXPECT_EQ(StringTable_LookupRowNumInRange(&t.table, 0, "Key", 1, 4), 2);
  // The end row is exclusive: row 3 matches, yet the range from 3 to 3 is empty.
  EXPECT_EQ(StringTable_LookupRowNumInRange(&t.table, 0, "key", 3, 3), -1);
  // Here the limit is inclusive and the search runs backward from it. A limit of 99 is cut to the
  // last row, giving 3.
  EXPECT_EQ(StringTable_LookupRowNumUpTo(&t.table, 0, "key", 2), 2);
  EXPECT_EQ(StringTable_LookupRowNumUpTo(&t.table, 0, "key", 1), 0);
  EXPECT_EQ(StringTable_LookupRowNumUpTo(&t.table, 0, "key", 99), 3);
  EXPECT_EQ(StringTable_LookupRowNum(&t.table, 1, "missing"), -1);
  EXPECT_STREQ(StringTable_Lookup(&t.table, 0, "missing", 1), "");
  // A result column out of range yields empty text, unlike a search column out of range, which
  // raises an error.
  EXPECT_STREQ(StringTable_Lookup(&t.table, 0, "other", 5), "");
}

TEST(StringTableSearch, ColumnOutsideTableIsADropError) {
  ComErrorJumpPoint jumpPoint;
  Table t("t.csv", 2, {"a", "b"});
  Q7_EXPECT_COM_ERROR(StringTable_LookupRowNum(&t.table, 2, "a"), ERR_DROP,
                      "Unable to compare against column number 2 - there are only 2 columns");
  Q7_EXPECT_COM_ERROR(StringTable_LookupRowNumInRange(&t.table, 5, "a", 0, 1), ERR_DROP, "column number 5");
  // A negative column would index before the cells: refused the same way.
  Q7_EXPECT_COM_ERROR(StringTable_LookupRowNum(&t.table, -1, "a"), ERR_DROP, "column number -1");
  // Built with one column because the constructor divides by that number, then set to zero. A
  // table without columns reports no match instead of an error.
  Table empty("e.csv", 1, {});
  empty.table.columnCount = 0;
  EXPECT_EQ(StringTable_LookupRowNum(&empty.table, 3, "a"), -1);
}

TEST(StringTableSections, FindSectionAndNext) {
  Table t("s.csv", 2, {"#weapons", "", "ak", "1", "#Perks", "", "fast", "2", "#perks", "", "#maps", ""});
  // Section names are compared with exact case, so "#perks" skips row 2 and finds row 4. An empty
  // prefix, or a name that lacks the prefix, finds nothing.
  EXPECT_EQ(StringTable_FindSection(&t.table, "#perks", "#"), 4);
  EXPECT_EQ(StringTable_FindSection(&t.table, "#Perks", "#"), 2);
  EXPECT_EQ(StringTable_FindSection(&t.table, "#perks", ""), -1);
  EXPECT_EQ(StringTable_FindSection(&t.table, "ak", "#"), -1);
  EXPECT_EQ(StringTable_FindNextSection(&t.table, 1, "#"), 2);
  // Prefixes are separated by semicolons and ignore case: from row 3, "#M" passes over "#perks"
  // and stops at "#maps". Empty pieces, as in "zz;;", match nothing.
  EXPECT_EQ(StringTable_FindNextSection(&t.table, 3, "x;#M"), 5);
  EXPECT_EQ(StringTable_FindNextSection(&t.table, 6, "#"), -1);
  EXPECT_EQ(StringTable_FindNextSection(&t.table, 1, "zz;;"), -1);
}

TEST(StringTableChecksum, NameThenCellsColumnByColumn) {
  Table t("n", 2, {"a", "b", "c", nullptr});
  // Column order: a, c, then b (the null cell adds nothing).
  const std::string bytes = "nacb";
  // A nonzero seed proves that the caller's value is carried into the CRC.
  const uint32_t seed = 0x12345678;
  const uint32_t expected =
      static_cast<uint32_t>(crc32(seed, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  EXPECT_EQ(StringTable_GetChecksum(&t.table, seed), expected);
  // The standard check value: CRC-32 of "123456789" is 0xCBF43926.
  Table check("1234", 2, {"5", "7", "6", "89"});
  // Reading the name, then column 0 (5, 6), then column 1 (7, 89) spells 123456789. Row order
  // would give 123457689.
  EXPECT_EQ(StringTable_GetChecksum(&check.table, 0), 0xCBF43926u);
}

class StringTableCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs the main-thread set-up once per process, however many tests use
    // the fixture.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Loc_ResetForTest();
    Loc_SetStartLanguage(0);
    // Registration has to come before the next line, which finds the dvar by its hash in order to
    // switch it on.
    Loc_RegisterDvars();
    Dvar_SetBool(Dvar_FindByHash(LOC_DVAR_ENABLED), true);
    Translations() = {{"GREETING", "Hello"}, {"FAREWELL", "Bye"}};
    Loc_SetTranslationSourceForTest(Translate);
    Com_InitParse();
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    Dvar_Shutdown();
    FreeAllocations();
  }
  StringTable* Parse(const char* text) {
    StringTable* table = nullptr;
    StringTable_ParseCsv(text, &table, "store.csv", TestAlloc);
    return table;
  }
  static std::vector<std::string> Row(const StringTable* t, int row) {
    std::vector<std::string> cells;
    // The getter returns empty text for a null cell, which matters because a std::string cannot be
    // built from a null pointer.
    for (int c = 0; c < t->columnCount; c++) cells.emplace_back(StringTable_GetColumnValueForRow(t, row, c));
    return cells;
  }
};

TEST_F(StringTableCsvTest, RowsColumnsAndSkippedLines) {
  // The comment line, the blank lines and the line with an empty first cell produce no rows. The
  // short "sword" line is padded to three columns with empty text.
  StringTable* t = Parse("# comment,x,y\n\nid,name,price\n,skipped,line\nsword,blade\n\n");
  EXPECT_STREQ(t->name, "store.csv");
  ASSERT_EQ(t->columnCount, 3);
  ASSERT_EQ(t->rowCount, 2);
  EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"id", "name", "price"}));
  EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"sword", "blade", ""}));
  for (int i = 0; i < 6; i++) EXPECT_EQ(t->values[i].hash, ReferenceHash(t->values[i].string)) << i;
  // Lookups run on the built table like on any other.
  EXPECT_STREQ(StringTable_Lookup(t, 0, "SWORD", 1), "blade");
}

TEST_F(StringTableCsvTest, RunsOfEmptyCellsKeepTheirColumns) {
  // Each comma must advance one column. If neighbouring commas were merged, the first "100" would
  // move from column 3 to column 2.
  StringTable* t = Parse("0,,0,100,,RANK_0,,100,,,,,,,1\n1,,,,,,,,,,,,,,2\n");
  ASSERT_EQ(t->columnCount, 15);
  EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"0", "", "0", "100", "", "RANK_0", "", "100", "", "", "", "", "", "", "1"}));
  EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"1", "", "", "", "", "", "", "", "", "", "", "", "", "", "2"}));
}

TEST_F(StringTableCsvTest, LocalizedCellsAndBackslashes) {
  // After C++ escaping, the third cell is one backslash followed by @FAREWELL. The backslash goes
  // first and the rest is still translated, giving "Bye".
  StringTable* t = Parse("@GREETING,@GREETING,\\@FAREWELL,\\plain,\\\\two\n");
  ASSERT_EQ(t->columnCount, 5);
  // The first cell of a line is never translated; one leading backslash is dropped.
  EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"@GREETING", "Hello", "Bye", "plain", "\\two"}));
  // The hash covers the translated text, so lookups match what the cell displays and not its key.
  EXPECT_EQ(t->values[1].hash, ReferenceHash("Hello"));
}

TEST_F(StringTableCsvTest, MissingTranslationIsADropError) {
  ComErrorJumpPoint jumpPoint;
  StringTable* t = nullptr;
  Q7_EXPECT_COM_ERROR(StringTable_ParseCsv("a,@NOPE\n", &t, "x.csv", TestAlloc), ERR_DROP,
                      "Couldn't find localization entry for 'NOPE'");
  // The error closed the parse sessions: the next table still builds.
  EXPECT_EQ(Parse("k,v\n")->rowCount, 1);
}

TEST_F(StringTableCsvTest, EmptyTextHasOneCellAndNoRows) {
  StringTable* t = Parse("");
  EXPECT_EQ(t->rowCount, 0);
  EXPECT_EQ(t->columnCount, 0);
  // The cell array is allocated even when there are no rows.
  EXPECT_NE(t->values, nullptr);
  EXPECT_STREQ(StringTable_GetColumnValueForRow(t, 0, 0), "");
}

class StringTableAssetTest : public DatabaseTest {};

TEST_F(StringTableAssetTest, FoundByNameElseTheDefaultTable) {
  BeginZone(1, "tables", 0);
  Table def(KeepName("mp/defaultStringTable.csv"), 1, {"default"});
  Table mine(KeepName("mp/mine.csv"), 1, {"mine"});
  for (Table* t : {&def, &mine}) {
    XAssetHeader slot = &t->table;
    DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  }
  g_dbLoad.currentZone = 0;
  const StringTable* out = nullptr;
  // Asset names match without regard to case, and the result arrives both as the return value and
  // through the out pointer.
  const StringTable* found = StringTable_GetAsset("mp/MINE.csv", &out);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, out);
  EXPECT_STREQ(StringTable_GetColumnValueForRow(found, 0, 0), "mine");
  // An unknown name falls back to the default table registered above, and the out pointer may be
  // null.
  const StringTable* missing = StringTable_GetAsset("mp/missing.csv", nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(StringTable_GetColumnValueForRow(missing, 0, 0), "default");
}
