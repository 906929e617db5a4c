// A bot's goals and paths on a started level over small in-memory node graphs: traversal kinds
// from the animation script names, the connected node groups and their limit, the wait after a
// failed request, the stuck and stall rules that give a path up, and the stuck record's node
// numbers.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "ai/ai_badplace.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "ai_fixture.h"
#include "path_graph_fixture.h"
#include "bgame/bg_pmove.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

class BotGoalsTest : public SentientLevelTest {
 protected:
  void TearDown() override {
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // A graph that outlives the level's shutdown: freeing the sentients clears their node claims,
  // which live in the nodes, as the map's zone outlives the level in the engine.
  GraphData& Graph(int width, int height) { return graphs_.emplace_back(width, height); }
  void UseAll(GraphData* graph) {
    Path_UseData("mp_test", &graph->data);
    for (uint32_t i = 0; i < graph->data.nodeCount - graph->data.zoneCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  // The brain of agent slot 0 at the point, standing on the world, on the axis side.
  BotBrain* Bot(const float* at) {
    BotBrain* fixture = Agent(0, 1, at, {});
    GameEntity* ent = fixture->ent;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->sentient->brain = brain;
    brain->team = 1;
    brain->ps = &agents[0].ps;
    std::memcpy(brain->ps->origin, at, 3 * sizeof(float));
    brain->ps->groundEntityNum = 2046;
    brain->traverseStartNode = brain->traverseEndNode = -1;
    return brain;
  }
  static void GoalAt(BotBrain* brain, const PathNode& node) {
    Bot_SetGoal(brain, node.origin, 16.0f, const_cast<PathNode*>(&node), 2);
  }

  std::deque<GraphData> graphs_;
};

// Cuts every link but those inside pairs of nodes (2k, 2k + 1).
void KeepPairs(GraphData* graph) {
  for (size_t i = 0; i < graph->links.size(); i++) {
    std::erase_if(graph->links[i], [i](const PathLink& l) { return l.nodeNum != (i ^ 1); });
    graph->nodes[i].links = graph->links[i].data();
    graph->nodes[i].totalLinkCount = static_cast<uint16_t>(graph->links[i].size());
  }
}

TEST_F(BotGoalsTest, TraversalKindsFromTheAnimationScriptName) {
  struct Case {
    const char* animscript;
    uint32_t kind;
  };
  const Case cases[] = {
      {"traverse_ladder_up", BOT_TRAVERSE_LADDER},
      {"ladder_window_up", BOT_TRAVERSE_LADDER},
      {"stepup_24", BOT_TRAVERSE_JUMP_UP},
      {"jump_up_32", BOT_TRAVERSE_JUMP_UP},
      // A step the walk climbs, and one no jump reaches, are other traversals.
      {"step_up_18", BOT_TRAVERSE_OTHER},
      {"jump_up_64", BOT_TRAVERSE_OTHER},
      // The old jumps are named before the plain ones they contain.
      {"oldschool_jump_up_24", BOT_TRAVERSE_OLD_JUMP_UP},
      {"oldschool_jump_standing", BOT_TRAVERSE_OLD_JUMP_STANDING},
      {"oldschool_jump_across_96", BOT_TRAVERSE_OLD_JUMP_ACROSS},
      {"jump_across_96", BOT_TRAVERSE_JUMP_ACROSS},
      {"jump_standing_40", BOT_TRAVERSE_JUMP_STANDING},
      {"bot_walk_forward", BOT_TRAVERSE_WALK_FORWARD},
      {"mantle_over_40", BOT_TRAVERSE_OTHER},
  };
  GraphData& graph = Graph(static_cast<int>(std::size(cases)) + 1, 1);
  for (size_t i = 0; i < std::size(cases); i++) {
    graph.nodes[i].type = NODE_NEGOTIATION_BEGIN;
    graph.nodes[i].animscript = SL_GetString(cases[i].animscript, 0);
  }
  UseAll(&graph);
  Bot_ClassifyAllTraversals();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].animscript);
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    EXPECT_EQ(Bot_ClassifyTraversal(node), cases[i].kind);
    EXPECT_EQ(Bot_TraversalKind(node), cases[i].kind);
  }
  // A node that begins no traversal: classified other, no kind kept.
  const PathNode* plain = Path_NodeFromIndex(static_cast<int32_t>(std::size(cases)));
  EXPECT_EQ(Bot_ClassifyTraversal(plain), BOT_TRAVERSE_OTHER);
  EXPECT_EQ(Bot_TraversalKind(plain), 0u);
}

