/*
 * Reads and updates a controller's ranked standing: division points, MMR, promotion series,
 * relegation counter and season. Division_FindRow turns points into a table row, and the forfeit,
 * relegation and season reset take their limits from that row. The marks in s_division let the
 * forfeit and the season check go through once per controller until they are cleared.
 * Division_RecordChallengeLoss and Division_Relegate only write fields; Division_ChargeForfeit,
 * which calls them, then marks the stats changed and uploads them, as the season reset does for
 * its own writes.
 */
#include "playerdata/division.h"

#include <algorithm>
#include <cstdlib>

#include "core/config/dvar.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "database/db_stringtable.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_user.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"

namespace {

constexpr int DIVISION_CONTROLLERS = 4;

struct DivisionGlobals {
  bool forfeitCharged[DIVISION_CONTROLLERS];
  bool seasonChecked[DIVISION_CONTROLLERS];
};
DivisionGlobals s_division;

bool Division_IsController(int controller) { return controller >= 0 && controller < DIVISION_CONTROLLERS; }

const StringTable* Division_Table() { return Rank_FindTable(DIVISION_TABLE); }

// The leaderboard cells' rank and division lookups.
const char* Division_LbRankText(int xp, int prestige) {
  return Rank_GetTableValue(Rank_GetRankForXP(xp, prestige), prestige, RANK_TABLE_LEVEL_COLUMN);
}
const Material* Division_LbRankIcon(int xp, int prestige) {
  Material* icon = nullptr;
  Rank_GetIconForXP(xp, Rank_GetRankForXP(xp, prestige), prestige, &icon);
  return icon;
}
const Material* Division_LbIcon(int value, int64_t rank) {
  Material* icon = nullptr;
  // The 64-bit rank is clamped to 0..INT32_MAX before the cast, since a plain cast could wrap a
  // huge rank into a small, better-looking position.
  Division_GetIcon(value, rank <= 0 ? 0 : rank > INT32_MAX ? INT32_MAX : static_cast<int>(rank), &icon);
  return icon;
}

int Division_Key(const StringTable* table, const char* key) { return std::atoi(StringTable_Lookup(table, 0, key, 1)); }

int Division_Cell(const StringTable* table, int row, int column) {
  return std::atoi(StringTable_GetColumnValueForRow(table, row, column));
}

uint32_t H(const char* name) { return Com_HashString(name, 0); }

int Division_GetRanked(int controller, const char* member) {
  return LiveStorage_GetIntByHash(controller, H(member), PLAYERDATA_SECTION_RANKED);
}

void Division_SetRanked(int controller, const char* member, int value) {
  LiveStorage_SetPlayerDataByHash(controller, H(member), value, PLAYERDATA_SECTION_RANKED);
}

// "matchPrediction" or "matchDp" of the struct "round".
void Division_RoundPath(const char* member, uint32_t (&path)[2]) {
  path[0] = H("round");
  path[1] = H(member);
}

bool Division_HasSection(int controller, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section);
}

// Definitions older than the ranked divisions have no MMR: their defaults leave it out.
bool Division_HasRankedMember(int controller, const char* member) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED)) return false;
  DDLState root, state;
  LiveStorage_GetSectionRootState(context.def, &root, PLAYERDATA_SECTION_RANKED);
  return DDL_StateMoveToNameHash(&root, &state, H(member));
}

void Division_StatsChanged(int controller) {
  LiveStorage_MarkStatsChanged(controller);
  LiveStorage_UploadStats(controller);
}

}  // namespace

void Division_Init() {
  s_division = {};
  Dvar_RegisterInt(DIVISION_DVAR_FORFEIT_WINDOW, "division_forfeitWindow", 300, 0, 2147483647, 0);
  LB_SetProgressionHooks({Division_LbRankText, Division_LbRankIcon, Division_LbIcon});
}

// Walks down from "bronze" while a row's top is below the points, so a top belongs to its own
// division. With tops of 100, 200 and 300, 100 points stay at index 0, while 101 and 200 points
// both give index 1.
void Division_FindRow(const StringTable* table, int points, int* row, int* index) {
  int r = StringTable_LookupRowNum(table, 0, "bronze");
  int i = 0;
  if (r >= 0) {
    const int rows = StringTable_GetRowCount(table);
    while (r < rows) {
      const char* top = StringTable_GetColumnValueForRow(table, r, DIVISION_TOP_POINTS_COLUMN);
      // An empty top cell marks a division without an upper limit, so the walk ends there whatever
      // the points are.
      if (!top[0] || std::atoi(top) >= points) break;
      r++;
      i++;
    }
  }
  if (row) *row = r;
  if (index) *index = i;
}

