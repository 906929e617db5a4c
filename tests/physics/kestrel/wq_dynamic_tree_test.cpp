/*
 * Tests the bounding-box tree: creating, moving and destroying proxies, box queries, ray casts,
 * node rotation and the node pool underneath. A leaf stores a fat box, the given box widened by a
 * margin, and queries work on those fat boxes, so the expected results are computed from GetFatBox
 * and not from the boxes passed in. Validate checks the structure after changes, while the
 * randomised test compares queries and rays with plain loops over the live proxies. Some tests
 * write tree nodes directly, and then they must also keep the counters and the free list in step.
 */
#include "physics/kestrel/wq_dynamic_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "kestrel_test.h"

namespace {

const float M = WQ_TREE_MARGIN;

wqAABB Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {wqVec(x0, y0, z0), wqVec(x1, y1, z1)};
}

class WqDynamicTreeTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    // A tree with n leaves uses 2n - 1 nodes, so the third proxy needs 5 nodes and already forces
    // this pool of 4 to grow.
    tree.Init(4);
  }
  void TearDown() override {
    tree.Destroy();
    KestrelTest::TearDown();
  }

  // Walks the whole tree: boxes and heights of internal nodes, parent links, the leaf count,
  // the free list, and maxIndex.
  void Validate() {
    int32_t reached = 0, leaves = 0;
    if (tree.root != -1) {
      ASSERT_EQ(tree.nodes[tree.root].parent, -1);
      std::vector<int32_t> stack = {tree.root};
      while (!stack.empty()) {
        int32_t id = stack.back();
        stack.pop_back();
        reached++;
        const wqTreeNode& n = tree.nodes[id];
        ASSERT_NE(n.height, -1) << "a free node is linked into the tree";
        if (n.child1 == -1) {
          ASSERT_EQ(n.child2, -1);
          ASSERT_EQ(n.height, 0);
          leaves++;
          continue;
        }
        const wqTreeNode& a = tree.nodes[n.child1];
        const wqTreeNode& b = tree.nodes[n.child2];
        ASSERT_EQ(a.parent, id);
        ASSERT_EQ(b.parent, id);
        ASSERT_EQ(n.height, 1 + std::max(a.height, b.height));
        // Exact comparison is right here, since a minimum or maximum is a copy of one child's
        // value with no rounding.
        ASSERT_EQ(n.lower.x, std::min(a.lower.x, b.lower.x));
        ASSERT_EQ(n.lower.y, std::min(a.lower.y, b.lower.y));
        ASSERT_EQ(n.lower.z, std::min(a.lower.z, b.lower.z));
        ASSERT_EQ(n.upper.x, std::max(a.upper.x, b.upper.x));
        ASSERT_EQ(n.upper.y, std::max(a.upper.y, b.upper.y));
        ASSERT_EQ(n.upper.z, std::max(a.upper.z, b.upper.z));
        stack.push_back(n.child1);
        stack.push_back(n.child2);
      }
    }
    // A node that is in use but cut off from the root shows up as a difference between these
    // counts.
    ASSERT_EQ(reached, tree.nodeCount);
    ASSERT_EQ(leaves, tree.proxyCount);
    int32_t free = 0;
    for (int32_t i = tree.freeList; i != -1; i = tree.nodes[i].parent) {
      ASSERT_EQ(tree.nodes[i].height, -1);
      ASSERT_EQ(tree.nodes[i].child1, WQ_TREE_FREE_CHILD);
      // Free nodes are chained through their parent field. The bound ends the walk if the chain
      // ever runs in a circle.
      ASSERT_LE(++free, tree.capacity);
    }
    ASSERT_EQ(free + tree.nodeCount, tree.capacity);
    // Stays 0 when no node is in use, so an empty tree must report maxIndex 0 as well.
    int32_t highest = 0;
    for (int32_t i = 0; i < tree.capacity; i++) {
      if (tree.nodes[i].height != -1) highest = i;
    }
    ASSERT_EQ(tree.maxIndex, highest);
  }

  // The visiting order depends on the tree's shape, so the results are sorted before they are
  // compared.
  std::vector<uint64_t> QueryAll(const wqAABB& box) {
    std::vector<uint64_t> found;
    tree.Query(box, [&](uint64_t data) { found.push_back(data); });
    std::sort(found.begin(), found.end());
    return found;
  }

  wqDynamicTree tree;
};

