// The goal stage over a small node grid on a started level: only the bot holding the planning
// turn plans, a bot hiding from a grenade keeps its route while the grenade moves little, a
// search starts again only when the enemy's last known position moved far, "no_enemy_search"
// and the route marks.

#include "ai/bot/bot_goal_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "ai_fixture.h"
#include "ai/path/path_query.h"
#include "bgame/bg_entity_types.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "path_graph_fixture.h"

namespace {

// Bit of botFlags behind "no_enemy_search", repeated here by value, so it has to agree with the
// bit SV_BotHuntGoal tests.
constexpr uint32_t kNoEnemySearch = 0x400;

// Each test builds a Graph first, then sets the time, then places bots on its nodes. Bot puts a
// brain on an agent slot, which is enough for calling one goal step directly. ClientBot also fills
// a server client slot, which the turn-based SV_BotChooseGoal test uses. Nodes of a one-row graph
// lie 64 units apart along x, so node 5 is at x = 320.
class BotGoalChoiceTest : public SentientLevelTest {
 protected:
  void TearDown() override {
    // g_svs is global and outlives the test, so each slot taken by ClientBot is given back here.
    for (int n : clientBots_) {
      g_svs.clients[n].state = CS_FREE;
      g_svs.clients[n].clientKind = 0;
    }
    g_svs.clientCount = savedClientCount_;
    // The nodes are shut down before the level, while the graph memory stays alive in graphs_
    // until the fixture itself is destroyed.
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // The brain of bot client n at the point, in play on the team: an AI entity the planning
  // turn visits.
  BotBrain* ClientBot(int n, uint32_t team, const float* at) {
    // Saved for the first bot only; a second call would otherwise save the raised count and
    // TearDown would restore that.
    if (clientBots_.empty()) savedClientCount_ = g_svs.clientCount;
    clientBots_.push_back(n);
    g_svs.clientCount = SV_MAX_CLIENTS;
    g_svs.clients[n].state = CS_ACTIVE;
    g_svs.clients[n].clientKind = SV_CLIENT_KIND_BOT;
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->ps.clientNum = n;
    ent->health = 100;
    std::memcpy(ent->currentOrigin, at, 3 * sizeof(float));
    Sentient_(ent, team, SENTIENT_KIND_PLAYER);
    BotBrain* brain = BotBrain_ForEntity(ent);
    // The brain is cleared before its links are set, so nothing from an earlier user of the slot
    // remains. Sentient_ has to run first, because ent->sentient is read just below.
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->sentient->brain = brain;
    brain->team = team;
    brain->ps = &ent->client->ps;
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    brain->ps->groundEntityNum = 2046;
    // Zero would name node 0, and in the next line entity 0, so "none" has to be written as -1
    // after the clearing.
    brain->traverseStartNode = brain->traverseEndNode = -1;
    brain->hideFromEnt = -1;
    return brain;
  }
  // Every node sees every other.
  GraphData& Graph(int width, int height) {
    GraphData& g = graphs_.emplace_back(width, height);
    const uint32_t n = g.data.nodeCount;
    // One bit per unordered pair of nodes, rounded up to whole bytes: 6 nodes make 15 pairs and so
    // 2 bytes, 12 nodes make 66 pairs and so 9 bytes. All bits set means no pair is hidden.
    vis_.emplace_back((static_cast<size_t>(n) * (n - 1) / 2 + 7) / 8, 0xff);
    g.data.visBits = vis_.back().data();
    g.data.visBytes = static_cast<int32_t>(vis_.back().size());
    Path_UseData("mp_test", &g.data);
    for (uint32_t i = 0; i < g.data.nodeCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    return g;
  }
  // The brain of agent slot i at the point, standing on the world.
  BotBrain* Bot(int i, uint32_t team, const float* at) {
    GameEntity* ent = Agent(i, team, at, {})->ent;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->sentient->brain = brain;
    brain->team = team;
    brain->ps = &agents[i].ps;
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    brain->ps->groundEntityNum = 2046;
    brain->traverseStartNode = brain->traverseEndNode = -1;
    brain->hideFromEnt = -1;
    brain->search.node = brain->search.startNode = -1;
    return brain;
  }
  // Steps the turn on until the entity holds it. The bound of 64 keeps a turn that never arrives
  // from hanging the test. A failed ASSERT here leaves only this helper, and the calling test runs
  // on.
  static void TurnTo(int entity) {
    for (int i = 0; i < 64 && Bot_GetThinkTurn() != entity; i++) Bot_AdvanceThinkTurn(-1);
    ASSERT_EQ(Bot_GetThinkTurn(), entity);
  }
  // The enemy, known at the point since the given time, out of sight.
  GameEntity* Enemy(BotBrain* brain, const float* at, const float* known) {
    GameEntity* enemy = At(at[0], at[1], at[2]);
    Sentient_(enemy, brain->team == 1 ? 2 : 1);
    Sentient_SetEnemy(brain->sentient, enemy, false);
    Know(brain, enemy, known);
    return enemy;
  }
  // Known at the point, on the node nearest it.
  static void Know(BotBrain* brain, GameEntity* enemy, const float* known) {
    SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
    info->lastKnownTime = G_GetLevel()->time;
    std::memcpy(info->lastKnownPos, known, sizeof(info->lastKnownPos));
    info->lastKnownNode = Path_FindNearestNodeLinear(known, 64.0f);
  }
  // Gives the position of the brain's last path request, not the end of the path that was found.
  static void RouteEnd(const BotBrain* brain, float* out) { std::memcpy(out, brain->requestPos, 3 * sizeof(float)); }

  // Deques, because the path code keeps a pointer to a graph's data and growing at the end of a
  // deque leaves the existing elements in place.
  std::deque<GraphData> graphs_;
  std::deque<std::vector<uint8_t>> vis_;
  std::vector<int> clientBots_;
  int32_t savedClientCount_ = 0;
};

TEST_F(BotGoalChoiceTest, OnlyTheBotHoldingThePlanningTurnSetsItsRouteInAStep) {
  GraphData& g = Graph(6, 1);
  SetTime(10000);
  BotBrain* a = ClientBot(2, 1, g.nodes[0].origin);
  BotBrain* b = ClientBot(3, 2, g.nodes[1].origin);
  Bot_SetGoal(a, g.nodes[5].origin, 16.0f, &g.nodes[5], 2);
  Bot_SetGoal(b, g.nodes[4].origin, 16.0f, &g.nodes[4], 2);
  TurnTo(a->ent->s.number);
  SV_BotChooseGoal(a);
  SV_BotChooseGoal(b);
  EXPECT_TRUE(Bot_PathLeadsToGoal(a));
  EXPECT_FALSE(Path_Exists(&b->path));
  TurnTo(b->ent->s.number);
  // The clock moves on so that a new request by the first bot would show as 10050 in its
  // requestTime.
  SetTime(10050);
  SV_BotChooseGoal(a);
  SV_BotChooseGoal(b);
  EXPECT_TRUE(Bot_PathLeadsToGoal(b));
  EXPECT_EQ(a->requestTime, 10000) << "the bot off its turn kept its route untouched";
}

TEST_F(BotGoalChoiceTest, AGrenadeHiderKeepsItsRouteWhileTheGrenadeMovesUnder100Units) {
  GraphData& g = Graph(8, 1);
  SetTime(10000);
  BotBrain* brain = Bot(0, 1, g.nodes[2].origin);
  GameEntity* grenade = At(g.nodes[3].origin[0], 0.0f);
  grenade->s.eType = ET_MISSILE;
  brain->hideFromEnt = grenade->s.number;
  brain->hideRadius = 400.0f;  // wider than 300: the query may cross islands
  brain->hideUntil = 15000;
  ASSERT_TRUE(SV_BotHideGoal(brain));
  ASSERT_TRUE(Path_Exists(&brain->path));
  EXPECT_TRUE(brain->stateFlags & BOT_STATE_HIDE_ROUTE);
  ASSERT_NE(brain->hideNode, nullptr);
  const int32_t setAt = brain->requestTime;
  EXPECT_FLOAT_EQ(brain->hideFromLastPos[0], grenade->currentOrigin[0]);

  struct Step {
    float moveBy;
    bool requeried;
  };
  // Offsets from the starting place, not from the previous step. The two short moves must leave
  // hideFromLastPos alone: had it followed to 60 and 99, the move to 101 would count as only 2
  // units and ask for nothing.
  const Step steps[] = {{60.0f, false}, {99.0f, false}, {101.0f, true}};
  const float start = grenade->currentOrigin[0];
  for (const Step& s : steps) {
    // Three steps end at 11800, well before hideUntil at 15000, so the hiding time plays no part
    // in these results.
    SetTime(G_GetLevel()->time + 600);
    grenade->currentOrigin[0] = start + s.moveBy;
    EXPECT_TRUE(SV_BotHideGoal(brain)) << s.moveBy;
    // hideFromLastPos takes the grenade's place only when a hiding place is looked for, so
    // equality with the moved grenade shows a new query.
    EXPECT_EQ(brain->hideFromLastPos[0] == grenade->currentOrigin[0], s.requeried) << s.moveBy;
    if (!s.requeried) {
      EXPECT_EQ(brain->requestTime, setAt) << s.moveBy;
    }
  }
  // The hiding time over: hiding ends and lets the other steps run.
  SetTime(15001);
  EXPECT_FALSE(SV_BotHideGoal(brain));
  EXPECT_EQ(brain->hideNode, nullptr);
  EXPECT_EQ(brain->hideUntil, 0);
}

TEST_F(BotGoalChoiceTest, ANewSearchStartsOnlyWhenTheLastKnownPositionMovedMoreThan256) {
  GraphData& g = Graph(12, 1);
  SetTime(10000);
  BotBrain* brain = Bot(0, 1, g.nodes[0].origin);
  const float known[3] = {320.0f, 0.0f, 0.0f};
  GameEntity* enemy = Enemy(brain, g.nodes[11].origin, known);
  ASSERT_TRUE(SV_BotHuntGoal(brain));
  EXPECT_EQ(brain->search.startTime, 10000);
  EXPECT_EQ(brain->search.startNode, 5);
  float end[3];
  RouteEnd(brain, end);
  EXPECT_FLOAT_EQ(end[0], 320.0f) << "the search walks to the last known node first";

  struct Step {
    float knownX;
    bool restarted;
  };
  // Distances are measured from search.startPos, which stays at 320 until a restart. 520 is 200
  // away and 576 is exactly 256, which is not yet more than the limit; 580 is 260 away and
  // restarts the search.
  const Step steps[] = {{320.0f + 200.0f, false}, {320.0f + 256.0f, false}, {320.0f + 260.0f, true}};
  for (const Step& s : steps) {
    SetTime(G_GetLevel()->time + 100);
    const float at[3] = {s.knownX, 0.0f, 0.0f};
    Know(brain, enemy, at);
    SV_BotHuntGoal(brain);
    // The clock advances 100 ms each step, so startTime equals the current time only if this very
    // call began the search.
    EXPECT_EQ(brain->search.startTime == G_GetLevel()->time, s.restarted) << s.knownX;
  }
  EXPECT_FLOAT_EQ(brain->search.startPos[0], 580.0f);
}

TEST_F(BotGoalChoiceTest, NoEnemySearchStopsTheHuntUnlessNoRouteToTheEnemyWasFound) {
  GraphData& g = Graph(6, 1);
  SetTime(10000);
  BotBrain* brain = Bot(0, 1, g.nodes[0].origin);
  const float known[3] = {256.0f, 0.0f, 0.0f};
  Enemy(brain, g.nodes[5].origin, known);
  brain->botFlags |= kNoEnemySearch;
  EXPECT_FALSE(SV_BotHuntGoal(brain));
  // The count is still the zero left by clearing the brain: the hunt gave up before choosing
  // anything to search.
  EXPECT_EQ(brain->search.count, 0);
  EXPECT_FALSE(Path_Exists(&brain->path));
  // With this state set the same flag no longer holds the hunt back, and both the search and a
  // path appear.
  brain->stateFlags |= BOT_STATE_NO_ENEMY_ROUTE;
  EXPECT_TRUE(SV_BotHuntGoal(brain));
  EXPECT_GT(brain->search.count, 0);
  EXPECT_TRUE(Path_Exists(&brain->path));
}

TEST_F(BotGoalChoiceTest, TheRouteMarksItsNodesForTheBotAndStampsThemForItsTeam) {
  GraphData& g = Graph(6, 1);
  SetTime(10000);
  BotBrain* brain = Bot(0, 2, g.nodes[0].origin);
  ASSERT_TRUE(Bot_PathTo(brain, g.nodes[4].origin, &brain->path, 0.0f));
  SetTime(12000);
  SV_BotMarkPathNodes(brain, 12000);
  // The path runs from node 0 to node 4, so node 5, just past its end, is the one that must stay
  // unmarked.
  for (int i = 1; i <= 4; i++) EXPECT_TRUE(SV_BotOnRoute(brain, &g.nodes[i])) << i;
  EXPECT_FALSE(SV_BotOnRoute(brain, &g.nodes[5]));
  // Stamps are kept per team on the node, while the route marks above belong to the one bot.
  EXPECT_EQ(Path_NodeDangerTime(&g.nodes[3], 2), 12000);
  EXPECT_EQ(Path_NodeDangerTime(&g.nodes[3], 1), 0) << "the other team's stamp stays";
  // A bot of no team marks nothing.
  brain->team = 0;
  SV_BotMarkPathNodes(brain, 12050);
  // Node 2 was on the route after the first marking, so this also shows that the earlier marks no
  // longer count.
  EXPECT_FALSE(SV_BotOnRoute(brain, &g.nodes[2]));
}

}  // namespace
