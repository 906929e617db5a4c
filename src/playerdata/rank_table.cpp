#include "playerdata/rank_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "database/db_stringtable.h"

namespace {

constexpr int kColFirstXP = 2;
constexpr int kColWidth = 3;
constexpr int kColNextXP = 7;

int Rank_Cell(const StringTable* table, int row, int column) {
  return std::atoi(StringTable_GetColumnValueForRow(table, row, column));
}

int Rank_KeyValue(const StringTable* table, const char* key) { return std::atoi(StringTable_Lookup(table, 0, key, 1)); }

}  // namespace

int Rank_GetRankForXPInTable(int xp, int prestige, const char* rankTableName, const char* iconTableName) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(rankTableName, &table);
  const int last = StringTable_GetRowCount(table) - 1;
  const int top = Rank_Cell(table, last, kColNextXP);
  if (iconTableName && xp >= top) {
    const StringTable* icons = nullptr;
    StringTable_GetAsset(iconTableName, &icons);
    const int step = Rank_Cell(table, last, kColWidth);
    // A table without a positive step has no paragon ranks to count.
    if (prestige >= Rank_KeyValue(icons, "maxprestige") && step > 0) {
      const int64_t rank = int64_t{Rank_KeyValue(table, "maxrank")} + 1 + (int64_t{xp} - top) / step;
      return static_cast<int>(std::min<int64_t>(rank, Rank_KeyValue(table, "maxrankformaxprestige")));
    }
  }
  int lo = StringTable_LookupRowNum(table, 0, "maxrank") + 1;
  int hi = last;
  int mid = lo + (hi - lo) / 2;
  while (hi > lo) {
    if (xp < Rank_Cell(table, mid, kColFirstXP)) {
      hi = mid - 1;
    } else if (xp < Rank_Cell(table, mid, kColNextXP)) {
      break;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
  }
  return Rank_Cell(table, mid, 0);
}

int Rank_GetRankForXP(int xp, int prestige) {
  return Rank_GetRankForXPInTable(xp, prestige, RANK_TABLE_MP, RANK_ICON_TABLE_MP);
}

int Rank_GetAlienRankForXP(int xp, int prestige) {
  return Rank_GetRankForXPInTable(xp, prestige, RANK_TABLE_ALIEN, RANK_ICON_TABLE_ALIEN);
}

const char* Rank_GetTableValue(int rank, int, int column) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(RANK_TABLE_MP, &table);
  if (column < 0 || column >= StringTable_GetColumnCount(table)) return nullptr;
  char key[16];
  snprintf(key, sizeof(key), "%d", rank);
  const int row = StringTable_LookupRowNum(table, 0, key);
  if (row < 0) return nullptr;
  return StringTable_GetColumnValueForRow(table, row, column);
}
