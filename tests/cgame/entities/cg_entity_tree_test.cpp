// The client entity sector tree: where links land, how node lists are ordered and pushed down,
// how emptied nodes are pruned, what happens when nodes run out, and that random links, moves
// and unlinks always answer box queries exactly as a loop over every box does.

#include "cgame/entities/cg_entity_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "cg_entity_tree_query.h"
#include "collision/cm_trace.h"

namespace {

// x from -2048 to 2048, y from -1024 to 1024: the root splits x at 0.
const Bounds kWorld = {{0, 0, 0}, {2048, 1024, 512}};

class EntityTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { CG_ResetEntityTree(0, &kWorld); }
  void TearDown() override { CG_ResetEntityTree(0, &kWorld); }

  static void Link(int n, float x, float y, float half = 8.0f) {
    const Bounds box = {{x, y, 0}, {half, half, half}};
    CG_LinkEntityToTree(0, n, &box);
  }
  static uint16_t NodeOf(int n) { return CG_GetEntityLink(0, n)->node; }
  static const EntityTreeNode& Node(uint16_t index) { return *CG_GetEntityTreeNode(0, index); }
  static std::vector<int> List(uint16_t index) {
    std::vector<int> out;
    for (uint16_t ref = Node(index).head; ref; ref = CG_GetEntityLink(0, ref - 1)->next) out.push_back(ref - 1);
    return out;
  }
  static int Depth(uint16_t index) {
    int depth = 0;
    while (Node(index).parent) index = Node(index).parent, depth++;
    return depth;
  }
  // The nodes reachable from the root, root included.
  static int CountNodes(uint16_t index = CG_ENTITY_TREE_ROOT) {
    if (!index) return 0;
    return 1 + CountNodes(Node(index).childGreater) + CountNodes(Node(index).childLesser);
  }
};

TEST_F(EntityTreeTest, LinkingPushesOneLevelPerLinkAndAnIdenticalRelinkChangesNothing) {
  Link(3, 1000, 500);
  const uint16_t first = NodeOf(3);
  EXPECT_NE(first, CG_ENTITY_TREE_ROOT);
  EXPECT_EQ(Node(first).parent, CG_ENTITY_TREE_ROOT);
  EXPECT_EQ(Node(CG_ENTITY_TREE_ROOT).childGreater, first);
  Link(3, 1000, 500);
  EXPECT_EQ(NodeOf(3), first);
  EXPECT_EQ(CountNodes(), 2);
  // A box that differs at all is relinked and pushed one level further.
  Link(3, 1000.5f, 500);
  EXPECT_EQ(Node(NodeOf(3)).parent, first);
}

TEST_F(EntityTreeTest, ABoxTouchingOrStraddlingASplitStaysInThatNode) {
  struct Case {
    float minX, maxX;
    bool staysAtRoot;
  } cases[] = {{0.0f, 16.0f, true}, {-16.0f, 0.0f, true}, {-8.0f, 8.0f, true}, {0.001f, 16.0f, false},
               {-16.0f, -0.001f, false}};
  for (const Case& c : cases) {
    CG_ResetEntityTree(0, &kWorld);
    const Bounds box = {{0.5f * (c.minX + c.maxX), 300, 0}, {0.5f * (c.maxX - c.minX), 8, 8}};
    for (int i = 0; i < 3; i++) {
      Bounds moved = box;
      moved.centre[2] = static_cast<float>(i);  // z is not part of the link; the relink is a no-op
      moved.half[1] = 8.0f + static_cast<float>(i);
      CG_LinkEntityToTree(0, 7, &moved);
    }
    EXPECT_EQ(NodeOf(7) == CG_ENTITY_TREE_ROOT, c.staysAtRoot) << c.minX << ".." << c.maxX;
  }
}

TEST_F(EntityTreeTest, ANodeListsItsEntitiesInNumberOrder) {
  for (int n : {5, 2, 9}) Link(n, 0, 0);
  EXPECT_EQ(List(CG_ENTITY_TREE_ROOT), (std::vector<int>{2, 5, 9}));
  // Pushed down one by one, they are kept in order in the child.
  for (int n : {9, 2, 5}) Link(n, 1000, 0);
  const uint16_t child = Node(CG_ENTITY_TREE_ROOT).childGreater;
  ASSERT_NE(child, 0);
  EXPECT_EQ(List(child), (std::vector<int>{2, 5, 9}));
  EXPECT_EQ(Node(CG_ENTITY_TREE_ROOT).head, 0);
  for (uint16_t index = 1; index < CG_ENTITY_TREE_NODES; index++) {
    const std::vector<int> list = List(index);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "node " << index;
  }
}

