/*
 * Turns experience and prestige into ranks, and ranks into table cells, counts and experience
 * limits, by reading string tables afresh on each call. The InTable functions do the work, and the
 * shorter ones pass them the tables of one game mode. Regular ranks come from rows of the table;
 * paragon ranks, past "maxrank" at maximum prestige, have their values computed from the last
 * regular row's width. Cells are text, turned into numbers with atoi, so an empty one counts as 0.
 */
#include "playerdata/rank_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/config/localize.h"
#include "core/text/va.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"

namespace {

// A rank's key is its number as decimal text of at most three characters.
constexpr int RANK_KEY_SIZE = 4;
constexpr int RANK_KEY_MAX = 999;

const StringTable* Rank_Table(const char* name) { return Rank_FindTable(name); }

int Rank_Cell(const StringTable* table, int row, int column) {
  return std::atoi(StringTable_GetColumnValueForRow(table, row, column));
}

int Rank_KeyValue(const StringTable* table, const char* key) { return std::atoi(StringTable_Lookup(table, 0, key, 1)); }

// The key of a rank; ranks outside 0..999 have no row.
bool Rank_Key(int rank, char (&key)[RANK_KEY_SIZE]) {
  if (rank < 0 || rank > RANK_KEY_MAX) return false;
  snprintf(key, sizeof(key), "%d", rank);
  return true;
}

const char* Rank_RowCell(const StringTable* table, int rank, int column) {
  char key[RANK_KEY_SIZE];
  if (!Rank_Key(rank, key)) return "";
  return StringTable_Lookup(table, 0, key, column);
}

// Whether the icon table puts the prestige at or above its maximum.
bool Rank_AtMaxPrestige(const char* iconTableName, int prestige) {
  // Without an icon table there is no maximum, which is how the single-player table stays clear of
  // paragon ranks.
  return iconTableName && prestige >= Rank_KeyValue(Rank_Table(iconTableName), "maxprestige");
}

}  // namespace

