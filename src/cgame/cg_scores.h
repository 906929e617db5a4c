#pragma once
// The scoreboard: one row per client of the newest snapshot, sorted for the scoreboard, the Lua
// game library's score functions and the menus' owner draws.

#include <cstdint>

struct ClientGameSnapshot;
struct Material;
struct PlayerState;

constexpr int CG_SCORE_ROWS = 18;
constexpr int CG_SCORE_TEAMS = 4;
constexpr uint32_t CG_TEAM_SPECTATOR = 3;  // its rows sort after every other team's
constexpr uint32_t CG_TEAM_OWN = 3;        // in the team queries: the local player's own team

struct ScoreRow {
  uint8_t clientNum;
  uint32_t status;
  uint32_t score;
  uint32_t ping;
  uint32_t deaths;
  uint32_t team;
  uint32_t kills;
  uint32_t rank;
  uint32_t prestige;
  uint32_t assists;
  uint32_t extraScore0;
  uint32_t extraScore1;
  uint32_t killstreakCount;
  uint32_t objective;
  const Material* partyIcon;
  const Material* rankIcon;
  uint32_t division;
  uint8_t flags;
};

// From every new next snapshot; ps is the predicted player's.
void CG_BuildScoreList(int localClient, const PlayerState* ps, const ClientGameSnapshot* snap);
void CG_ClearScoreList(int localClient);
// Negative when a sorts before b.
int CG_CompareScoreRows(const ScoreRow* a, const ScoreRow* b);
int CG_CompareClientNums(int a, int b);
// Teams 1 and 2, from the snapshot and from configstrings 4 and 5.
void CG_SetTeamScore(int localClient, int team, int32_t score);
int32_t CG_GetTeamScore(int localClient, int team);
int CG_GetScoreRowCount(int localClient);
int CG_GetTeamPlayerCount(int localClient, int team);

// The queries answer null (or 0) unless the connection is active and the list holds rows.
const ScoreRow* CG_GetLocalPlayerScore(int localClient);
const ScoreRow* CG_GetScoreRowForClient(int localClient, int clientNum);
const ScoreRow* CG_GetScoreRowByIndex(int localClient, int index);  // 1-based
const ScoreRow* CG_GetScoreRowAtTeamRank(int localClient, uint32_t team, int n);
int CG_GetLocalPlayerRankInTeam(int localClient, uint32_t team);