// Boxes are closed: sharing just a face, an edge or a corner counts as overlap.
bool Overlaps(const wqAABB& a, const wqAABB& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Slab test of the segment from p to q against a box.
bool SegmentHits(const wqVector& p, const wqVector& q, const wqAABB& b) {
  double t0 = 0, t1 = 1;
  const float ps[3] = {p.x, p.y, p.z}, qs[3] = {q.x, q.y, q.z};
  const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
  for (int k = 0; k < 3; k++) {
    double d = double(qs[k]) - ps[k];
    // Along an axis the segment does not move on, dividing by d would fail. It either lies outside
    // the slab for its whole length or puts no limit on the range.
    if (std::fabs(d) < 1e-12) {
      if (ps[k] < lo[k] || ps[k] > hi[k]) return false;
      continue;
    }
    // Entry and exit as fractions of the segment: from 0 to 40 against a slab from 10 to 11 they
    // are 0.25 and 0.275. A segment running the other way yields them reversed, hence the swap.
    double a = (lo[k] - ps[k]) / d, c = (hi[k] - ps[k]) / d;
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    if (t0 > t1) return false;
  }
  return true;
}

wqRayCastInput Ray(wqVector from, wqVector to) {
  return {from, to, wqVec_Splat(1.0f), wqVec_Splat(0.25f), 0x5u};
}

TEST_F(WqDynamicTreeTest, AnEmptyTreeCallsNothingAndChecksNoInput) {
  int calls = 0;
  tree.Query(Box(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f), [&](uint64_t) { calls++; });
  float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN goes unreported because the tree has no nodes; with one proxy in it, bad ray input
  // does reach the print hook, as a later test shows.
  tree.RayCast(Ray(wqVec(nan, 0, 0), wqVec(1, 0, 0)), [&](wqVector*, const wqRayCastInput&, uint64_t) {
    calls++;
    return WQ_RAY_CONTINUE;
  });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(hooks().prints.empty());
}

TEST_F(WqDynamicTreeTest, BadBoxesAreRefused) {
  float inf = std::numeric_limits<float>::infinity();
  float nan = std::numeric_limits<float>::quiet_NaN();
  const wqAABB bad[] = {
      Box(1, 0, 0, 0, 1, 1), Box(0, 1, 0, 1, 0, 1), Box(0, 0, 1, 1, 1, 0),
      Box(-inf, 0, 0, 1, 1, 1), Box(0, 0, 0, 1, inf, 1), Box(0, 0, nan, 1, 1, 1), Box(0, 0, 0, nan, 1, 1),
  };
  int32_t good = tree.CreateProxy(Box(0, 0, 0, 1, 1, 1), 1);
  ASSERT_NE(good, -1);
  for (const wqAABB& box : bad) {
    EXPECT_EQ(tree.CreateProxy(box, 2), -1);
    EXPECT_FALSE(tree.MoveProxy(good, box, wqVec_Zero()));
  }
  // The box itself is valid and lies outside the fat one, so only the displacement can be the
  // cause of the refusal.
  EXPECT_FALSE(tree.MoveProxy(good, Box(50, 0, 0, 51, 1, 1), wqVec(nan, 0, 0)));
  EXPECT_FALSE(tree.MoveProxy(good, Box(50, 0, 0, 51, 1, 1), wqVec(0, 0, inf)));
  EXPECT_EQ(tree.proxyCount, 1);
  EXPECT_EQ(tree.nodeCount, 1);
  wqAABB fat = tree.GetFatBox(good);
  EXPECT_VEC3_NEAR(fat.min, -M, -M, -M, 0);
  Validate();
}

TEST_F(WqDynamicTreeTest, ProxiesKeepAFatBoxUntilTheyLeaveIt) {
  int32_t id = tree.CreateProxy(Box(0, 0, 0, 2, 2, 2), 7);
  tree.CreateProxy(Box(20, 0, 0, 21, 1, 1), 8);
  wqAABB fat = tree.GetFatBox(id);
  EXPECT_VEC3_NEAR(fat.min, -M, -M, -M, 0);
  EXPECT_VEC3_NEAR(fat.max, 2 + M, 2 + M, 2 + M, 0);

  EXPECT_FALSE(tree.MoveProxy(id, Box(3, 0, 0, 5, 2, 2), wqVec_Zero())) << "still inside";
  fat = tree.GetFatBox(id);
  EXPECT_VEC3_NEAR(fat.max, 2 + M, 2 + M, 2 + M, 0);

  // The displacement stretches the new fat box only towards the motion: +5 in x raises the upper
  // bound to 12 + M + 5, and -3 in z lowers the lower bound to -M - 3.
  EXPECT_TRUE(tree.MoveProxy(id, Box(10, 0, 0, 12, 2, 2), wqVec(5, 0, -3)));
  fat = tree.GetFatBox(id);
  EXPECT_VEC3_NEAR(fat.min, 10 - M, -M, -M - 3, 1e-5f);
  EXPECT_VEC3_NEAR(fat.max, 12 + M + 5, 2 + M, 2 + M, 1e-5f);
  EXPECT_EQ(tree.GetUserData(id), 7u);
  Validate();
}

TEST_F(WqDynamicTreeTest, TouchingBoxesOverlap) {
  tree.CreateProxy(Box(0, 0, 0, 1, 1, 1), 1);
  float edge = 1 + M;
  EXPECT_EQ(QueryAll(Box(edge, 0, 0, edge + 1, 1, 1)), std::vector<uint64_t>{1});
  EXPECT_EQ(QueryAll(Box(0, -5 - M, 0, 1, -M, 1)), std::vector<uint64_t>{1});
  // One float step beyond the touching position is already a miss.
  EXPECT_TRUE(QueryAll(Box(std::nextafter(edge, 100.0f), 0, 0, edge + 1, 1, 1)).empty());
}

TEST_F(WqDynamicTreeTest, QueriesAndRaysAgreeWithBruteForceThroughInsertsMovesAndRemovals) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-200, 200), size(0.5f, 12), step(-8, 8);
  std::map<int32_t, uint64_t> live;  // proxy id -> user data
  uint64_t nextData = 1;
  auto randomBox = [&] {
    float x = pos(rng), y = pos(rng), z = pos(rng);
    return Box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
  };
  for (int round = 0; round < 30; round++) {
    for (int i = 0; i < 20; i++) {
      int32_t id = tree.CreateProxy(randomBox(), nextData);
      ASSERT_NE(id, -1);
      ASSERT_FALSE(live.count(id));
      live[id] = nextData++;
    }
    for (auto& [id, data] : live) {
      // Leaves about half of the proxies where they are, so old and new placements mix.
      if (rng() % 2) continue;
      wqAABB fat = tree.GetFatBox(id);
      float dx = step(rng), dy = step(rng);
      // Taking the margin off and shifting the rest gives both kinds of move: with dx and dy
      // within M the box stays inside the fat one, beyond that the leaf has to be placed again.
      wqAABB box = Box(fat.min.x + M + dx, fat.min.y + M + dy, fat.min.z + M, fat.max.x - M + dx,
                       fat.max.y - M + dy, fat.max.z - M);
      tree.MoveProxy(id, box, wqVec(dx, 0, 0));
    }
    for (int i = 0; i < 8 && !live.empty(); i++) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      tree.DestroyProxy(it->first);
      live.erase(it);
    }
    tree.Rebalance(4);
    ASSERT_NO_FATAL_FAILURE(Validate());
    // The cursor may stand one past the highest node in use, but no further, even after removals
    // lowered maxIndex.
    ASSERT_LE(tree.rebalanceCursor, uint32_t(tree.maxIndex) + 1);

    for (int q = 0; q < 10; q++) {
      wqAABB query = randomBox();
      // Widening the box by 40 on each axis makes hits frequent enough for the comparison to mean
      // something.
      query.max = query.max + wqVec(40, 40, 40);
      std::vector<uint64_t> expected;
      for (auto& [id, data] : live) {
        if (Overlaps(tree.GetFatBox(id), query)) expected.push_back(data);
      }
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(QueryAll(query), expected);
    }
    for (int r = 0; r < 10; r++) {
      wqVector a = wqVec(pos(rng), pos(rng), pos(rng)), b = wqVec(pos(rng), pos(rng), pos(rng));
      std::set<uint64_t> visited;
      tree.RayCast(Ray(a, b), [&](wqVector*, const wqRayCastInput&, uint64_t data) {
        visited.insert(data);
        return WQ_RAY_CONTINUE;
      });
      wqAABB segmentBox = {wqVec_Min(a, b), wqVec_Max(a, b)};
      // The check has two sides because the cast may report too much: leaves the segment crosses
      // are required, and others are accepted only if they overlap the segment's bounding box.
      for (auto& [id, data] : live) {
        wqAABB fat = tree.GetFatBox(id);
        if (SegmentHits(a, b, fat)) {
          ASSERT_TRUE(visited.count(data)) << "a leaf the segment crosses was not reported";
        }
        if (visited.count(data)) {
          ASSERT_TRUE(Overlaps(fat, segmentBox)) << "a leaf off the segment's box was reported";
        }
      }
    }
  }
}

