// Rank and division icons: the materials the rank and division tables name.
#include <cstdio>
#include <cstdlib>

#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "playerdata/division.h"
#include "playerdata/rank_table.h"
#include "render/resources/r_material.h"

namespace {

const StringTable* Icon_Table(const char* name) { return Rank_FindTable(name); }

// The named material unless the name is empty or the renderer gives its default material for it.
bool Icon_Resolve(const char* name, Material** material) {
  if (!name || !name[0]) return false;
  Material* found = R_RegisterMaterial(name, 0);
  // Taking the default material as a failure lets Rank_GetIcon go on to the rank's own icon.
  if (!found || R_IsDefaultMaterial(found)) return false;
  *material = found;
  return true;
}

const char* Icon_DivisionName(int points) {
  const StringTable* table = Icon_Table(DIVISION_TABLE);
  // Preset so that row 0 is read should the search leave it unset.
  int row = 0;
  Division_FindRow(table, points, &row, nullptr);
  return StringTable_GetColumnValueForRow(table, row, DIVISION_ICON_COLUMN);
}

const char* Icon_PrestigeCell(const StringTable* icons, const char* rankKey, int prestige) {
  const int row = StringTable_LookupRowNum(icons, 0, rankKey);
  // Column 0 holds the rank key, so prestige 0 is in column 1 and prestige 10 in column 11.
  return StringTable_GetColumnValueForRow(icons, row, prestige + 1);
}

}  // namespace

void Rank_GetIcon(int rank, int prestige, int divisionPoints, int flags, Material** material) {
  // The division icon comes first in ranked play; if it does not resolve, the rank icon is still
  // tried. From there each later choice is made only while the name is empty.
  if (Dvar_GetIntByHash(DIVISION_DVAR_RANKED_PLAY) != 0 && Icon_Resolve(Icon_DivisionName(divisionPoints), material)) {
    return;
  }
  const StringTable* icons = Icon_Table(RANK_ICON_TABLE_MP);
  const char* name = "";
  if (flags & RANK_ICON_MASTER_PRESTIGE) name = StringTable_Lookup(icons, 0, "masterPrestigeIcon", 1);
  // At maximum prestige the row is that of "maxrank", not of the rank passed in: with "maxrank"
  // 54, rank 70 reads row "54".
  if (!name[0] && prestige == std::atoi(StringTable_Lookup(icons, 0, "maxprestige", 1))) {
    name = Icon_PrestigeCell(icons, StringTable_Lookup(Icon_Table(RANK_TABLE_MP), 0, "maxrank", 1), prestige);
  }
  if (!name[0]) {
    char key[16];
    snprintf(key, sizeof(key), "%d", rank);
    name = Icon_PrestigeCell(icons, key, prestige);
  }
  Icon_Resolve(name, material);
}

void Rank_GetIconForXP(int xp, int rank, int prestige, Material** material) {
  const StringTable* icons = Icon_Table(RANK_ICON_TABLE_MP);
  const StringTable* ranks = Icon_Table(RANK_TABLE_MP);
  int flags = 0;
  if (prestige == std::atoi(StringTable_Lookup(icons, 0, "maxprestige", 1))) {
    const char* maxRank = StringTable_Lookup(ranks, 0, "maxrank", 1);
    // The bound is where the rank after the last regular one would begin. If it is 1000, then 1000
    // XP sets the flag and 999 does not.
    if (xp >= std::atoi(StringTable_Lookup(ranks, 0, maxRank, RANK_TABLE_NEXT_XP_COLUMN))) flags |= RANK_ICON_MASTER_PRESTIGE;
  }
  Rank_GetIcon(rank, prestige, 0, flags, material);
}

void Division_GetIcon(int points, int leaderboardPosition, Material** material) {
  // A position of 0 or less skips the master test, and the icon follows from the points alone.
  const char* name = leaderboardPosition > 0 && Division_IsMaster(leaderboardPosition, points)
                         ? StringTable_Lookup(Icon_Table(DIVISION_TABLE), 0, "grand master", DIVISION_ICON_COLUMN)
                         : Icon_DivisionName(points);
  Icon_Resolve(name, material);
}
