// A sentient taking nodes: the old claim given up, the node kept as the previous one, a team
// reservation, and the cover nodes facing the taken node reserved for the team.

#include "ai/path/path_claims.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/path/path_nodes.h"
#include "ai_fixture.h"
#include "path_graph_fixture.h"

namespace {

class SentientClaimTest : public SentientLevelTest {
 protected:
  // Two cover nodes 64 apart of the facing flag: node 0 at yaw a, node 1 at yaw b.
  void Use(float yaw0, float yaw1, uint32_t flags0) {
    graph = std::make_unique<GraphData>(2, 1);
    for (PathNode& n : graph->nodes) {
      n.type = NODE_COVER_STAND;
      n.spawnflags = 0x80000;
    }
    graph->nodes[0].spawnflags = flags0;
    graph->nodes[0].yaw = yaw0;
    graph->nodes[1].yaw = yaw1;
    Path_UseData("mp_test", &graph->data);
    for (int i = 0; i < 2; i++) Path_SpawnNode();
  }
  std::unique_ptr<GraphData> graph;
};

TEST_F(SentientClaimTest, TakingANodeGivesUpTheOldOne) {
  Use(0.0f, 180.0f, 0);
  SetTime(1000);
  Sentient* s = Sentient_(At(0.0f), 1);
  ASSERT_NE(s, nullptr);
  Sentient_ClaimNode(s, &graph->nodes[0]);
  EXPECT_EQ(s->node, &graph->nodes[0]);
  EXPECT_TRUE(Path_IsClaimedBy(&graph->nodes[0], s));
  Sentient_ClaimNode(s, &graph->nodes[0]);
  EXPECT_EQ(s->node, &graph->nodes[0]) << "the same node again changes nothing";
  Sentient_ClaimNode(s, &graph->nodes[1]);
  EXPECT_EQ(s->node, &graph->nodes[1]);
  EXPECT_EQ(s->prevnode, &graph->nodes[0]);
  EXPECT_FALSE(Path_IsClaimedBy(&graph->nodes[0], s));
  Sentient_ClaimNode(s, nullptr);
  EXPECT_EQ(s->node, nullptr);
  EXPECT_EQ(s->prevnode, &graph->nodes[1]);
  Sentient_ReserveNodeForTeam(s, &graph->nodes[0]);
  EXPECT_EQ(graph->nodes[0].reservedUntil[Path_SideOfTeam(1)], 4000);
}

TEST_F(SentientClaimTest, CoverNodesFacingTheTakenNodeAreReservedForTheTeam) {
  const struct {
    const char* what;
    float yaw0, yaw1;
    uint32_t flags0;
    bool reserved;
  } cases[] = {
      {"the two face each other", 0.0f, 180.0f, 0x80000, true},
      {"the other lacks the flag", 0.0f, 180.0f, 0, false},
      {"the other looks away", 180.0f, 180.0f, 0x80000, false},
      {"the taken node looks away", 0.0f, 0.0f, 0x80000, false},
  };
  for (const auto& c : cases) {
    Use(c.yaw0, c.yaw1, c.flags0);
    SetTime(1000);
    Sentient* s = Sentient_(At(64.0f), 2);
    ASSERT_NE(s, nullptr);
    Sentient_ClaimNode(s, &graph->nodes[1]);
    EXPECT_EQ(graph->nodes[0].reservedUntil[Path_SideOfTeam(2)], c.reserved ? 3500 : 0) << c.what;
    Sentient_ClaimNode(s, nullptr);
  }
}

}  // namespace