TEST_F(WqDynamicTreeTest, RayCallbackAnswersClipOrStopTheCast) {
  // The user data repeats the box's x. On a ray of length 40 the hits are thus at 10 / 40 = 0.25,
  // 0.5 and 0.75.
  for (float x : {10.0f, 20.0f, 30.0f}) tree.CreateProxy(Box(x, -1, -1, x + 1, 1, 1), uint64_t(x));
  wqRayCastInput input = Ray(wqVec(0, 0, 0), wqVec(40, 0, 0));

  int calls = 0;
  tree.RayCast(input, [&](wqVector* slot, const wqRayCastInput& sub, uint64_t) {
    calls++;
    // The slot holds the current maximum fraction on entry, and the callback writes its hit
    // fraction there before returning WQ_RAY_HIT.
    EXPECT_EQ(slot->x, 1.0f);
    EXPECT_EQ(sub.maxFraction.x, 1.0f);
    EXPECT_EQ(sub.end.x, 40.0f) << "the sub-input keeps the unclipped segment";
    EXPECT_EQ(sub.radius.x, 0.25f);
    EXPECT_EQ(sub.triangleMask, 0x5u);
    return WQ_RAY_STOP;
  });
  EXPECT_EQ(calls, 1) << "0 ends the cast at once";

  calls = 0;
  tree.RayCast(input, [&](wqVector* slot, const wqRayCastInput& sub, uint64_t) {
    calls++;
    EXPECT_EQ(sub.maxFraction.x, 1.0f) << "a fraction not below the maximum clips nothing";
    *slot = wqVec_Splat(1.5f);
    return WQ_RAY_HIT;
  });
  EXPECT_EQ(calls, 3);

  // Every hit at the start shrinks the segment to a point there: nothing else is reached.
  calls = 0;
  tree.RayCast(input, [&](wqVector* slot, const wqRayCastInput&, uint64_t) {
    calls++;
    *slot = wqVec_Splat(0.0f);
    return WQ_RAY_HIT;
  });
  EXPECT_EQ(calls, 1);

  // Hitting each leaf at its own distance keeps the nearest one: the far ones may be seen first
  // but the cast always reaches the near one, with the maximum shrinking monotonically.
  float best = 1.0f;
  tree.RayCast(input, [&](wqVector* slot, const wqRayCastInput& sub, uint64_t data) {
    // The maximum handed in must already include the nearest hit reported so far, whatever the
    // order of the leaves.
    EXPECT_LE(sub.maxFraction.x, best);
    float f = float(data) / 40.0f;
    if (f < best) best = f;
    *slot = wqVec_Splat(f);
    return WQ_RAY_HIT;
  });
  EXPECT_EQ(best, 0.25f);
}

