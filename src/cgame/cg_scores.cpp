/*
 * Builds a sorted list of rows per local client from a snapshot and answers score queries from it.
 * A build copies each client's record, counts the teams and then sorts, and the queries rely on
 * that order for ranks. Whether a client is still valid is tested when a query runs, not stored in
 * the row. Returned row pointers lead into the static list, so the next build or clear changes
 * what they show.
 */
#include "cgame/cg_scores.h"

#include <algorithm>

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "client/cl_main.h"

namespace {

constexpr int CG_CONNECTION_ACTIVE = 10;

// Only the first rowCount rows hold clients. Both team arrays are indexed by team number, 0 to 3.
struct CgScoreList {
  ScoreRow rows[CG_SCORE_ROWS];
  int32_t rowCount;
  int32_t teamScores[CG_SCORE_TEAMS];
  int32_t teamCounts[CG_SCORE_TEAMS];
};
CgScoreList s_scores[CG_MAX_LOCAL_CLIENTS];

CgScoreList* List(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_scores[localClient] : nullptr;
}

// The list the queries may read, or null.
const CgScoreList* ActiveList(int localClient) {
  const CgScoreList* list = List(localClient);
  if (!list || list->rowCount < 1 || CL_GetConnectionState(localClient) != CG_CONNECTION_ACTIVE) return nullptr;
  return list;
}

// A client can become invalid after the list was built; its row stays until the next build, and
// this test hides it from the queries.
bool RowCounts(int localClient, const ScoreRow& row) {
  const CgClientInfo* ci = row.clientNum < CG_MAX_CLIENTS ? CG_GetClientInfo(localClient, row.clientNum) : nullptr;
  return ci && ci->valid;
}

uint32_t ResolveTeam(int localClient, uint32_t team) {
  // CG_TEAM_OWN and CG_TEAM_SPECTATOR are both 3, so asking for team 3 means the player's own
  // team; spectator rows are found this way only when he is a spectator himself.
  if (team != CG_TEAM_OWN) return team;
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  const CgClientInfo* own = cg ? CG_GetClientInfo(localClient, cg->localPredictedState.clientNum) : nullptr;
  return own ? own->team : 0;
}

int LocalClientNum(int localClient) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // The answer -1 matches no row, as a row's client number is unsigned.
  return cg ? cg->localPredictedState.clientNum : -1;
}

}  // namespace

// Local clients come first, then lower numbers: with only client 9 local, 9 sorts before 2, and 2
// before 5.
int CG_CompareClientNums(int a, int b) {
  const bool la = CL_IsClientNumLocal(a), lb = CL_IsClientNumLocal(b);
  if (la != lb) return la ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CG_CompareScoreRows(const ScoreRow* a, const ScoreRow* b) {
  const bool sa = a->team == CG_TEAM_SPECTATOR, sb = b->team == CG_TEAM_SPECTATOR;
  if (sa != sb) return sa ? 1 : -1;
  // Among spectators scores and deaths are ignored.
  if (sa) return CG_CompareClientNums(a->clientNum, b->clientNum);
  if (a->score != b->score) return a->score > b->score ? -1 : 1;
  if (a->deaths != b->deaths) return a->deaths < b->deaths ? -1 : 1;
  // Client numbers settle full ties, so the order is the same from one build to the next.
  return CG_CompareClientNums(a->clientNum, b->clientNum);
}

void CG_BuildScoreList(int localClient, const PlayerState*, const ClientGameSnapshot* snap) {
  CgScoreList* list = List(localClient);
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!list || !cg || !snap) return;
  // Snapshot values 0 and 1 belong to teams 1 and 2. Unlike the rows and counts, the other team
  // scores are not reset by a build.
  list->teamScores[1] = static_cast<int32_t>(snap->scores.teamValues[0]);
  list->teamScores[2] = static_cast<int32_t>(snap->scores.teamValues[1]);
  // Blanking whole rows also clears fields the loop does not fill, such as partyIcon.
  for (ScoreRow& row : list->rows) row = {};
  for (int32_t& n : list->teamCounts) n = 0;
  list->rowCount = 0;
  const int count = std::clamp(snap->numClients, 0, CG_MAX_SNAPSHOT_CLIENTS);
  for (int i = 0; i < count && list->rowCount < CG_SCORE_ROWS; i++) {
    const uint8_t c = snap->clients[i].clientNum;
    // The score block and the slot records are indexed by client slot.
    if (c >= CG_MAX_CLIENTS) continue;
    const ClientScoreRecord& s = snap->scores.records[c];
    const ClientNetInfo& net = cg->netInfo[c];
    const CgClientInfo* ci = CG_GetClientInfo(localClient, c);
    ScoreRow& row = list->rows[list->rowCount++];
    row.clientNum = c;
    row.status = s.a;
    row.score = s.b;
    row.kills = s.c;
    row.deaths = s.d;
    row.assists = s.e;
    row.extraScore0 = s.f;
    row.extraScore1 = s.g;
    row.killstreakCount = s.h;
    row.objective = s.i;
    row.ping = snap->scores.smallValues[c];
    row.team = ci ? ci->team : 0;
    row.rank = static_cast<uint32_t>(net.rank);
    row.prestige = static_cast<uint32_t>(net.prestige);
    row.rankIcon = net.rankIcon;
    row.division = net.division;
    row.flags = net.flags;
    // A team number beyond the array still gets its row but is counted nowhere.
    if (row.team < CG_SCORE_TEAMS) list->teamCounts[row.team]++;
  }
  std::sort(list->rows, list->rows + list->rowCount,
            [](const ScoreRow& a, const ScoreRow& b) { return CG_CompareScoreRows(&a, &b) < 0; });
}

