#pragma once
// Ranks from experience and prestige, read from the rank tables: key rows "maxrank" and
// "maxrankformaxprestige", then one row per rank in ascending experience (column 2 its first
// XP, 3 its width, 7 the first XP of the next rank); the icon table's "maxprestige" row.

constexpr const char* RANK_TABLE_MP = "mp/rankTable.csv";
constexpr const char* RANK_ICON_TABLE_MP = "mp/rankIconTable.csv";

// The rank of the experience at the prestige; past the last regular rank at maximum prestige
// (only with an icon table) the paragon ranks, one per width of the last row, up to
// "maxrankformaxprestige". Missing tables, rows and cells read as 0.
int Rank_GetRankForXPInTable(int xp, int prestige, const char* rankTableName, const char* iconTableName);
int Rank_GetRankForXP(int xp, int prestige);
// The same over the alien mode's tables.
constexpr const char* RANK_TABLE_ALIEN = "mp/alien/rankTable.csv";
constexpr const char* RANK_ICON_TABLE_ALIEN = "mp/alien/rankIconTable.csv";
int Rank_GetAlienRankForXP(int xp, int prestige);
// A column of the multiplayer rank table's row of that rank (column 5 the rank's name); null when
// the table has no such row. The prestige does not change the row in this table.
constexpr int RANK_TABLE_NAME_COLUMN = 5;
const char* Rank_GetTableValue(int rank, int prestige, int column);