TEST_F(BotGoalsTest, NodeGroupsAreTheConnectedPartsUpToTheLimit) {
  // Two pairs, a node without links and a node kept out of random paths.
  GraphData& graph = Graph(6, 1);
  KeepPairs(&graph);
  graph.links[4].clear();
  graph.nodes[4].totalLinkCount = 0;
  graph.links[5].clear();
  graph.nodes[5].totalLinkCount = 0;
  UseAll(&graph);
  Path_BuildSplitGroups();
  const auto group = [](int i) { return Path_NodeFromIndex(i)->component; };
  EXPECT_EQ(group(0), group(1));
  EXPECT_EQ(group(2), group(3));
  EXPECT_NE(group(0), 0);
  EXPECT_NE(group(2), 0);
  EXPECT_NE(group(0), group(2));
  EXPECT_EQ(group(4), 0);
  EXPECT_FALSE(Bot_SplitGroupsNeeded());
  Path_ShutdownNodes();

  // 255 groups fit; the 256th is a drop error naming the map.
  for (int pairs : {255, 256}) {
    SCOPED_TRACE(pairs);
    GraphData& many = Graph(2 * pairs, 1);
    KeepPairs(&many);
    UseAll(&many);
    if (pairs == 255) {
      Path_BuildSplitGroups();
      EXPECT_EQ(Path_NodeFromIndex(2 * pairs - 1)->component, 255);
    } else {
      Q7_EXPECT_COM_ERROR(Path_BuildSplitGroups(), ERR_DROP,
                          "\x1f" "ERROR: Exceeded maximum number of pathnode split groups.  Map name: ");
    }
    Path_ShutdownNodes();
  }
}

TEST_F(BotGoalsTest, AGoalsPathIsFollowedOrAskedForAgainOnlyAfterTheWait) {
  // Nodes 0-1 and 2-3 are apart.
  GraphData& graph = Graph(4, 1);
  KeepPairs(&graph);
  UseAll(&graph);
  SetTime(10000);
  BotBrain* brain = Bot(graph.nodes[0].origin);

  GoalAt(brain, graph.nodes[1]);
  EXPECT_TRUE(Bot_UpdateGoalPath(brain));
  EXPECT_TRUE(Bot_PathLeadsToGoal(brain));
  EXPECT_FALSE(Bot_AtGoal(brain));
  std::memcpy(brain->ps->origin, graph.nodes[1].origin, 3 * sizeof(float));
  EXPECT_TRUE(Bot_AtGoal(brain));

  // Out of reach: no path, the failure stamped, no new search before 501 ms.
  std::memcpy(brain->ps->origin, graph.nodes[0].origin, 3 * sizeof(float));
  GoalAt(brain, graph.nodes[3]);
  EXPECT_FALSE(Bot_UpdateGoalPath(brain));
  EXPECT_FALSE(Path_Exists(&brain->path));
  EXPECT_EQ(brain->lastFailTime, 10000);
  EXPECT_EQ(brain->firstFailTime, 10000);
  SetTime(10000 + BOT_REQUEST_RETRY_MS - 1);
  EXPECT_FALSE(Bot_UpdateGoalPath(brain));
  EXPECT_EQ(brain->requestTime, 10000);
  SetTime(10000 + BOT_REQUEST_RETRY_MS);
  EXPECT_FALSE(Bot_UpdateGoalPath(brain));
  EXPECT_EQ(brain->requestTime, 10000 + BOT_REQUEST_RETRY_MS);
  EXPECT_EQ(brain->firstFailTime, 10000);
  EXPECT_EQ(brain->lastFailTime, 10000 + BOT_REQUEST_RETRY_MS);

  // Reachable again: the failure times are cleared.
  GoalAt(brain, graph.nodes[1]);
  SetTime(20000);
  EXPECT_TRUE(Bot_UpdateGoalPath(brain));
  EXPECT_EQ(brain->firstFailTime, 0);
  EXPECT_EQ(brain->lastFailTime, 0);
}

