#pragma once
// Promotion to the next prestige and the resets that keep only what their definitions declare;
// the player-data values the menus, the lobby and the party read and stamp.

#include <cstdint>

struct DDLContext;

constexpr const char* PRESTIGE_DATA_DDL = "mp/prestigedata.ddl";
constexpr const char* PRESTIGE_COMMON_DATA_DDL = "mp/prestigecommondata.ddl";
constexpr const char* RESET_DATA_DDL = "mp/resetdata.ddl";
constexpr int PRESTIGE_SCRATCH_SIZE = 37884;
// The data record of the prestige report: "<user id> <new prestige>".
constexpr uint32_t PRESTIGE_REPORT_RECORD = 3;
constexpr int PRESTIGE_TREND_COUNT = 5;

// The lobby's copy of a player's combat record; trend bytes are kills and deaths capped at 255.
struct LobbyCombatRecord {
  int32_t bestWeaponIndex;
  float kdRatio;
  int32_t currentWinStreak;
  int32_t gamesPlayed;
  float winLossRatio;
  int32_t timePlayedTotal;
  uint8_t trendKills[PRESTIGE_TREND_COUNT];
  uint8_t trendDeaths[PRESTIGE_TREND_COUNT];
};

// "prestigeReset" and "statsReset", each only without arguments.
void LiveStorage_RegisterPrestigeCommands();

// With valid stats, at the table's maximum rank: the next prestige (the same at the maximum),
// the partial reset, the first rank's experience, a shop token and the promotion's stamps.
void LiveStorage_PrestigeUp(int controller, int rank);
// Keeps of the match and common data only what the prestige definitions declare, then the
// defaults; the matchmaking rating survives.
void LiveStorage_ResetPrestigeData(int controller, int newPrestige);
// Keeps of the match data only what the reset definition declares, then the defaults.
void LiveStorage_ResetStats(int controller);

// Online, no guest, at the icon table's maximum prestige with its maximum experience.
bool LiveStorage_IsMasterPrestige(int controller);
// 0 below prestige 1, else 1; 2 once the maximum prestige's experience is complete, with the
// prestige-max challenge set to match.
int LiveStorage_UpdatePrestigeMaxChallenge(DDLContext* context, uint8_t* bitmap);
// With grant, a change the update reports hands the controller to the grants when the local
// server runs.
void LiveStorage_CheckPrestigeMaxChallenge(int controller, bool grant);

// On the ranked source: prestige x 100 + the percentage of that prestige's ranks reached, as the
// gamer profile's rank value.
void LiveStorage_UpdateRankInProfile(int controller);
void LiveStorage_StampLastPlayed(int controller);
// The stored time a server's copy of a client's data holds, which it then clears.
int LiveStorage_TakeLastPlayed(DDLContext* context, uint8_t* bitmap);
void LiveStorage_StampMatchTimes(int controller);
// The previous "lastMatchTimestamp" the last stamp replaced.
int LiveStorage_GetLastMatchStamp(int controller);
void LiveStorage_UpdateDoubleXPFlag(int controller);
void LiveStorage_OnInventoryChanged(int controller);

// The gamer profile's value (on the ranked source) and the common member of the same name.
void LiveStorage_SetCommonProfileValue(int controller, const char* member, int value);
void LiveStorage_SetCommonProfileFlag(int controller, const char* member, int index, bool value);
// Only the private-match source's common data.
void LiveStorage_SetPrivateCommonFlag(int controller, const char* member, int index, bool value);
// The profile's card choices checked against their unlock bits, then copied to common data.
void LiveStorage_SyncCardUnlocks(int controller, int source);

void LiveStorage_GetCombatRecord(int controller, LobbyCombatRecord* out);
bool LiveStorage_GetVoiceOverZoneName(char* out, int size);
void LiveStorage_SetLootOverflow(int controller, int index, uint32_t value);
void LiveStorage_GetLootOverflow(int controller, uint32_t* out);
// A new daily challenge, no more often than the period setting, never one of the week's used
// ones nor yesterday's unless it is the only one left.
void LiveStorage_RotateDailyChallenge(int controller);

// Not built yet: the prestige title of the common player data; the player data saved.
void LiveStorage_SetCommonPrestigeTitle(int controller, const char* title);
void LiveStorage_SavePlayerData(int controller);
// Tests: what the stand-in was asked, in order ("title x", "save").
const char* LiveStorage_GetPrestigeLogForTest();
void LiveStorage_ClearPrestigeLogForTest();
