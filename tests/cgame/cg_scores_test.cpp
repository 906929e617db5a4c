// The scoreboard rows built from a snapshot: the sort order, the spectator rows at the end and
// the team queries, which answer nothing before the connection is active.

#include "cgame/cg_scores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "client/cl_local.h"
#include "cg_test_process.h"

namespace {

// One scoreboard entry as a test writes it: number, team, score, deaths. Build spreads it over the
// snapshot and the client record.
struct Player {
  uint8_t clientNum;
  uint32_t team;
  uint16_t score;
  uint16_t deaths;
};

class ScoreListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ResetClientInfos(0);
    CG_ClearScoreList(0);
    // 10 is the state in which the queries answer; the test further down shows that 9 is refused.
    g_clLocal[0].connectionState = 10;
    // The local player is client 7 both for the connection and in the predicted state, so cases
    // that need him use number 7.
    g_clConn[0].clientNum = 7;
    cgameGlob[0].localPredictedState.clientNum = 7;
  }
  void TearDown() override { g_clLocal[0].connectionState = 0; }
  // Rebuilds the snapshot from nothing but does not reset the client records, so a record made
  // valid by an earlier call stays valid until CG_ResetClientInfos.
  void Build(const std::vector<Player>& players) {
    memset(&snap, 0, sizeof(snap));
    snap.numClients = static_cast<int32_t>(players.size());
    for (size_t i = 0; i < players.size(); i++) {
      const Player& p = players[i];
      snap.clients[i].clientNum = p.clientNum;
      // The client list is indexed by position and the score records by client number. An entry
      // {7, 2, 40, 0} in second place goes to clients[1] and records[7].
      snap.scores.records[p.clientNum].b = p.score;
      snap.scores.records[p.clientNum].d = p.deaths;
      CgClientInfo* ci = CG_GetClientInfo(0, p.clientNum);
      ci->valid = 1;
      ci->team = p.team;
    }
    CG_BuildScoreList(0, &cgameGlob[0].localPredictedState, &snap);
  }
  static std::vector<int> Order() {
    std::vector<int> order;
    // Row indices start at 1, and the first null row ends the loop.
    for (int i = 1; const ScoreRow* row = CG_GetScoreRowByIndex(0, i); i++) order.push_back(row->clientNum);
    return order;
  }
  ClientGameSnapshot snap;
};

TEST_F(ScoreListTest, RowsSortByScoreThenDeathsThenTheLocalPlayerThenTheClientNumber) {
  struct Case {
    const char* what;
    std::vector<Player> players;
    std::vector<int> order;
  };
  // The tie-breaks come in turn: score, then fewer deaths, then the local player, then the lower
  // number. Team 3 rows go last and ignore the score: client 2 with 50 stands before client 5 with
  // 99.
  const Case cases[] = {
      {"score", {{1, 1, 10, 0}, {2, 1, 30, 0}, {3, 2, 20, 0}}, {2, 3, 1}},
      {"fewer deaths", {{1, 1, 10, 5}, {2, 1, 10, 2}}, {2, 1}},
      {"local player", {{3, 1, 10, 2}, {7, 1, 10, 2}}, {7, 3}},
      {"lower number", {{9, 1, 10, 2}, {4, 2, 10, 2}}, {4, 9}},
      {"spectators last", {{5, 3, 99, 0}, {1, 1, 0, 9}, {2, 3, 50, 0}, {6, 2, 1, 0}}, {6, 1, 2, 5}},
  };
  for (const Case& c : cases) {
    CG_ResetClientInfos(0);
    Build(c.players);
    EXPECT_EQ(Order(), c.order) << c.what;
  }
}

TEST_F(ScoreListTest, TeamQueriesCountOnlyTheirTeamAndTeamThreeIsTheLocalPlayers) {
  // Sorted, the rows are 1, 3, 7, 4, 5. Team 2 is therefore 3, 7, 5 and team 1 is 1, 4.
  Build({{1, 1, 50, 0}, {7, 2, 40, 0}, {3, 2, 45, 0}, {4, 1, 10, 0}, {5, 2, 5, 0}});
  EXPECT_EQ(CG_GetTeamPlayerCount(0, 2), 3);
  ASSERT_NE(CG_GetScoreRowAtTeamRank(0, 1, 2), nullptr);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, 1, 2)->clientNum, 4);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, 1, 3), nullptr);
  // Team 3: the local player's team 2.
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, CG_TEAM_OWN, 1)->clientNum, 3);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, CG_TEAM_OWN, 4), nullptr);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, 2, 0), nullptr);
  // Ranks start at 1: client 3 with 45 is ahead of the local player's 40. The rank is 0 in a team
  // he does not belong to.
  EXPECT_EQ(CG_GetLocalPlayerRankInTeam(0, CG_TEAM_OWN), 2);
  EXPECT_EQ(CG_GetLocalPlayerRankInTeam(0, 1), 0);
  EXPECT_EQ(CG_GetLocalPlayerScore(0)->score, 40u);
  EXPECT_EQ(CG_GetScoreRowForClient(0, 5)->score, 5u);
  // A client whose record is not valid does not count.
  CG_GetClientInfo(0, 5)->valid = 0;
  // The list is not rebuilt in between, so validity is checked when a row is asked for and not
  // only when it is made.
  EXPECT_EQ(CG_GetScoreRowForClient(0, 5), nullptr);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, 2, 3), nullptr);
}

TEST_F(ScoreListTest, NothingAnswersBeforeTheConnectionIsActiveOrWithoutRows) {
  Build({{7, 1, 10, 0}});
  // Only the state changes, the rows stay. Once it is 10 again, they answer without a new build.
  g_clLocal[0].connectionState = 9;
  EXPECT_EQ(CG_GetLocalPlayerScore(0), nullptr);
  EXPECT_EQ(CG_GetScoreRowByIndex(0, 1), nullptr);
  EXPECT_EQ(CG_GetScoreRowAtTeamRank(0, 1, 1), nullptr);
  EXPECT_EQ(CG_GetLocalPlayerRankInTeam(0, 1), 0);
  g_clLocal[0].connectionState = 10;
  EXPECT_NE(CG_GetLocalPlayerScore(0), nullptr);
  EXPECT_EQ(CG_GetScoreRowByIndex(0, 2), nullptr);
  Build({});
  EXPECT_EQ(CG_GetScoreRowByIndex(0, 1), nullptr);
}

TEST_F(ScoreListTest, ABadClientNumberInTheSnapshotMakesNoRow) {
  Build({{2, 1, 10, 0}});
  snap.clients[1].clientNum = 200;
  snap.numClients = 2;
  // Called directly, since Build would zero the snapshot and with it the bad entry.
  CG_BuildScoreList(0, &cgameGlob[0].localPredictedState, &snap);
  EXPECT_EQ(CG_GetScoreRowCount(0), 1);
  snap.numClients = 1000;  // more than the list holds
  CG_BuildScoreList(0, &cgameGlob[0].localPredictedState, &snap);
  // The count in the snapshot comes from outside, so only the upper limit matters here, not the
  // exact number of rows.
  EXPECT_LE(CG_GetScoreRowCount(0), CG_SCORE_ROWS);
}

}  // namespace