TEST_F(BotGoalsTest, StuckTwiceInATraversalOrAStallOf15GivesThePathUp) {
  GraphData& graph = Graph(4, 1);
  UseAll(&graph);
  SetTime(1000);
  BotBrain* brain = Bot(graph.nodes[0].origin);
  GoalAt(brain, graph.nodes[3]);
  ASSERT_TRUE(Bot_UpdateGoalPath(brain));
  UserCmd forward = {};
  forward.forwardmove = 127;
  const UserCmd still = {};

  // Traversals from node 1 to 2 while the bot stays at node 0; each call a while after the last.
  const auto stuckOnce = [&](const UserCmd& cmd) {
    Bot_BeginTraversal(brain, 1, 2);
    brain->traversal |= BOT_TRAVERSE_JUMP_TRIED;
    for (int step = 0; step < 12 && brain->traversal; step++) {
      SetTime(G_GetLevel()->time + 500);
      Bot_TraversalProgress(brain, 0, &cmd);
    }
  };
  // Without move input it is never stuck, however long it stands.
  stuckOnce(still);
  EXPECT_NE(brain->traversal, 0u);
  EXPECT_FALSE(brain->stateFlags & BOT_STATE_STUCK);
  EXPECT_TRUE(Path_Exists(&brain->path));

  stuckOnce(forward);
  EXPECT_EQ(brain->traversal, 0u);
  EXPECT_TRUE(brain->stateFlags & BOT_STATE_STUCK);
  EXPECT_TRUE(brain->repathFlags & BOT_REPATH_REQUESTED);
  EXPECT_TRUE(Path_Exists(&brain->path)) << "the first stuck asks for the path again";
  EXPECT_EQ(brain->lastResetTime, 0);
  EXPECT_GE(brain->troubleUntil, G_GetLevel()->time + 10000 - 500);

  stuckOnce(forward);
  EXPECT_FALSE(Path_Exists(&brain->path)) << "the second stuck gives it up";
  EXPECT_EQ(brain->lastResetTime, G_GetLevel()->time);

  // A stall count of 15 gives a new path up as well; 14 does not.
  SetTime(G_GetLevel()->time + 1000);
  ASSERT_TRUE(Bot_UpdateGoalPath(brain));
  for (int count : {14, 15}) {
    brain->pathStallCount = count;
    brain->pathStallTime = G_GetLevel()->time + 100000;  // no new request is due
    Bot_CheckPathStall(brain);
    EXPECT_EQ(Path_Exists(&brain->path), count < BOT_STALL_RESET_COUNT) << count;
  }
}

TEST_F(BotGoalsTest, StuckRecordNodeNumbersOutsideTheNodesInUseNameNoTraversal) {
  GraphData& graph = Graph(3, 1);
  UseAll(&graph);
  BotBrain* brain = Bot(graph.nodes[0].origin);
  for (int32_t bad : {-1, 3, 65535}) {
    SCOPED_TRACE(bad);
    Bot_BeginTraversal(brain, 0, bad);
    EXPECT_EQ(brain->traversal, 0u);
    EXPECT_EQ(brain->traverseStartNode, -1);
    EXPECT_TRUE(Bot_TraversalProgress(brain, 1, nullptr));
    EXPECT_FALSE(Bot_TraversalNeedsJump(brain));
  }
  Bot_BeginTraversal(brain, 0, 2);
  EXPECT_EQ(brain->traverseEndNode, 2);
}

TEST_F(BotGoalsTest, PathStyleOfARequest) {
  const float at[3] = {0, 0, 0};
  const float goal[3] = {512, 0, 0};
  const float elsewhere[3] = {0, 512, 0};
  struct Case {
    uint8_t goalKind;
    uint32_t botFlags;
    int32_t override;
    const float* destination;
    int style;
  };
  constexpr uint32_t kUseObjectivePathStyle = 0x80;
  const Case cases[] = {
      {BOT_GOAL_STAY, 0, 0, goal, BOT_PATH_BEELINE},
      {BOT_GOAL_WITHIN_RADIUS, kUseObjectivePathStyle, 0, goal, BOT_PATH_OBJECTIVE},
      {BOT_GOAL_WITHIN_RADIUS, 0, 0, goal, BOT_PATH_CQB},
      {BOT_GOAL_STAY, 0, 0, elsewhere, BOT_PATH_CQB},  // not the goal: the personality's
      {2, 0, 0, goal, BOT_PATH_CQB},
      {BOT_GOAL_STAY, 0, BOT_PATH_SNEAK, goal, BOT_PATH_SNEAK},  // the override wins
  };
  BotBrain* brain = Bot(at);
  brain->moveStyle = BOT_PATH_CQB;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.goalKind} << " " << c.botFlags << " " << c.override);
    Bot_SetGoal(brain, goal, 16.0f, nullptr, c.goalKind);
    brain->botFlags = c.botFlags;
    brain->moveStyleOverride = c.override;
    EXPECT_EQ(Bot_PathStyle(brain, c.destination), c.style);
  }
}