TEST_F(WqDynamicTreeTest, BadRayInputIsReportedThroughThePrintHook) {
  tree.CreateProxy(Box(0, 0, 0, 1, 1, 1), 1);
  float inf = std::numeric_limits<float>::infinity();
  int calls = 0;
  tree.RayCast(Ray(wqVec(0, 0, 0), wqVec(0, inf, 0)), [&](wqVector*, const wqRayCastInput&, uint64_t) {
    calls++;
    return WQ_RAY_CONTINUE;
  });
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(hooks().prints.size(), 1u);
  EXPECT_EQ(hooks().prints[0], "Bad input to wqDynamicTree::RayCast\n");
}

TEST_F(WqDynamicTreeTest, SetProxyBoxInsideTheLeafLeavesTheAncestorsAlone) {
  int32_t a = tree.CreateProxy(Box(0, 0, 0, 4, 4, 4), 1);
  tree.CreateProxy(Box(10, 0, 0, 11, 1, 1), 2);
  int32_t parent = tree.nodes[a].parent;
  wqAABB before = tree.GetFatBox(parent);
  tree.SetProxyBox(a, Box(1, 1, 1, 2, 2, 2));
  wqAABB leaf = tree.GetFatBox(a);
  EXPECT_VEC3_NEAR(leaf.min, 1, 1, 1, 0);
  EXPECT_VEC3_NEAR(leaf.max, 2, 2, 2, 0);
  wqAABB after = tree.GetFatBox(parent);
  // The parent keeps a lower x of -M although its children now begin at 1 and 10 - M. Its box is
  // still large enough but no longer exact, so Validate would fail here and runs only after the
  // leaf has been inserted again.
  EXPECT_EQ(after.min.x, before.min.x);
  EXPECT_EQ(after.max.x, before.max.x);

  // A box outside the leaf goes back through the tree, with no margin.
  tree.SetProxyBox(a, Box(30, 0, 0, 31, 1, 1));
  leaf = tree.GetFatBox(a);
  EXPECT_VEC3_NEAR(leaf.min, 30, 0, 0, 0);
  Validate();
}