TEST_F(EntityTreeTest, UnlinkingTheLastEntityPrunesUpToButNotIncludingTheRoot) {
  for (int i = 0; i < 6; i++) Link(4, 1500, 700 + static_cast<float>(i));
  ASSERT_GE(Depth(NodeOf(4)), 4);
  Link(6, 1500, -700);  // a sibling branch on the lesser y side of the root's greater child
  const uint16_t sibling = NodeOf(6);
  CG_UnlinkEntityFromTree(0, 4);
  EXPECT_EQ(NodeOf(4), 0);
  EXPECT_EQ(List(NodeOf(6)), std::vector<int>{6});
  EXPECT_EQ(NodeOf(6), sibling);
  EXPECT_EQ(CountNodes(), 1 + Depth(sibling));
  CG_UnlinkEntityFromTree(0, 6);
  EXPECT_EQ(CountNodes(), 1);
  EXPECT_EQ(Node(CG_ENTITY_TREE_ROOT).childGreater, 0);
  // Every pruned node went back to the free list: a fresh deep branch can be made again.
  CG_UnlinkEntityFromTree(0, 6);  // not linked: nothing
  for (int i = 0; i < 6; i++) Link(4, -1500, -700 + static_cast<float>(i));
  EXPECT_GE(Depth(NodeOf(4)), 4);
}

TEST_F(EntityTreeTest, RegionsOf512UnitsOrLessAreNotSplit) {
  struct Case {
    float half;
    bool splits;
  } cases[] = {{256.0f, false}, {256.5f, true}};
  for (const Case& c : cases) {
    const Bounds world = {{0, 0, 0}, {c.half, c.half, 64}};
    CG_ResetEntityTree(0, &world);
    Link(1, c.half * 0.5f, c.half * 0.5f, 4.0f);
    EXPECT_EQ(NodeOf(1) != CG_ENTITY_TREE_ROOT, c.splits) << c.half;
  }
  // 1200 x 600: the root's half (600 x 600) splits in y, its quarter (600 x 300) in x at 300, and
  // the eighth (300 x 300) no more.
  const Bounds world = {{0, 0, 0}, {600, 300, 64}};
  CG_ResetEntityTree(0, &world);
  for (int i = 0; i < 5; i++) Link(1, 450, 150 + static_cast<float>(i), 4.0f);
  EXPECT_EQ(Depth(NodeOf(1)), 2);
  EXPECT_FLOAT_EQ(Node(NodeOf(1)).split, 300.0f);
  EXPECT_EQ(Node(NodeOf(1)).axis, 0);
}

TEST_F(EntityTreeTest, WithEveryNodeInUseNewEntitiesStayInTheDeepestExistingNode) {
  const Bounds world = {{0, 0, 0}, {1 << 20, 1 << 20, 512}};
  CG_ResetEntityTree(0, &world);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-1e6f, 1e6f);
  for (int round = 0; round < 40 && CountNodes() < CG_ENTITY_TREE_NODES - 1; round++) {
    for (int n = 0; n < 1500; n++) Link(n, pos(rng), pos(rng), 1.0f + static_cast<float>(round));
  }
  ASSERT_EQ(CountNodes(), CG_ENTITY_TREE_NODES - 1);
  for (int n = 1500; n < 1600; n++) {
    const float x = pos(rng), y = pos(rng);
    Link(n, x, y, 1.0f);
    const EntityTreeNode& node = Node(NodeOf(n));
    const float lo[2] = {x - 1, y - 1}, hi[2] = {x + 1, y + 1};
    const bool greater = lo[node.axis] > node.split, lesser = hi[node.axis] < node.split;
    EXPECT_TRUE((!greater || !node.childGreater) && (!lesser || !node.childLesser)) << n;
  }
  EXPECT_EQ(CountNodes(), CG_ENTITY_TREE_NODES - 1);
}

