// Leaderboard definitions and cells: the virtual definitions built on a base, the shown
// columns, the values of computed columns and the texts of each column type.

#include <gtest/gtest.h>

#include <string>

#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "online/community/leaderboard.h"

namespace {

// Builds leaderboard definitions by hand, registers them as database assets, and checks what the
// leaderboard code makes of them: lookup by name, column visibility, cell values and cell texts. A
// virtual definition lists its own columns and takes their types from the base it names. Cells are
// formatted against the definition held in the shared read result, so the fixture's Cell helper
// sets it before each call. Column fills in the fields the tests vary and leaves the others zero
// or empty.
LbColumnDef Column(const char* name, int id, int type, int precision = 0, uint8_t hidden = 0, int a = 0, int b = 0) {
  return {name, id, 0, hidden, 0, "", type, precision, 0, a, b};
}

// Tests pick these by array position, for example 5 for kd and 7 for score, so a new entry belongs
// at the end. The second field is the column id, which for this board is also the slot in
// LbRow::columns. The last two arguments of kd are the ids of kills and deaths.
LbColumnDef s_baseColumns[] = {
    Column("kills", 1, LBCOL_TYPE_NUMBER),
    Column("deaths", 2, LBCOL_TYPE_NUMBER),
    Column("xp", 3, LBCOL_TYPE_LEVELXP, 0, 1),
    Column("prestige", 4, LBCOL_TYPE_PRESTIGE, 0, 1),
    Column("secret", 5, LBCOL_TYPE_NUMBER, 0, 1),
    Column("kd", LB_COLUMN_RATIO_MILLI, LBCOL_TYPE_NUMBER, 3, 0, 1, 2),
    Column("division", 6, LBCOL_TYPE_DIVISION, 0, 1),
    Column("score", LB_COLUMN_RATING, LBCOL_TYPE_NUMBER),
};
// The 8 must equal the length of s_baseColumns. The 3 and 4 after it are the ids of the experience
// and prestige columns, not their positions.
LeaderboardDef s_base = {"LB_TEST_BASE", 700, 13100, 8, 3, 4, s_baseColumns, LB_UPDATE_SERVICE, 0xff};

// Each entry gives a name, an id and two operand ids. No base column has id 77, so that entry
// comes out as a plain number.
VirtualLbColumnDef s_virtualColumns[] = {
    {"kills", 1, 0, 0},
    {"xp", 3, 0, 0},
    {"ratio", LB_COLUMN_RATIO_PERCENT_CUSTOM, 1, 2},
    {"missing", 77, 0, 0},
};
VirtualLeaderboardDef s_virtual = {"LB_TEST_VIRTUAL", "LB_TEST_BASE", 900, 13100, s_virtualColumns, 4};
VirtualLeaderboardDef s_orphan = {"LB_TEST_ORPHAN", "LB_NO_SUCH_BASE", 901, 1, s_virtualColumns, 4};

class LeaderboardDefTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    LB_ResetForTest();
    BeginZone(1, "leaderboards", 0);
    XAssetHeader slot = &s_base;
    DB_AddXAsset(ASSET_TYPE_LEADERBOARDDEF, &slot);
    for (VirtualLeaderboardDef* v : {&s_virtual, &s_orphan}) {
      slot = v;
      DB_AddXAsset(ASSET_TYPE_VIRTUALLEADERBOARDDEF, &slot);
    }
    g_dbLoad.currentZone = 0;
  }
  void TearDown() override {
    // Cell leaves the read result pointing at the last definition it was given, which may be a
    // test's local, so the leaderboard state is reset before the database is torn down.
    LB_ResetForTest();
    // The hooks are global; emptying them keeps one test's functions from answering in the next.
    LB_SetProgressionHooks({});
    DatabaseTest::TearDown();
  }
  // The text of a cell of the definition made current.
  std::string Cell(const LeaderboardDef* def, const LbColumnDef* column, const LbRow& row,
                   const Material** icon = nullptr) {
    // LB_FormatCell takes no definition and uses the one in the read result.
    LB_GetReadResult()->def = def;
    const Material* got = nullptr;
    std::string text = LB_FormatCell(column, &row, &got);
    // Written even when null, so a caller reusing one variable does not see the icon of an earlier
    // cell.
    if (icon) *icon = got;
    return text;
  }
};

