#pragma once
// Ranks from experience and prestige, read from the rank tables: key rows "maxrank" and
// "maxrankformaxprestige", then one row per rank in ascending experience (column 2 its first
// XP, 3 its width, 5 its name, 7 the first XP of the next rank, 14 the level shown); the icon
// table's "maxprestige" and "masterPrestigeIcon" rows and one icon column per prestige.

struct Material;
struct StringTable;

constexpr const char* RANK_TABLE_MP = "mp/rankTable.csv";
constexpr const char* RANK_ICON_TABLE_MP = "mp/rankIconTable.csv";
constexpr const char* RANK_TABLE_ALIEN = "mp/alien/rankTable.csv";
constexpr const char* RANK_ICON_TABLE_ALIEN = "mp/alien/rankIconTable.csv";
constexpr const char* RANK_TABLE_SP = "sp/rankTable.csv";

constexpr int RANK_TABLE_FIRST_XP_COLUMN = 2;
constexpr int RANK_TABLE_WIDTH_COLUMN = 3;
constexpr int RANK_TABLE_NAME_COLUMN = 5;
constexpr int RANK_TABLE_NEXT_XP_COLUMN = 7;
constexpr int RANK_TABLE_LEVEL_COLUMN = 14;
// Bit 0 of Rank_GetIcon's flags: the master prestige icon.
constexpr int RANK_ICON_MASTER_PRESTIGE = 1;

// A progression table by name; null, which reads as empty, before any zone registered it (the
// user information asks for ranks before the zones are there).
const StringTable* Rank_FindTable(const char* name);

// The rank of the experience at the prestige; past the last regular rank at maximum prestige
// (only with an icon table) the paragon ranks, one per width of the last row, up to
// "maxrankformaxprestige". A table whose paragon step is not positive has no paragon ranks.
// Missing tables, rows and cells read as 0.
int Rank_GetRankForXPInTable(int xp, int prestige, const char* rankTableName, const char* iconTableName);
int Rank_GetRankForXP(int xp, int prestige);
int Rank_GetAlienRankForXP(int xp, int prestige);
// The single-player table has no icon table, so no paragon ranks.
int Rank_GetSPRankForXP(int xp, int prestige);

// A column of the row keyed by the rank; for a paragon rank at maximum prestige column 5 is
// "RANK_PARAGON_FULL", column 14 the level (rank + 1, at the cap the translation of
// "LUA_MENU_LEVEL_1000") and other columns empty. Never null: a missing row reads as "".
const char* Rank_GetTableValueInTable(int rank, int prestige, int column, const char* rankTableName,
                                      const char* iconTableName);
const char* Rank_GetTableValue(int rank, int prestige, int column);

// The number of ranks at the prestige: "maxrankformaxprestige" + 1 at exactly the maximum
// prestige (with an icon table), else "maxrank" + 1.
int Rank_GetRankCountInTable(const char* rankTableName, const char* iconTableName, int prestige);
int Rank_GetRankCount(int prestige);
// The experience at which the prestige's highest rank is complete, or (startOfLastRank) begins.
int Rank_GetMaxXPInTable(const char* rankTableName, const char* iconTableName, int prestige, bool startOfLastRank);
int Rank_GetMaxXP(int prestige, bool startOfLastRank);

// The rank icon (the division's in ranked play); *material stays as it was when the material
// found is the default one or none is named.
void Rank_GetIcon(int rank, int prestige, int divisionPoints, int flags, Material** material);
// The same with the master prestige icon once the maximum prestige's last regular rank is complete.
void Rank_GetIconForXP(int xp, int rank, int prestige, Material** material);
