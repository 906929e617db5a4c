// Node sweeps on a started level: the scores of the flooded nodes by distance and direction, the
// seeker's side left out, the next node a bot looks at, the walk ahead, and the scouting nodes
// spread at the edge of what the start sees.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai/path/path_sweep.h"
#include "ai_fixture.h"
#include "path_graph_fixture.h"

namespace {

class PathSweepTest : public SentientLevelTest {
 protected:
  void TearDown() override {
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // A row of nodes 64 apart on x whose links are `dist` long.
  void UseRow(int length, float dist) {
    row_ = std::make_unique<GraphData>(length, 1);
    for (auto& links : row_->links) {
      for (PathLink& l : links) l.dist = dist;
    }
    Path_UseData("mp_test", &row_->data);
    for (int i = 0; i < length; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  PathNode* Node(int i) { return &row_->nodes[static_cast<size_t>(i)]; }
  // The sweep's live entries as node -> score.
  static std::map<int, int> Scores(const NodeSweep& sweep) {
    std::map<int, int> out;
    for (int i = 0; i < sweep.liveCount; i++) {
      out[static_cast<int>(Path_SweepEntryNode(sweep.entries[i]))] =
          static_cast<int>(Path_SweepEntryScore(sweep.entries[i]));
    }
    return out;
  }
  NodeSweep From(int start, float nearScale, float farScale) {
    NodeSweep sweep = {};
    Path_GetNodeOrigin(Node(start), sweep.origin);
    sweep.startNode = Node(start);
    sweep.nearScale = nearScale;
    sweep.farScale = farScale;
    return sweep;
  }
  std::unique_ptr<GraphData> row_;
};

// Links 679.5 long flood the row at path distances 0.5, 680, 1359.5 and 2039 from node 0; over
// one second at speed 170 the preferred distance is 170 x nearScale and the largest 170 x farScale.
TEST_F(PathSweepTest, ScoresPeakAtThePreferredDistanceAndBottomOutAtZeroAndFar) {
  UseRow(4, 679.5f);
  const float across[3] = {0.0f, 1.0f, 0.0f};  // the row lies across it: no alignment
  struct Case {
    const char* what;
    const float* dir;
    float speed;
    std::map<int, int> scores;
  };
  const Case cases[] = {
      // 0.5 of 680 and 679.5 short of far score 0 before the floor of 1; 2039 is past far.
      {"distance alone", nullptr, 170.0f, {{0, 1}, {1, 1000}, {2, 1}}},
      {"faster than 170 is 170", nullptr, 400.0f, {{0, 1}, {1, 1000}, {2, 1}}},
      // No alignment at full speed: 0.45 of the distance score.
      {"unaligned at full speed", across, 170.0f, {{0, 1}, {1, 450}, {2, 1}}},
  };
  for (const Case& c : cases) {
    NodeSweep sweep = From(0, 4.0f, 8.0f);
    Path_SweepBuild(&sweep, c.dir, c.speed, 1000, nullptr, false, 0);
    EXPECT_EQ(Scores(sweep), c.scores) << c.what;
    EXPECT_EQ(sweep.entryCount, c.scores.size()) << c.what;
    EXPECT_EQ(sweep.pickIndex, -1);
    EXPECT_FLOAT_EQ(sweep.resetFraction, 0.9f);
    EXPECT_EQ(Path_SweepBest(&sweep), Node(1)) << c.what;
  }
  // At half speed the preferred distance halves (nearScale 8 keeps it at 680) and the distance
  // weighs g = 0.1 more: 0.55 of it.
  NodeSweep slow = From(0, 8.0f, 8.0f);
  Path_SweepBuild(&slow, across, 85.0f, 1000, nullptr, false, 0);
  EXPECT_EQ(Scores(slow), (std::map<int, int>{{0, 1}, {1, 550}, {2, 1}}));
}

TEST_F(PathSweepTest, ASeekerKeepsOnlyNodesOnTheOriginsSideOfIt) {
  UseRow(4, 64.0f);
  GameEntity* seeker = At(100.0f, 0.0f, 0.0f);  // between nodes 1 and 2, origin at node 0
  NodeSweep sweep = From(0, 1.0f, 4.0f);
  Path_SweepBuild(&sweep, nullptr, 170.0f, 1000, &seeker, true, 0);
  EXPECT_EQ(Scores(sweep).size(), 2u);
  EXPECT_EQ(Scores(sweep).count(0) + Scores(sweep).count(1), 2u) << "nodes 2 and 3 lie past the seeker";
  Path_SweepBuild(&sweep, nullptr, 170.0f, 1000, &seeker, false, 0);
  EXPECT_EQ(Scores(sweep).size(), 4u) << "not away from it: every node";
  NodeSweep none = From(0, 1.0f, 0.0f);
  Path_SweepBuild(&none, nullptr, 170.0f, 1000, nullptr, false, 0);
  EXPECT_EQ(none.entryCount, 0) << "no largest distance: nothing is reached";
  EXPECT_EQ(Path_SweepBest(&none), nullptr);
}

TEST_F(PathSweepTest, TheNextNodeSkipsTheOneTheBotStandsOnAndKeepsItsPick) {
  UseRow(4, 64.0f);
  const float at[3] = {64.0f, 0.0f, 0.0f};
  BotBrain* brain = Agent(0, 1, at, {});
  ASSERT_EQ(Sentient_GetNearestNode(brain->sentient), Node(1));
  // Preferred 128: node 2 scores best, then 1 and 3.
  NodeSweep sweep = From(0, 128.0f / 170.0f, 2.0f);
  Path_SweepBuild(&sweep, nullptr, 170.0f, 1000, nullptr, false, 0);
  ASSERT_EQ(sweep.liveCount, 4);
  const int32_t first = Path_SweepNext(&sweep, brain, false, true, false);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(Scores(sweep).count(1), 0u) << "the node under the bot is dropped";
  EXPECT_EQ(sweep.pickIndex, 2);
  EXPECT_EQ(Path_SweepNext(&sweep, brain, false, true, false), 2) << "the pick is confirmed";
  EXPECT_EQ(Path_SweepNext(&sweep, brain, false, false, false), 2) << "without a pick: the best";
}

TEST_F(PathSweepTest, TheWalkAheadReachesTheNodeNearestTheDistanceTravelled) {
  UseRow(6, 64.0f);
  const float ahead[3] = {1.0f, 0.0f, 0.0f};
  struct Case {
    float speed;
    int ms;
    int reached;  // -1 none
  };
  // The distances from node 0 are 0.5 + 64k; the preferred one is speed x seconds.
  const Case cases[] = {{128.0f, 1000, 2}, {64.0f, 2000, 2}, {170.0f, 1600, 4}, {170.0f, 0, -1}};
  for (const Case& c : cases) {
    PathWalkState walk = {{0.0f, 0.0f, 0.0f}, Node(0), {1.0f, 1.0f}};
    PathNode* reached = Path_WalkAhead(&walk, ahead, c.speed, c.ms);
    EXPECT_EQ(reached, c.reached < 0 ? nullptr : Node(c.reached)) << c.speed << " for " << c.ms;
  }
}

TEST_F(PathSweepTest, SpreadNodesStayApart) {
  UseRow(6, 64.0f);
  uint32_t list[8];
  uint32_t count = 0;
  Path_AddSpreadNode(list, &count, 0, Node(0));
  Path_AddSpreadNode(list, &count, 0, Node(0));
  EXPECT_EQ(count, 1u) << "listed already";
  Path_AddSpreadNode(list, &count, 2, Node(2));
  EXPECT_EQ(count, 1u) << "128 from node 0";
  Path_AddSpreadNode(list, &count, 3, Node(3));
  Path_AddSpreadNode(list, &count, 4, Node(4));
  Path_AddSpreadNode(list, &count, 5, Node(5));
  EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 3}));
}

// Links 1000 long: the 2000 reach (no level size) is met at node 2; what is listed is the last
// node on the way that the start saw.
TEST_F(PathSweepTest, ScoutNodesAreTheLastSeenNodesAtTheReach) {
  UseRow(4, 1000.0f);
  uint32_t out[4];
  EXPECT_EQ(std::vector<uint32_t>(out, out + Path_CollectFarNodes(Node(0), out, 4)), (std::vector<uint32_t>{0}))
      << "the start sees only itself";
  uint8_t sight = 0x1;  // node 0 sees node 1
  row_->data.visBits = &sight;
  row_->data.visBytes = 1;
  EXPECT_EQ(std::vector<uint32_t>(out, out + Path_CollectFarNodes(Node(0), out, 4)), (std::vector<uint32_t>{1}));
  EXPECT_EQ(std::vector<uint32_t>(out, out + Path_FindScoutNodes(Node(0)->origin, out, 4)), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Path_CollectFarNodes(Node(0), out, 0), 0u);
  const float away[3] = {0.0f, 9000.0f, 0.0f};
  EXPECT_EQ(Path_FindScoutNodes(away, out, 4), 0u) << "no node within 512";
  row_->data.visBits = nullptr;
  row_->data.visBytes = 0;
}

}  // namespace