TEST_F(LeaderboardDefTest, DefinitionsByNameAndVirtualOnesBuiltOnTheirBase) {
  const LeaderboardDef* base = LB_FindDef("LB_TEST_BASE");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->id, 700);
  EXPECT_EQ(LB_FindDef("LB_NOT_THERE"), nullptr);
  EXPECT_EQ(LB_FindDef(nullptr), nullptr);
  EXPECT_EQ(LB_FindDef("LB_TEST_ORPHAN"), nullptr) << "a missing base gives no definition";

  const LeaderboardDef* def = LB_FindDef("LB_TEST_VIRTUAL");
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->name, "LB_TEST_VIRTUAL");
  EXPECT_EQ(def->id, 900);
  // The base is a service board, yet a definition built from a virtual one is custom, which
  // changes how row slots are read. The track mask does carry over from the base.
  EXPECT_EQ(def->updateType, LB_UPDATE_CUSTOM);
  EXPECT_EQ(def->trackMask, 0xffu);
  EXPECT_EQ(def->xpColumnId, 3);
  // The base has a prestige column, but none of the four virtual columns carries its id, so the
  // built definition has none.
  EXPECT_EQ(def->prestigeColumnId, -1);
  ASSERT_EQ(def->columnCount, 4);
  const struct {
    int id, type, precision, a, b;
    const char* name;
  } columns[] = {
      {1, LBCOL_TYPE_NUMBER, 0, 0, 0, "kills"},
      {3, LBCOL_TYPE_LEVELXP, 0, 0, 0, "xp"},
      {LB_COLUMN_RATIO_PERCENT_CUSTOM, LBCOL_TYPE_PERCENT, 2, 1, 2, "ratio"},
      {77, LBCOL_TYPE_NUMBER, 0, 0, 0, "missing"},
  };
  for (int i = 0; i < 4; i++) {
    const LbColumnDef& c = def->columns[i];
    EXPECT_EQ(c.id, columns[i].id) << i;
    EXPECT_EQ(c.type, columns[i].type) << i;
    EXPECT_EQ(c.precision, columns[i].precision) << i;
    EXPECT_EQ(c.operandA, columns[i].a) << i;
    EXPECT_EQ(c.operandB, columns[i].b) << i;
    EXPECT_STREQ(c.name, columns[i].name) << i;
  }
  // Hidden columns of the rank types survive as visible ones; an ordinary hidden one does not.
  EXPECT_EQ(LB_GetVisibleColumn(def, 1)->id, 3);
}

TEST_F(LeaderboardDefTest, VisibleColumnsAndTheSocialColumnsPastThem) {
  // Shown: kills, deaths, xp, prestige, kd, division, score (secret is hidden).
  const int shown[] = {1, 2, 3, 4, LB_COLUMN_RATIO_MILLI, 6, LB_COLUMN_RATING};
  // Position counts shown columns, not array entries: secret is skipped, so position 4 is kd,
  // which sits at index 5. Experience, prestige and division are flagged hidden and still appear
  // because of their types.
  for (int i = 0; i < 7; i++) {
    ASSERT_NE(LB_GetVisibleColumn(&s_base, i), nullptr) << i;
    EXPECT_EQ(LB_GetVisibleColumn(&s_base, i)->id, shown[i]) << i;
    EXPECT_EQ(LB_GetVisibleColumnSocial(&s_base, i)->id, shown[i]) << i;
  }
  EXPECT_EQ(LB_GetVisibleColumn(&s_base, 7), nullptr);
  EXPECT_EQ(LB_GetVisibleColumn(&s_base, -1), nullptr);
  EXPECT_EQ(LB_GetVisibleColumn(nullptr, 0), nullptr);
  // Past the seven shown columns the social variant returns extra columns instead of null;
  // position 9 gives the same one as 7.
  EXPECT_EQ(LB_GetVisibleColumnSocial(&s_base, 7)->id, LB_COLUMN_SOCIAL_ALWAYS);
  EXPECT_EQ(LB_GetVisibleColumnSocial(&s_base, 8)->id, LB_COLUMN_SOCIAL_FRIEND);
  EXPECT_EQ(LB_GetVisibleColumnSocial(&s_base, 9)->id, LB_COLUMN_SOCIAL_ALWAYS);
  // Lookup by id ignores the hidden flag.
  EXPECT_EQ(LB_FindColumnById(&s_base, 5)->name, std::string("secret"));
  EXPECT_EQ(LB_FindColumnById(&s_base, 99), nullptr);
}

