#pragma once
// Ranked divisions from the division points of the ranked match data: the lookup in
// "mp/divisiontable.csv" (key rows "forfeit", "resetOffset", "initialMMR", "master",
// "grand master", then one row per division from "bronze": column 1 its first points, 2 its top,
// 4 its icon), the forfeit charged on joining a ranked match, the promotion series, relegation,
// the initial MMR and the reset at a new ranked season.

#include <cstdint>

struct Material;
struct StringTable;

constexpr const char* DIVISION_TABLE = "mp/divisiontable.csv";
constexpr int DIVISION_FIRST_POINTS_COLUMN = 1;
constexpr int DIVISION_TOP_POINTS_COLUMN = 2;
constexpr int DIVISION_ICON_COLUMN = 4;
// The MMR is stored less this offset, never below its negative.
constexpr int DIVISION_MMR_OFFSET = 32768;
// Leaderboard positions above this are never grand master.
constexpr int DIVISION_GRAND_MASTER_POSITIONS = 100;
// Seasons from this one on have no results slot: they only set the season mark.
constexpr int DIVISION_SEASON_LIMIT = 12;
// Forfeits at a division's first points before a relegation.
constexpr int DIVISION_RELEGATION_FORFEITS = 3;

// Integer settings: the current ranked season, ranked play (1), and one registered here for the
// online start-up.
constexpr uint32_t DIVISION_DVAR_SEASON = 0xEABBE712;
constexpr uint32_t DIVISION_DVAR_RANKED_PLAY = 0xFEEBA516;
constexpr uint32_t DIVISION_DVAR_FORFEIT_WINDOW = 0xAE01F929;

void Division_Init();
// The division row of the points and the number of division rows stepped over (0 bronze); a
// table without a "bronze" row gives row -1 and index 0.
void Division_FindRow(const StringTable* table, int points, int* row, int* index);
int Division_GetIndex(int controller);
bool Division_IsMaster(int leaderboardPosition, int points);
// The division's icon (grand master's for a master among the first positions); *material stays
// as it was when none is named or it is the default material.
void Division_GetIcon(int points, int leaderboardPosition, Material** material);

// Once per controller until the mark is cleared: the forfeit of joining a ranked match.
void Division_ChargeForfeit(int controller);
void Division_ClearForfeitMark(int controller);
// A lost match of the promotion series; the number of losses of the series, 1 for a new one.
int Division_RecordChallengeLoss(int controller);
// One forfeit at a division's first points; the third moves the points to the division below.
void Division_Relegate(int controller, int firstPoints);

// From the online frame: the reset to the season of the setting, once per controller.
void Division_CheckSeason(int controller);
void Division_ResetSeason(int controller, int season);
void Division_ClearSeasonMark();
void Division_InitMMR(int controller);
// Bits 16 and 32 of the common data's "matchPrediction" of "round", taken (cleared) once read.
void Division_TakePredictionFlags(int controller, bool* flag16, bool* flag32);

void Division_ResetForTest();
