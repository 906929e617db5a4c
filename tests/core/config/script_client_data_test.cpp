/*
 * Checks how the rows of a string table become dvars in an ordered, numbered list, and how that
 * list is checksummed, reset, published and kept within its limits. Tables are built in memory,
 * and the fixture starts every test with a fresh dvar system. The shared game settings enter the
 * list too, in a number that is measured at run time, so expected indexes and row counts are
 * computed from that measurement. Variables registered in code come before the table is loaded,
 * and the indexes follow that order. Errors that end the process run in a child process.
 */
#include "core/config/script_client_data.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <deque>
#include <string>
#include <vector>

#include "bgame/bg_settings.h"
#include "core/config/dvar.h"
#include "core/memory/com_intern.h"
#include "database/db_stringtable.h"

namespace {

// A string table built in memory; rows of {domain, name, type, ui, default, min, max}.
class TableBuilder {
 public:
  // The cells keep raw pointers into text_, which is a deque because its push_back leaves existing
  // elements where they are; a vector could move short strings and leave the pointers dangling.
  // Rows shorter than seven cells are padded with empty texts, so {"c", "typ", "x", "0", "1"} gets
  // blank min and max cells.
  explicit TableBuilder(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {
    for (const auto& row : rows_) {
      for (size_t c = 0; c < 7; c++) {
        text_.push_back(c < row.size() ? row[c] : "");
        cells_.push_back({text_.back().c_str(), 0, 0});
      }
    }
    // The cell pointer is taken only after the loop, since cells_ may reallocate while it grows.
    // Cells lie row by row, so row 2, column 1 is cell 15. The table borrows this memory and must
    // not outlive the builder.
    table_ = {"mp/scriptClientData.csv", 7, static_cast<int32_t>(rows_.size()), cells_.data()};
  }
  const StringTable* Get() const { return &table_; }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::deque<std::string> text_;
  std::vector<StringTableCell> cells_;
  StringTable table_{};
};

// Bitwise CRC-32 (reflected 0xEDB88320, initial and final inversion).
uint32_t ReferenceCrc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The digits are upper case and padded to eight, so 0xAB gives "0x000000AB". The text has 10
// characters and a terminator, which fits the 16 bytes. The checksum test depends on this exact
// form.
std::string HashText(uint32_t hash) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", hash);
  return text;
}

// The listed variables that the shared game settings bring, in registration order.
std::vector<uint32_t> SharedListedHashes() {
  // Starting from an empty dvar system keeps variables of an earlier test out of the result. The
  // system is shut down again at the end, so the caller has to call Dvar_Init before registering
  // anything.
  Dvar_Shutdown();
  Dvar_Init();
  BG_RegisterSharedSettings();
  std::vector<uint32_t> hashes;
  Dvar_ForEach(
      [](Dvar* dvar, void* out) {
        // Either flag is enough to be listed. The lambda captures nothing, so that it can be
        // passed as a plain function pointer, and the vector travels through the out argument.
        if (dvar->flags & (DVAR_SYSTEMINFO | DVAR_CLIENT_SCRIPT)) static_cast<std::vector<uint32_t>*>(out)->push_back(dvar->hash);
      },
      &hashes);
  Dvar_Shutdown();
  return hashes;
}

// How many of them are server variables.
int SharedServerCount() {
  Dvar_Shutdown();
  Dvar_Init();
  BG_RegisterSharedSettings();
  int count = 0;
  // The comparison yields 0 or 1, so the sum counts only variables with the server flag, a subset
  // of those SharedListedHashes collects.
  Dvar_ForEach([](Dvar* dvar, void* out) { *static_cast<int*>(out) += (dvar->flags & DVAR_SYSTEMINFO) != 0; }, &count);
  Dvar_Shutdown();
  return count;
}

class ScriptClientDataTest : public ::testing::Test {
 protected:
  // Both measurements shut the dvar system down when they finish, so Dvar_Init has to come last or
  // the test body would run without one.
  void SetUp() override {
    ScriptClientData_Shutdown();
    shared_ = SharedListedHashes();
    sharedServer_ = SharedServerCount();
    Dvar_Init();
  }
  std::vector<uint32_t> shared_;
  int sharedServer_ = 0;
  // Gives the size as an int, so that it can be added to indexes and subtracted from
  // NCS_DVAR_MAX_COUNT without mixing in unsigned arithmetic.
  int Shared() const { return static_cast<int>(shared_.size()); }
  void TearDown() override {
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
  }
  static Dvar* Find(const char* name) { return Dvar_FindByHash(Dvar_HashName(name)); }
};

// The rows mix long and one-letter spellings of domain and type, bounds that are given, blank or
// left out, and a name that is itself a hash text. The checksum test relies on the name being in
// column 1.
const std::vector<std::vector<std::string>> kRows = {
    {"client", "sc_flag", "bool", "1", "1"},
    {"server", "sc_count", "int", "0", "5", "", ""},
    {"c", "sc_ratio", "float", "0", "0.5", "0", "1"},
    {"s", "sc_name", "string", "0", "hello"},
    {"c", "0x12345678", "i", "", "3", "1", "10"},
    {"c", "sc_open", "f", "0", "2", "", ""},
};

TEST_F(ScriptClientDataTest, TableRowsBecomeListedVariables) {
  // Registered before the table is loaded, so it takes index 1. The next variable has no flags and
  // must stay out of the list.
  Dvar* coded =
      Dvar_RegisterInt(Dvar_HashName("code_client"), "code_client", 1, 0, 9, DVAR_CLIENT_SCRIPT);
  Dvar* unlisted = Dvar_RegisterInt(Dvar_HashName("code_other"), "code_other", 1, 0, 9, 0);
  TableBuilder table(kRows);
  ScriptClientData_InitFromTable(table.Get());

  struct Expect {
    const char* name;
    uint32_t flags;
    uint8_t type;
    // Index before the shared settings are added. Indexes start at 1 and code_client holds the
    // first, so with 10 shared settings they take 2 to 11 and sc_flag, written here as 2, is
    // expected at 12.
    int netIndex;
  } expected[] = {
      {"sc_flag", 0x110 | 0x20000, DVAR_TYPE_BOOL, 2}, {"sc_count", 0x18C, DVAR_TYPE_INT, 3},
      {"sc_ratio", 0x110, DVAR_TYPE_FLOAT, 4},         {"sc_name", 0x18C, DVAR_TYPE_STRING, 5},
      {"0x12345678", 0x110, DVAR_TYPE_INT, 6},         {"sc_open", 0x110, DVAR_TYPE_FLOAT, 7}};
  // The variable registered first, then the shared settings, then the rows.
  for (const Expect& e : expected) {
    Dvar* dvar = Find(e.name);
    ASSERT_NE(dvar, nullptr) << e.name;
    // Client rows carry 0x110 and server rows 0x18C; sc_flag, the one row with "1" in its ui cell,
    // has 0x20000 as well.
    EXPECT_EQ(dvar->flags, e.flags) << e.name;
    EXPECT_EQ(dvar->type, e.type) << e.name;
    int index = -1;
    EXPECT_TRUE(ScriptClientData_GetDvarIndex(dvar, &index));
    EXPECT_EQ(index, e.netIndex + Shared()) << e.name;
  }
  // A name written as a hash text stands for that hash, so the variable is found by the number
  // 0x12345678 as well as by its name.
  EXPECT_EQ(Dvar_FindByHash(0x12345678u), Find("0x12345678"));
  EXPECT_TRUE(Dvar_GetBool(Find("sc_flag")));
  EXPECT_EQ(Dvar_GetInt(Find("sc_count")), 5);
  EXPECT_EQ(Dvar_GetFloat(Find("sc_ratio")), 0.5f);
  EXPECT_STREQ(Dvar_GetString(Find("sc_name")), "hello");
  EXPECT_EQ(Find("0x12345678")->domain.integer.min, 1);
  EXPECT_EQ(Find("0x12345678")->domain.integer.max, 10);

  int index = -1;
  EXPECT_TRUE(ScriptClientData_GetDvarIndex(coded, &index));
  EXPECT_EQ(index, 1);
  // A failed lookup also writes the output: index still holds 1 from the lookup before and must
  // become 0, which is no valid index.
  EXPECT_FALSE(ScriptClientData_GetDvarIndex(unlisted, &index));
  EXPECT_EQ(index, 0);
  Dvar* byIndex = coded;
  // byIndex is set to a real variable before each failing call, so the null afterwards proves that
  // the call cleared it. Valid indexes run from 1 to 256, and 0 and 257 lie just outside.
  EXPECT_FALSE(ScriptClientData_GetByNetIndex(0, &byIndex));
  EXPECT_EQ(byIndex, nullptr);
  byIndex = coded;
  EXPECT_FALSE(ScriptClientData_GetByNetIndex(257, &byIndex));
  EXPECT_EQ(byIndex, nullptr);
  EXPECT_TRUE(ScriptClientData_AddNetConstStrings());
}

TEST_F(ScriptClientDataTest, EmptyBoundsTakeTheWholeRange) {
  TableBuilder table(kRows);
  ScriptClientData_InitFromTable(table.Get());
  Dvar* count = Find("sc_count");
  // Blank min and max cells mean no limit. The extremes are then set and read back to show that
  // they are stored without clamping.
  EXPECT_EQ(count->domain.integer.min, INT_MIN);
  EXPECT_EQ(count->domain.integer.max, INT_MAX);
  for (int value : {INT_MIN, INT_MAX, -1}) {
    Dvar_SetInt(count, value);
    EXPECT_EQ(Dvar_GetInt(count), value);
  }
  Dvar* open = Find("sc_open");
  // The lowest float is -FLT_MAX; FLT_MIN is the smallest positive normal value and would be wrong
  // as a lower bound.
  EXPECT_EQ(open->domain.value.min, -FLT_MAX);
  EXPECT_EQ(open->domain.value.max, FLT_MAX);
}

TEST_F(ScriptClientDataTest, ChecksumCoversTheHashTextsInListOrder) {
  TableBuilder table(kRows);
  ScriptClientData_InitFromTable(table.Get());
  std::string stream;
  // The stream follows the list: the shared settings first, then the rows. Nothing is registered
  // in code here, so no other hash comes before them.
  for (uint32_t hash : shared_) stream += HashText(hash);
  for (const auto& row : kRows) stream += HashText(Dvar_HashName(row[1].c_str()));
  uint32_t checksum = ScriptClientData_GetChecksum();
  EXPECT_EQ(checksum, ReferenceCrc32(stream));

  // A second load is ignored while the list is initialised, and the old dvars would clash with the
  // same names, so both systems are restarted before the swapped table is loaded.
  ScriptClientData_Shutdown();
  Dvar_Shutdown();
  Dvar_Init();
  std::vector<std::vector<std::string>> swapped = kRows;
  // The set of variables stays the same and only two positions change, so a different checksum can
  // come only from the order.
  std::swap(swapped[0], swapped[1]);
  TableBuilder reordered(swapped);
  ScriptClientData_InitFromTable(reordered.Get());
  EXPECT_NE(ScriptClientData_GetChecksum(), checksum);
}

TEST_F(ScriptClientDataTest, ResetAllRestoresDefaults) {
  TableBuilder table(kRows);
  ScriptClientData_ResetAll();  // not initialised: nothing
  ScriptClientData_InitFromTable(table.Get());
  Dvar_SetInt(Find("sc_count"), 2);
  Dvar_SetString(Find("sc_name"), "changed");
  ScriptClientData_ResetAll();
  EXPECT_EQ(Dvar_GetInt(Find("sc_count")), 5);
  EXPECT_STREQ(Dvar_GetString(Find("sc_name")), "hello");
  // So does every level's start, on the server and in the client game.
  Dvar_SetInt(Find("sc_count"), 3);
  BG_RegisterLevelDvars();
  EXPECT_EQ(Dvar_GetInt(Find("sc_count")), 5);
  // A second initialisation is ignored (the rows would now be duplicates).
  ScriptClientData_InitFromTable(table.Get());
}

TEST_F(ScriptClientDataTest, ServerValueTextsAreHeldUntilShutdown) {
  TableBuilder table({{"s", "sc_unique_value", "s", "0", "a value only this test uses"}});
  ScriptClientData_InitFromTable(table.Get());
  // The count is read while the list still holds the text. Afterwards it is compared with one
  // less, not with zero, because the dvar stays registered until TearDown.
  int held = Com_InternStringRefCount("a value only this test uses");
  EXPECT_GE(held, 1);
  ScriptClientData_Shutdown();
  EXPECT_EQ(Com_InternStringRefCount("a value only this test uses"), held - 1);
}

TEST_F(ScriptClientDataTest, MoreServerVariablesThanValueTextsAreNotPublished) {
  // The shared rules' own server variables count too: one more than the value texts in all,
  // and the whole list stays within its limit.
  for (int i = sharedServer_; i <= SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX; i++) {
    std::string name = "sv_var" + std::to_string(i);
    // The loop includes its upper limit, so it adds one more than the free places. With a limit of
    // 4 and 1 shared server variable, i runs from 1 to 4 and the total is 5.
    Dvar_RegisterInt(Dvar_HashName(name.c_str()), name.c_str(), i, 0, 1000, DVAR_SYSTEMINFO);
  }
  // A null table is accepted: the list is then made of the variables registered in code and the
  // shared settings.
  ScriptClientData_InitFromTable(nullptr);
  EXPECT_FALSE(ScriptClientData_AddNetConstStrings());
}

using ScriptClientDataDeathTest = ScriptClientDataTest;

// EXPECT_EXIT runs its statement in a child process, so a fatal load leaves the parent's list
// untouched and every case starts from the same state. The messages are matched as regular
// expressions against the error output. Row indexes count from 0, so the second row is index 1,
// and a repeated name is fatal even when domain and type differ.
TEST_F(ScriptClientDataDeathTest, TableDefectsAreFatal) {
  struct Case {
    std::vector<std::vector<std::string>> rows;
    const char* message;
  } cases[] = {
      {{{"c", "good", "b", "0", "1"}, {"c", "bad name", "b", "0", "1"}},
       "ScriptClientData: invalid name 'bad name' at index 1"},
      {{{"c", "", "b", "0", "1"}}, "ScriptClientData: invalid name '' at index 0"},
      {{{"c", "twice", "b", "0", "1"}, {"s", "twice", "i", "0", "1"}},
       "ScriptClientData: dvar already exists with name twice'"},
      {{{"x", "dom", "b", "0", "1"}},
       "ScriptClientData: unknown domain: 'x'. See documentation in config file."},
      {{{"c", "typ", "x", "0", "1"}},
       "ScriptClientData: unknown type: 'x' for 'typ'. See documentation in config file."},
  };
  for (const Case& c : cases) {
    TableBuilder table(c.rows);
    EXPECT_EXIT(ScriptClientData_InitFromTable(table.Get()), ::testing::ExitedWithCode(255),
                c.message);
  }
}

TEST_F(ScriptClientDataDeathTest, MoreThanTheListHoldsIsFatal) {
  const char* message =
      "ScriptClientData: too many script client data variables, increase NCS_DVAR_MAX_COUNT";
  std::vector<std::vector<std::string>> rows;
  // The limit is inclusive, so the rows and the shared settings come to one too many: with 10
  // shared settings, 247 rows make 257 entries.
  for (int i = 0; i <= NCS_DVAR_MAX_COUNT - Shared(); i++) {
    rows.push_back({"c", "row" + std::to_string(i), "b", "0", "0"});
  }
  TableBuilder table(rows);
  EXPECT_EXIT(ScriptClientData_InitFromTable(table.Get()), ::testing::ExitedWithCode(255), message);
  // The same limit holds for variables registered in code. They are registered inside the child,
  // so the parent can still fill the list below.
  EXPECT_EXIT(
      {
        for (int i = 0; i <= NCS_DVAR_MAX_COUNT; i++) {
          std::string name = "coded" + std::to_string(i);
          Dvar_RegisterBool(Dvar_HashName(name.c_str()), name.c_str(), false, DVAR_CLIENT_SCRIPT);
        }
        ScriptClientData_InitFromTable(nullptr);
      },
      ::testing::ExitedWithCode(255), message);
  // One row fewer fills the list exactly. The last row is then numbered NCS_DVAR_MAX_COUNT -
  // Shared() - 1, because row names count from 0, while its list index is 256.
  rows.pop_back();
  TableBuilder full(rows);
  ScriptClientData_InitFromTable(full.Get());  // exactly 256 fit
  int index = 0;
  EXPECT_TRUE(ScriptClientData_GetDvarIndex(Find(("row" + std::to_string(NCS_DVAR_MAX_COUNT - Shared() - 1)).c_str()), &index));
  EXPECT_EQ(index, 256);
}

}  // namespace