TEST_F(LeaderboardDefTest, ComputedColumnsDivideByOneForZero) {
  LbRow row;
  const struct {
    int kills, deaths;
    const char* text;
  } cases[] = {
      {30, 0, "30000"}, {30, 20, "1500"}, {-7, 2, "-3500"}, {0, 0, "0"},
  };
  // The kd column shows value × 1000 / deaths with precision 3.
  LbColumnDef kd = s_baseColumns[5];
  // With precision 0 the cell shows the raw thousandths: 30 kills and 20 deaths give 30 × 1000 /
  // 20 = 1500, and 0 deaths divide by 1, giving 30000.
  kd.precision = 0;
  for (const auto& c : cases) {
    row.columns[1] = c.kills;
    row.columns[2] = c.deaths;
    EXPECT_EQ(Cell(&s_base, &kd, row), c.text) << c.kills << "/" << c.deaths;
  }
  row.columns[1] = 3;
  row.columns[2] = 2;
  // 3 × 1000 / 2 is 1500; precision 3 scales it to 1.5, printed with two decimals.
  EXPECT_EQ(Cell(&s_base, &s_baseColumns[5], row), "1.50");
  // The rating column reads slot 0, the count column slot 9.
  row.columns[0] = 12;
  row.columns[9] = 4;
  EXPECT_EQ(LB_GetColumnValue(&s_base, &row, &s_baseColumns[7]), 12);
  LbColumnDef count = Column("games", LB_COLUMN_COUNT_UP, LBCOL_TYPE_NUMBER);
  EXPECT_EQ(LB_GetColumnValue(&s_base, &row, &count), 4);
}

TEST_F(LeaderboardDefTest, CustomDefinitionsReadValuesPackedInDefinitionOrder) {
  const LeaderboardDef* def = LB_FindDef("LB_TEST_VIRTUAL");
  ASSERT_NE(def, nullptr);
  LbRow row;
  row.rating = 5;
  // Slots: kills 0, xp 1, missing 2 (the ratio's id is not a custom column).
  row.columns[0] = 9;
  row.columns[1] = 2400;
  // This slot belongs to the column with id 77. The ratio's second operand is the column id 2, not
  // slot 2, so 77 must not become the divisor: 9 × 10000 / 1 is 90000, shown with precision 2 as
  // 900.00%.
  row.columns[2] = 77;
  EXPECT_EQ(Cell(def, &def->columns[0], row), "9");
  EXPECT_EQ(Cell(def, &def->columns[3], row), "77");
  // The ratio: kills × 10000 / slot of column 2, which this definition lacks (read as 0, so 1).
  EXPECT_EQ(Cell(def, &def->columns[2], row), "900.00%");
}