// Without the ranked section the answer is 0, which callers cannot tell from bronze.
int Division_GetIndex(int controller) {
  if (!Division_HasSection(controller, PLAYERDATA_SECTION_RANKED)) return 0;
  int index = 0;
  Division_FindRow(Division_Table(), Division_GetRanked(controller, "division"), nullptr, &index);
  return index;
}

bool Division_IsMaster(int leaderboardPosition, int points) {
  if (leaderboardPosition > DIVISION_GRAND_MASTER_POSITIONS) return false;
  return points >= Division_Key(Division_Table(), "master");
}

// Both fields are bit histories with the newest match in bit 0; "played" is a run of ones whose
// length is the number of matches. From played 3 and won 2 (a win, then a loss) the count is one
// each, so a new loss stores played 7 and won 4 and returns 2.
int Division_RecordChallengeLoss(int controller) {
  const int played = Division_GetRanked(controller, "divisionChallengePlayed");
  const int won = Division_GetRanked(controller, "divisionChallengeWon");
  int wins = 0;
  int losses = 0;
  for (int bit = 0; bit < 3 && (played >> bit & 1); bit++) {
    if (won >> bit & 1) {
      wins++;
    } else {
      losses++;
    }
  }
  // Two wins or two losses decide a series. A decided series stays stored until the next loss,
  // which skips this branch and begins a new series with that loss as its first match.
  if (wins < 2 && losses < 2) {
    Division_SetRanked(controller, "divisionChallengePlayed", played * 2 + 1);
    Division_SetRanked(controller, "divisionChallengeWon", won * 2);
    return losses + 1;
  }
  Division_SetRanked(controller, "divisionChallengePlayed", 1);
  Division_SetRanked(controller, "divisionChallengeWon", 0);
  return 1;
}

void Division_Relegate(int controller, int firstPoints) {
  if (firstPoints <= 0) return;
  int counter = Division_GetRanked(controller, "divisionRelegationCounter");
  // A stored counter already at the limit starts over, so this forfeit counts as the first.
  if (counter >= DIVISION_RELEGATION_FORFEITS) {
    counter = 0;
    Division_SetRanked(controller, "divisionRelegationCounter", 0);
  }
  // Counters 0 and 1 are only raised; a counter of 2 makes this the third forfeit and goes on to
  // move the points.
  if (counter + 1 < DIVISION_RELEGATION_FORFEITS) {
    Division_SetRanked(controller, "divisionRelegationCounter", counter + 1);
    return;
  }
  const StringTable* table = Division_Table();
  int row = 0;
  Division_FindRow(table, Division_GetRanked(controller, "division"), &row, nullptr);
  const int bronze = StringTable_LookupRowNum(table, 0, "bronze");
  // The rows above "bronze" hold keys, not divisions, so the lowest division must not step up into
  // them.
  const int below = row > bronze ? row - 1 : row;
  Division_SetRanked(controller, "division",
                     Division_Key(table, "resetOffset") + Division_Cell(table, below, DIVISION_FIRST_POINTS_COLUMN));
}

void Division_ChargeForfeit(int controller) {
  if (!Division_IsController(controller) || s_division.forfeitCharged[controller]) return;
  // Checked before the mark is set, so a call made while a section is unavailable leaves the
  // forfeit chargeable later.
  if (!Division_HasSection(controller, PLAYERDATA_SECTION_RANKED) ||
      !Division_HasSection(controller, PLAYERDATA_SECTION_COMMON)) {
    return;
  }
  s_division.forfeitCharged[controller] = true;
  const StringTable* table = Division_Table();
  const int forfeit = Division_Key(table, "forfeit");
  const int points = Division_GetRanked(controller, "division");
  const int mmr = Division_GetRanked(controller, "mmr");
  int row = 0;
  Division_FindRow(table, points, &row, nullptr);
  const int start = Division_Cell(table, row, DIVISION_FIRST_POINTS_COLUMN);
  const int top = Division_Cell(table, row, DIVISION_TOP_POINTS_COLUMN);
  // Points exactly at the top mean a promotion series is running: the forfeit counts as a lost
  // match and costs points only from the second loss on.
  if (points == top) {
    if (Division_RecordChallengeLoss(controller) >= 2) {
      Division_SetRanked(controller, "division", Division_Key(table, "resetOffset") + start);
    }
  } else if (points != start) {
    // A forfeit never crosses the division's first points by itself. With a start of 1000 and a
    // table value of -30, 1010 points become 1000 rather than 980; the next forfeit then finds the
    // points at the start and goes to Division_Relegate.
    Division_SetRanked(controller, "division", std::max(points + forfeit, start));
  } else {
    Division_Relegate(controller, start);
  }
  // The stored MMR has the offset taken off, so this floor of -32768 stands for an MMR of 0.
  Division_SetRanked(controller, "mmr", std::max(mmr + forfeit, -DIVISION_MMR_OFFSET));
  uint32_t path[2];
  Division_RoundPath("matchPrediction", path);
  LiveStorage_SetInt(controller, path, 2, 0, PLAYERDATA_SECTION_COMMON);
  Division_SetRanked(controller, "rankedPlaylistLockTime", static_cast<int>(LiveStorage_GetServerTime()));
  Division_StatsChanged(controller);
}