const StringTable* Rank_FindTable(const char* name) {
  // Asking the registry first means StringTable_GetAsset runs only for a name that is already
  // registered.
  if (!DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const StringTable* table = nullptr;
  StringTable_GetAsset(name, &table);
  return table;
}

int Rank_GetRankForXPInTable(int xp, int prestige, const char* rankTableName, const char* iconTableName) {
  const StringTable* table = Rank_Table(rankTableName);
  const int last = StringTable_GetRowCount(table) - 1;
  const int top = Rank_Cell(table, last, RANK_TABLE_NEXT_XP_COLUMN);
  if (xp >= top && Rank_AtMaxPrestige(iconTableName, prestige)) {
    const int step = Rank_Cell(table, last, RANK_TABLE_WIDTH_COLUMN);
    // A step of 0 or less would divide by zero or count backwards: such a table has no paragon ranks.
    if (step > 0) {
      // With "maxrank" 54, top 1000 and step 100, 1000 XP gives rank 55 and 1250 XP gives 54 + 1 +
      // 2 = 57. The 64-bit sums keep xp - top from overflowing.
      const int64_t rank = int64_t{Rank_KeyValue(table, "maxrank")} + 1 + (int64_t{xp} - top) / step;
      return static_cast<int>(std::min<int64_t>(rank, Rank_KeyValue(table, "maxrankformaxprestige")));
    }
  }
  // Binary search over the rows below the "maxrank" key row; it relies on them ascending in
  // experience.
  int lo = StringTable_LookupRowNum(table, 0, "maxrank") + 1;
  int hi = last;
  int mid = lo + (hi - lo) / 2;
  while (hi > lo) {
    if (xp < Rank_Cell(table, mid, RANK_TABLE_FIRST_XP_COLUMN)) {
      hi = mid - 1;
    } else if (xp < Rank_Cell(table, mid, RANK_TABLE_NEXT_XP_COLUMN)) {
      break;
    } else {
      // Experience beyond the last row moves lo up to that row, so the last regular rank is the
      // answer.
      lo = mid + 1;
    }
    // When hi falls to lo - 1 the division truncates to 0 and mid stays on lo, so experience below
    // the first row still reads a row of the range.
    mid = lo + (hi - lo) / 2;
  }
  // The rank is the row's key in column 0, not the row's index, since key rows come before the
  // ranks.
  return Rank_Cell(table, mid, 0);
}

int Rank_GetRankForXP(int xp, int prestige) {
  return Rank_GetRankForXPInTable(xp, prestige, RANK_TABLE_MP, RANK_ICON_TABLE_MP);
}

int Rank_GetAlienRankForXP(int xp, int prestige) {
  return Rank_GetRankForXPInTable(xp, prestige, RANK_TABLE_ALIEN, RANK_ICON_TABLE_ALIEN);
}

int Rank_GetSPRankForXP(int xp, int prestige) { return Rank_GetRankForXPInTable(xp, prestige, RANK_TABLE_SP, nullptr); }

const char* Rank_GetTableValueInTable(int rank, int prestige, int column, const char* rankTableName,
                                      const char* iconTableName) {
  const StringTable* table = Rank_Table(rankTableName);
  if (rank > Rank_KeyValue(table, "maxrank") && Rank_AtMaxPrestige(iconTableName, prestige)) {
    // Tested before the general level case below, which would otherwise print the number at the
    // cap.
    if (column == RANK_TABLE_LEVEL_COLUMN && rank >= Rank_KeyValue(table, "maxrankformaxprestige")) {
      return Loc_TranslateWithCopy("LUA_MENU_LEVEL_1000");
    }
    if (column == RANK_TABLE_NAME_COLUMN) return "RANK_PARAGON_FULL";
    if (column == RANK_TABLE_LEVEL_COLUMN) return va("%d", rank + 1);
    return "";
  }
  return Rank_RowCell(table, rank, column);
}

const char* Rank_GetTableValue(int rank, int prestige, int column) {
  return Rank_GetTableValueInTable(rank, prestige, column, RANK_TABLE_MP, RANK_ICON_TABLE_MP);
}

int Rank_GetRankCountInTable(const char* rankTableName, const char* iconTableName, int prestige) {
  const StringTable* table = Rank_Table(rankTableName);
  // Needs an exact match, whereas Rank_AtMaxPrestige also takes higher prestiges.
  if (iconTableName && prestige == Rank_KeyValue(Rank_Table(iconTableName), "maxprestige")) {
    return Rank_KeyValue(table, "maxrankformaxprestige") + 1;
  }
  return Rank_KeyValue(table, "maxrank") + 1;
}

int Rank_GetRankCount(int prestige) { return Rank_GetRankCountInTable(RANK_TABLE_MP, RANK_ICON_TABLE_MP, prestige); }

int Rank_GetMaxXPInTable(const char* rankTableName, const char* iconTableName, int prestige, bool startOfLastRank) {
  const int high = Rank_GetRankCountInTable(rankTableName, iconTableName, prestige) - 1;
  // Prestige 0 gives the regular ranks, whose last row supplies both the limit and the paragon
  // width.
  const int base = Rank_GetRankCountInTable(rankTableName, iconTableName, 0) - 1;
  const StringTable* table = Rank_Table(rankTableName);
  const int cap = std::atoi(Rank_RowCell(table, base, RANK_TABLE_NEXT_XP_COLUMN));
  if (high <= base) return cap;
  const int64_t width = std::atoi(Rank_RowCell(table, base, RANK_TABLE_WIDTH_COLUMN));
  // With last ranks 54 and 999, cap 1000 and width 100, n is 945: the last rank is complete at
  // 95500 and begins at 95400.
  const int64_t n = high - base;
  // Tables past the int range saturate rather than wrap.
  const int64_t xp = cap + (startOfLastRank ? n - 1 : n) * width;
  return static_cast<int>(std::clamp<int64_t>(xp, INT32_MIN, INT32_MAX));
}

int Rank_GetMaxXP(int prestige, bool startOfLastRank) {
  return Rank_GetMaxXPInTable(RANK_TABLE_MP, RANK_ICON_TABLE_MP, prestige, startOfLastRank);
}