TEST_F(LeaderboardDefTest, NumbersAndDurationsByPrecisionAndRange) {
  // A time value counts units of 10^-precision seconds, so 59990 at precision 3 is 59.99 seconds.
  // The plain type drops the sign and rounds to whole seconds from a minute up: -905 at precision
  // 1 is 90.5, shown as 1 minute 31. From an hour up it leaves the seconds out. The full type
  // keeps them with one decimal: 615 at precision 1 is 61.5, shown as 1 minute 01.5.
  const struct {
    int type, precision, value;
    const char* text;
  } cases[] = {
      {LBCOL_TYPE_NUMBER, 0, -42, "-42"},
      {LBCOL_TYPE_BIGNUMBER, 2, 12345, "123.45"},
      {LBCOL_TYPE_COUNT, 1, 5, "0.50"},
      {LBCOL_TYPE_PERCENT, 2, 5050, "50.50%"},
      {LBCOL_TYPE_TIME, 3, 59999, "60.00MENU_SECONDS_ABBREVIATION"},  // %.2f rounds the text only
      {LBCOL_TYPE_TIME, 3, 59990, "59.99MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME, 0, 60, "01MENU_MINUTES_ABBREVIATION 00MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME, 1, -905, "01MENU_MINUTES_ABBREVIATION 31MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME, 0, 3600 + 120, "01MENU_HOURS_ABBREVIATION 02MENU_MINUTES_ABBREVIATION"},
      {LBCOL_TYPE_TIME, 0, 2 * 86400 + 3 * 3600 + 4 * 60,
       "2MENU_DAYS_ABBREVIATION 03MENU_HOURS_ABBREVIATION 04MENU_MINUTES_ABBREVIATION"},
      {LBCOL_TYPE_TIME_FULL, 1, 75, "07.5MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME_FULL, 1, 615, "01MENU_MINUTES_ABBREVIATION 01.5MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME_FULL, 0, 3725,
       "01MENU_HOURS_ABBREVIATION 02MENU_MINUTES_ABBREVIATION 05.0MENU_SECONDS_ABBREVIATION"},
      {LBCOL_TYPE_TIME_FULL, 0, 86400 + 61,
       "1MENU_DAYS_ABBREVIATION 00MENU_HOURS_ABBREVIATION 01MENU_MINUTES_ABBREVIATION 01.0MENU_SECONDS_ABBREVIATION"},
  };
  for (const auto& c : cases) {
    // Id 1 makes the cell read slot 1 of the row, where the value is put below.
    LbColumnDef column = Column("c", 1, c.type, c.precision);
    LbRow row;
    row.columns[1] = c.value;
    EXPECT_EQ(Cell(&s_base, &column, row), c.text) << c.type << " " << c.value;
  }
}

// Made-up addresses that are compared and not dereferenced here.
const Material* const kRankIcon = reinterpret_cast<const Material*>(0x10);
const Material* const kDivisionIcon = reinterpret_cast<const Material*>(0x20);
int s_seenXp, s_seenPrestige;
int64_t s_seenRank;
const char* RankText(int xp, int prestige) {
  s_seenXp = xp;
  s_seenPrestige = prestige;
  return "LEVEL";
}
const Material* RankIcon(int xp, int prestige) {
  s_seenXp = xp;
  s_seenPrestige = prestige;
  return kRankIcon;
}
const Material* DivisionIcon(int value, int64_t rank) {
  // Shares s_seenXp with the rank hooks, so a check on it must directly follow the cell it is
  // about.
  s_seenXp = value;
  s_seenRank = rank;
  return kDivisionIcon;
}

TEST_F(LeaderboardDefTest, RankAndDivisionCellsFromTheirColumns) {
  LB_SetProgressionHooks({RankText, RankIcon, DivisionIcon});
  LbRow row;
  row.rank = 3;
  row.columns[3] = 48000;  // experience
  row.columns[4] = 2;      // prestige
  const Material* icon = nullptr;
  EXPECT_EQ(Cell(&s_base, &s_baseColumns[2], row, &icon), "LEVEL");
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(s_seenXp, 48000);
  EXPECT_EQ(s_seenPrestige, 2);
  // Prestige and division cells carry an icon and no text, while the experience cell above is text
  // without an icon.
  EXPECT_EQ(Cell(&s_base, &s_baseColumns[3], row, &icon), "");
  EXPECT_EQ(icon, kRankIcon);
  EXPECT_EQ(Cell(&s_base, &s_baseColumns[6], row, &icon), "");
  EXPECT_EQ(icon, kDivisionIcon);
  EXPECT_EQ(s_seenXp, 2) << "the division icon reads the prestige column";
  EXPECT_EQ(s_seenRank, 3);
  // Without an experience or prestige column there is no icon.
  LeaderboardDef noPrestige = s_base;
  // The division icon takes its value from the prestige column, so it disappears together with the
  // prestige icon. The level text remains and is given prestige 0.
  noPrestige.prestigeColumnId = -1;
  EXPECT_EQ(Cell(&noPrestige, &s_baseColumns[3], row, &icon), "");
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(Cell(&noPrestige, &s_baseColumns[6], row, &icon), "");
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(Cell(&noPrestige, &s_baseColumns[2], row, &icon), "LEVEL");
  EXPECT_EQ(s_seenPrestige, 0);
}

}  // namespace