TEST_F(BotGoalsTest, BadPlacesOfTheBotsTeamBlockItsGoalAndItLeavesThemAlongItsPath) {
  GraphData& graph = Graph(6, 1);
  UseAll(&graph);
  BadPlace_ClearAll();
  SetTime(5000);
  BotBrain* brain = Bot(graph.nodes[0].origin);
  GoalAt(brain, graph.nodes[5]);
  ASSERT_TRUE(Bot_UpdateGoalPath(brain));
  EXPECT_FALSE(Bot_GoalBlocked(brain, brain->goalNode));

  // A danger area the bot marks for its own team (axis) over the goal blocks it; the same area
  // for the other side does not.
  Bot_MarkDangerArea(brain->ent, nullptr, graph.nodes[5].origin, 40.0f, 10000);
  EXPECT_TRUE(Bot_GoalBlocked(brain, brain->goalNode));
  brain->team = 2;
  EXPECT_FALSE(Bot_GoalBlocked(brain, brain->goalNode));
  brain->team = 1;

  // Inside an area around itself, and holding no node, the bot takes the first node of its path
  // outside it.
  Path_ReleaseNodeClaimNow(brain->sentient);
  BadPlaceArc arc = {};
  std::memcpy(arc.origin, graph.nodes[0].origin, sizeof(arc.origin));
  arc.radius = 100.0f;
  arc.halfHeight = 64.0f;
  arc.yawEnd = 360.0f;
  ASSERT_TRUE(BadPlace_CreateArc(0, 10000, 0x2, 0, &arc));
  ASSERT_TRUE(Bot_LeaveBadPlace(brain));
  EXPECT_EQ(brain->sentient->node, &Path_GetData()->nodes[2]);
  EXPECT_TRUE(brain->stateFlags & BOT_STATE_NODE_CLAIMED);
  float end[3];
  Path_GetEndPosWorld(&brain->path, end);
  EXPECT_EQ(end[0], graph.nodes[2].origin[0]);
  BadPlace_ClearAll();
}

TEST_F(BotGoalsTest, APathsTraversalIsBegunSteeredAndLeftBehind) {
  // 0 - 1 => 2 - 3: a jump across from node 1 to node 2.
  GraphData& graph = Graph(4, 1);
  graph.nodes[1].type = NODE_NEGOTIATION_BEGIN;
  graph.nodes[1].animscript = SL_GetString("jump_across_96", 0);
  graph.nodes[1].target = SL_GetString("far_side", 0);
  graph.nodes[2].type = NODE_NEGOTIATION_END;
  graph.nodes[2].targetname = graph.nodes[1].target;
  UseAll(&graph);
  Bot_ClassifyAllTraversals();
  SetTime(3000);
  BotBrain* brain = Bot(graph.nodes[0].origin);
  UserCmd last = {};
  brain->prevCmd = &last;
  GoalAt(brain, graph.nodes[3]);
  ASSERT_TRUE(Bot_UpdateGoalPath(brain));
  ASSERT_GT(brain->path.traverseIndex, 0);

  const auto follow = [&](int node) {
    std::memcpy(brain->ps->origin, graph.nodes[node].origin, 3 * sizeof(float));
    UserCmd cmd = {};
    Bot_FollowPath(brain, &cmd);
    last = cmd;
    return cmd;
  };
  UserCmd cmd = follow(0);
  EXPECT_EQ(brain->traversal, 0u);
  EXPECT_EQ(cmd.forwardmove, 127);
  // At the begin node the jump across starts, and the next command runs and jumps it.
  follow(1);
  EXPECT_EQ(brain->traversal & BOT_TRAVERSE_KIND_MASK, BOT_TRAVERSE_JUMP_ACROSS);
  EXPECT_EQ(brain->traverseStartNode, 1);
  EXPECT_EQ(brain->traverseEndNode, 2);
  cmd = follow(1);
  EXPECT_EQ(cmd.forwardmove, 127);
  EXPECT_TRUE(cmd.buttons & BUTTON_JUMP);
  EXPECT_TRUE(Bot_TraversalNeedsJump(brain));
  // Past its end the traversal is over and the path goes on.
  follow(2);
  EXPECT_EQ(brain->traversal, 0u);
  EXPECT_EQ(brain->path.traverseIndex, 0);
  EXPECT_TRUE(Path_Exists(&brain->path));
}

}  // namespace