TEST_F(WqDynamicTreeTest, RotateNodesPrefersSwappingEAndGOnATie) {
  // A(B(D, E), C(F, G)) with unit cubes D at (0,0), E at (10,10), F at (10,0), G at (0,10): both
  // swaps cost the same and beat the current pairing.
  tree.Destroy();
  // Seven nodes are needed, more than the four from SetUp; the eighth stays on the free list.
  tree.Init(8);
  auto leaf = [&](int32_t id, float x, float y, int32_t parent) {
    tree.nodes[id] = {};
    tree.nodes[id].lower = wqVec(x, y, 0);
    tree.nodes[id].upper = wqVec(x + 1, y + 1, 1);
    tree.nodes[id].parent = parent;
    tree.nodes[id].child1 = tree.nodes[id].child2 = -1;
  };
  // Box and height are read from the children, so those must be filled in first: B and C before A.
  auto inner = [&](int32_t id, int32_t c1, int32_t c2, int32_t parent) {
    tree.nodes[id] = {};
    tree.nodes[id].parent = parent;
    tree.nodes[id].child1 = c1;
    tree.nodes[id].child2 = c2;
    tree.nodes[id].lower = wqVec_Min(tree.nodes[c1].lower, tree.nodes[c2].lower);
    tree.nodes[id].upper = wqVec_Max(tree.nodes[c1].upper, tree.nodes[c2].upper);
    tree.nodes[id].height = 1 + std::max(tree.nodes[c1].height, tree.nodes[c2].height);
  };
  const int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;
  leaf(D, 0, 0, B);
  leaf(E, 10, 10, B);
  leaf(F, 10, 0, C);
  leaf(G, 0, 10, C);
  inner(B, D, E, A);
  inner(C, F, G, A);
  inner(A, B, C, -1);
  tree.root = A;
  tree.nodeCount = 7;
  tree.proxyCount = 4;
  // The nodes were written without taking them from the pool, so the counters and the head of the
  // free list are set by hand to what Validate expects.
  tree.freeList = 7;
  tree.maxIndex = 6;

  // B and C each span 11 x 11 x 1, a surface of 286. Pairing D with G or with F leaves boxes of 1
  // x 11 x 1 or 11 x 1 x 1, a surface of 46 each, so only the tie rule decides.
  tree.RotateNodes(A);
  EXPECT_EQ(tree.nodes[B].child1, D);
  EXPECT_EQ(tree.nodes[B].child2, G);
  EXPECT_EQ(tree.nodes[C].child2, E);
  EXPECT_EQ(tree.nodes[C].child1, F);
  EXPECT_EQ(tree.nodes[G].parent, B);
  EXPECT_EQ(tree.nodes[E].parent, C);
  EXPECT_EQ(tree.nodes[B].upper.x, 1.0f) << "B now holds the left column";
  Validate();

  // Once paired well, a second pass changes nothing.
  tree.RotateNodes(A);
  EXPECT_EQ(tree.nodes[B].child2, G);
}