// Random links, moves and unlinks; after each batch every random query box gets exactly the
// entities a loop over all boxes finds, and the tree's invariants hold.
TEST_F(EntityTreeTest, RandomOperationsAnswerQueriesLikeABruteForceLoop) {
  const Bounds world = {{100, -200, 0}, {8192, 6144, 512}};
  CG_ResetEntityTree(0, &world);
  constexpr int kEntities = 600;
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> x(-8300, 8500), y(-6500, 6100), half(0.5f, 400.0f), unit(0, 1);
  std::uniform_int_distribution<int> pick(0, kEntities - 1);
  struct Box {
    bool linked = false;
    float mins[2], maxs[2];
  };
  std::vector<Box> boxes(kEntities);
  auto check = [&](int op) {
    // Every linked entity is in exactly one list, at its own node; lists are sorted; every split
    // above an entity's node has the entity wholly on the side it went down.
    std::vector<int> seen(kEntities, 0);
    for (uint16_t index = 1; index < CG_ENTITY_TREE_NODES; index++) {
      int last = -1;
      for (uint16_t ref = Node(index).head; ref; ref = CG_GetEntityLink(0, ref - 1)->next) {
        const int n = ref - 1;
        ASSERT_LT(n, kEntities);
        ASSERT_GT(n, last);
        last = n;
        seen[n]++;
        ASSERT_EQ(NodeOf(n), index);
        for (uint16_t child = index, up = Node(index).parent; up; child = up, up = Node(up).parent) {
          const EntityTreeNode& p = Node(up);
          if (p.childGreater == child) {
            ASSERT_GT(boxes[n].mins[p.axis], p.split);
          } else {
            ASSERT_EQ(p.childLesser, child);
            ASSERT_LT(boxes[n].maxs[p.axis], p.split);
          }
        }
      }
    }
    for (int n = 0; n < kEntities; n++) ASSERT_EQ(seen[n], boxes[n].linked ? 1 : 0) << "op " << op << " entity " << n;
    for (int q = 0; q < 20; q++) {
      const float cx = x(rng), cy = y(rng), h = half(rng) * 3.0f;
      const float mins[2] = {cx - h, cy - h}, maxs[2] = {cx + h, cy + h};
      std::vector<int> got = q7test::EntityTreeQuery(0, mins, maxs), want;
      for (int n = 0; n < kEntities; n++) {
        if (boxes[n].linked && q7test::EntityTreeBoxesOverlap(boxes[n].mins, boxes[n].maxs, mins, maxs)) want.push_back(n);
      }
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << "op " << op;
    }
  };
  for (int op = 1; op <= 10000; op++) {
    const int n = pick(rng);
    const float r = unit(rng);
    if (r < 0.15f) {
      CG_UnlinkEntityFromTree(0, n);
      boxes[n].linked = false;
    } else {
      Bounds box;
      if (r < 0.6f || !boxes[n].linked) {
        box = {{x(rng), y(rng), 0}, {half(rng), half(rng), 8}};
      } else {  // a small move, or the same box again
        const float dx = r < 0.7f ? 0.0f : unit(rng) * 40 - 20;
        box = {{0.5f * (boxes[n].mins[0] + boxes[n].maxs[0]) + dx, 0.5f * (boxes[n].mins[1] + boxes[n].maxs[1]), 0},
               {0.5f * (boxes[n].maxs[0] - boxes[n].mins[0]), 0.5f * (boxes[n].maxs[1] - boxes[n].mins[1]), 8}};
      }
      CG_LinkEntityToTree(0, n, &box);
      boxes[n].linked = true;
      const EntityTreeLink* link = CG_GetEntityLink(0, n);
      for (int a = 0; a < 2; a++) {
        boxes[n].mins[a] = link->mins[a];
        boxes[n].maxs[a] = link->maxs[a];
        ASSERT_FLOAT_EQ(link->mins[a], box.centre[a] - box.half[a]);
      }
    }
    if (op % 250 == 0) check(op);
  }
  check(10001);
}

TEST_F(EntityTreeTest, OutOfRangeNumbersAreIgnored) {
  const Bounds box = {{10, 10, 0}, {4, 4, 4}};
  CG_LinkEntityToTree(0, -1, &box);
  CG_LinkEntityToTree(0, CG_ENTITY_TREE_ENTITIES, &box);
  CG_LinkEntityToTree(1, 0, &box);
  CG_UnlinkEntityFromTree(0, CG_ENTITY_TREE_ENTITIES);
  EXPECT_EQ(CG_GetEntityLink(0, CG_ENTITY_TREE_ENTITIES), nullptr);
  EXPECT_EQ(CG_GetEntityTreeNode(0, 0), nullptr);
  EXPECT_EQ(CG_GetEntityTreeNode(0, CG_ENTITY_TREE_NODES), nullptr);
  EXPECT_EQ(Node(CG_ENTITY_TREE_ROOT).head, 0);
}

}  // namespace