void CG_ClearScoreList(int localClient) {
  // Clears the team scores too, not just the rows.
  if (CgScoreList* list = List(localClient)) *list = {};
}

void CG_SetTeamScore(int localClient, int team, int32_t score) {
  CgScoreList* list = List(localClient);
  if (list && team >= 0 && team < CG_SCORE_TEAMS) list->teamScores[team] = score;
}

int32_t CG_GetTeamScore(int localClient, int team) {
  const CgScoreList* list = List(localClient);
  return list && team >= 0 && team < CG_SCORE_TEAMS ? list->teamScores[team] : 0;
}

int CG_GetScoreRowCount(int localClient) {
  const CgScoreList* list = List(localClient);
  return list ? list->rowCount : 0;
}

int CG_GetTeamPlayerCount(int localClient, int team) {
  const CgScoreList* list = List(localClient);
  // Counted at build time, so clients that became invalid since are still included.
  return list && team >= 0 && team < CG_SCORE_TEAMS ? list->teamCounts[team] : 0;
}

const ScoreRow* CG_GetScoreRowForClient(int localClient, int clientNum) {
  const CgScoreList* list = ActiveList(localClient);
  if (!list) return nullptr;
  for (int i = 0; i < list->rowCount; i++) {
    const ScoreRow& row = list->rows[i];
    if (row.clientNum == clientNum && RowCounts(localClient, row)) return &row;
  }
  return nullptr;
}

const ScoreRow* CG_GetLocalPlayerScore(int localClient) {
  return CG_GetScoreRowForClient(localClient, LocalClientNum(localClient));
}

// Here the index is a position in the whole list: an invalid client's row yields null and does not
// shift the rows after it.
const ScoreRow* CG_GetScoreRowByIndex(int localClient, int index) {
  const CgScoreList* list = ActiveList(localClient);
  if (!list || index < 1 || index > list->rowCount) return nullptr;
  const ScoreRow& row = list->rows[index - 1];
  return RowCounts(localClient, row) ? &row : nullptr;
}

const ScoreRow* CG_GetScoreRowAtTeamRank(int localClient, uint32_t team, int n) {
  const CgScoreList* list = ActiveList(localClient);
  if (!list || n < 1) return nullptr;
  team = ResolveTeam(localClient, team);
  for (int i = 0; i < list->rowCount; i++) {
    const ScoreRow& row = list->rows[i];
    // The countdown runs only for rows that pass the first two tests. If the team's valid rows are
    // clients 4, 7 and 2, n = 2 returns client 7.
    if (row.team == team && RowCounts(localClient, row) && --n == 0) return &row;
  }
  return nullptr;
}

// Uses the same filters as CG_GetScoreRowAtTeamRank, so a position from 1 up given back to that
// function finds the player's own row; 0 means he is not listed in the team.
int CG_GetLocalPlayerRankInTeam(int localClient, uint32_t team) {
  const CgScoreList* list = ActiveList(localClient);
  if (!list) return 0;
  team = ResolveTeam(localClient, team);
  const int own = LocalClientNum(localClient);
  int position = 0;
  for (int i = 0; i < list->rowCount; i++) {
    const ScoreRow& row = list->rows[i];
    if (row.team != team || !RowCounts(localClient, row)) continue;
    position++;
    if (row.clientNum == own) return position;
  }
  return 0;
}