TEST_F(WqDynamicTreeTest, DestroyingAFreeOrForeignIdDoesNothing) {
  int32_t a = tree.CreateProxy(Box(0, 0, 0, 1, 1, 1), 1);
  int32_t b = tree.CreateProxy(Box(5, 0, 0, 6, 1, 1), 2);
  // Read before the removal: destroying a also frees this node, and b moves up to become the root.
  int32_t parent = tree.nodes[a].parent;
  tree.DestroyProxy(a);
  tree.DestroyProxy(a);       // now a free node
  tree.DestroyProxy(parent);  // freed with it
  tree.DestroyProxy(-1);
  tree.DestroyProxy(tree.capacity);
  EXPECT_EQ(tree.proxyCount, 1);
  EXPECT_EQ(tree.root, b);
  Validate();
  tree.SetUserData(-1, 9);
  tree.SetUserData(tree.capacity, 9);
  // Ids outside the pool are answered with neutral values: user data 0 and an all-zero box.
  EXPECT_EQ(tree.GetUserData(tree.capacity), 0u);
  wqAABB none = tree.GetFatBox(-5);
  EXPECT_VEC3_NEAR(none.max, 0, 0, 0, 0);
}

TEST_F(WqDynamicTreeTest, MaxIndexFollowsTheHighestNodeInUse) {
  std::vector<int32_t> ids;
  // Six leaves take 11 nodes, so the pool also grows while this loop runs.
  for (int i = 0; i < 6; i++) ids.push_back(tree.CreateProxy(Box(i * 10.f, 0, 0, i * 10.f + 1, 1, 1), i));
  Validate();
  // Remove the proxies from the highest node down; maxIndex must follow each time.
  std::sort(ids.begin(), ids.end());
  while (!ids.empty()) {
    tree.DestroyProxy(ids.back());
    ids.pop_back();
    ASSERT_NO_FATAL_FAILURE(Validate());
    tree.Rebalance(3);
    EXPECT_LE(tree.rebalanceCursor, uint32_t(tree.maxIndex) + 1);
  }
  EXPECT_EQ(tree.root, -1);
}

TEST_F(WqDynamicTreeTest, ATreeWithNoNodesStillGrows) {
  tree.Destroy();
  tree.Init(0);
  for (int i = 0; i < 40; i++) ASSERT_NE(tree.CreateProxy(Box(i * 3.f, 0, 0, i * 3.f + 1, 1, 1), i), -1);
  // 40 leaves need 2 * 40 - 1 = 79 nodes, all of them gained by growing from a capacity of 0.
  EXPECT_GE(tree.capacity, 79);
  Validate();
  EXPECT_EQ(QueryAll(Box(0, 0, 0, 1, 1, 1)).size(), 2u) << "the fat box of the neighbour 3 away reaches it";
}

}  // namespace