void Division_ClearForfeitMark(int controller) {
  if (Division_IsController(controller)) s_division.forfeitCharged[controller] = false;
}

void Division_CheckSeason(int controller) {
  if (!LiveStorage_AreStatsValid(controller)) return;
  Division_ResetSeason(controller, Dvar_GetIntByHash(DIVISION_DVAR_SEASON));
}

void Division_ResetSeason(int controller, int season) {
  if (!Division_IsController(controller) || s_division.seasonChecked[controller]) return;
  // Returns without setting the mark, so a later call tries again once the playlists and the
  // season setting have arrived.
  if (!LiveStorage_ArePlaylistsCurrent() || season < 1) return;
  if (season >= DIVISION_SEASON_LIMIT || Live_IsGuest(controller)) {
    s_division.seasonChecked[controller] = true;
    return;
  }
  if (!Division_HasSection(controller, PLAYERDATA_SECTION_RANKED)) return;
  // Set before the seasons are compared, so a player already in the current season is not examined
  // again either.
  s_division.seasonChecked[controller] = true;
  const int points = Division_GetRanked(controller, "division");
  const int current = Division_GetRanked(controller, "currentSeason");
  if (current >= season) return;
  const int missed = season - current;
  const StringTable* table = Division_Table();
  int row = 0;
  int index = 0;
  Division_FindRow(table, points, &row, &index);
  // Drops one division per season missed. At index 4 with 2 missed, the points become the first
  // points of the division two rows up; at index 2 or less they become 0. The index test also
  // keeps row - missed below the "bronze" row.
  int next = index <= missed ? 0 : Division_Cell(table, row - missed, DIVISION_FIRST_POINTS_COLUMN);
  // Season n keeps its final points in slot n - 1. A current season below 1 has no slot, and the
  // subtraction would wrap as unsigned, so such a player just starts at 0.
  if (current >= 1) {
    const uint32_t slot[] = {H("seasonResults"), static_cast<uint32_t>(current - 1)};
    LiveStorage_SetInt(controller, slot, 2, points, PLAYERDATA_SECTION_RANKED);
  } else {
    next = 0;
  }
  Division_SetRanked(controller, "currentSeason", season);
  Division_SetRanked(controller, "division", next);
  Division_SetRanked(controller, "divisionRelegationCounter", 0);
  uint32_t path[2];
  for (const char* member : {"matchPrediction", "matchDp"}) {
    Division_RoundPath(member, path);
    LiveStorage_SetInt(controller, path, 2, 0, PLAYERDATA_SECTION_RANKED);
  }
  Division_SetRanked(controller, "divisionChallengePlayed", 0);
  Division_SetRanked(controller, "divisionChallengeWon", 0);
  Division_StatsChanged(controller);
}

void Division_ClearSeasonMark() { s_division.seasonChecked[0] = false; }

void Division_InitMMR(int controller) {
  if (!LiveStorage_IsNotOnRemoteServer() || !Division_HasRankedMember(controller, "mmr")) return;
  // Stored in the same offset form that Division_ChargeForfeit clamps: an initial MMR of 1000 is
  // written as -31768.
  Division_SetRanked(controller, "mmr", Division_Key(Division_Table(), "initialMMR") - DIVISION_MMR_OFFSET);
}

void Division_TakePredictionFlags(int controller, bool* flag16, bool* flag32) {
  *flag16 = false;
  *flag32 = false;
  if (!Division_HasSection(controller, PLAYERDATA_SECTION_COMMON)) return;
  uint32_t path[2];
  Division_RoundPath("matchPrediction", path);
  const int value = LiveStorage_GetInt(controller, path, 2, PLAYERDATA_SECTION_COMMON);
  *flag16 = (value & 16) != 0;
  *flag32 = (value & 32) != 0;
  // Clears just the two flags and keeps the other bits: a value of 49 reports both flags and
  // leaves 1, so a second call reports neither.
  LiveStorage_SetInt(controller, path, 2, value & ~(16 | 32), PLAYERDATA_SECTION_COMMON);
}

void Division_ResetForTest() { s_division = {}; }
