// Bad places on a small node grid: the slot rules, the link counts each kind leaves on the graph
// (and takes away again), the queries, expiry, and the node claims of the two sides.

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "ai/ai_badplace.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai_fixture.h"
#include "path_graph_fixture.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "online/platform/live_error.h"
#include "script/scr_stringlist.h"

namespace {

// Creates bad places over a 5 by 5 node grid and reads their effect from the counters on the
// grid's own links. The nodes are 64 units apart and numbered row by row, so node 12 at (128, 128)
// is the middle one, with 7, 11, 13 and 17 as its neighbours. SetUp hands the grid to the path
// code; a test then creates areas, compares grid.Marked for a team with the expected links, and
// deletes the areas to see the marks go. Team masks passed in use bit n for team n, while
// badPlaceTeams on a node uses bit n - 1.
class BadPlaceTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    BadPlace_ClearAll();
    Path_UseData("mp_test", &grid.data);
    // Path_SpawnNode takes no index, so it is called once per node of the graph before the zone
    // nodes are set up.
    for (uint32_t i = 0; i < grid.data.nodeCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  void TearDown() override {
    // The areas go while the level and the grid still exist. The online flag is global and is
    // reset here, so a test that stops at a failed assertion cannot leave it on for the next one.
    BadPlace_ClearAll();
    Live_SetOnlineGame(false);
    SentientLevelTest::TearDown();
  }
  // Without angles this is a full circle. The origin's z stays 0 and the half height is 32, so the
  // area reaches from -32 to 32.
  static BadPlaceArc Arc(float x, float y, float radius, float start = 0.0f, float end = 360.0f) {
    BadPlaceArc arc = {};
    arc.origin[0] = x;
    arc.origin[1] = y;
    arc.radius = radius;
    arc.halfHeight = 32.0f;
    arc.yawStart = start;
    arc.yawEnd = end;
    return arc;
  }
  static int Live() {
    int n = 0;
    for (int i = 0; i < BADPLACE_SLOTS; i++) n += BadPlace_Get(i) != nullptr;
    return n;
  }
  // Built anew with the fixture for each test, so link counts left by one test cannot reach
  // another.
  GraphData grid{5, 5};
};

TEST_F(BadPlaceTest, SlotRulesForNamesFlagsAndDurations) {
  const uint32_t name = SL_GetString("zone", 0);
  // The rows come down to two rules: a script area needs a name or a duration, and a code-owned
  // area may have neither. A timed one expires at the level time plus its duration, here 1000 + 5
  // = 1005.
  const struct {
    const char* what;
    uint32_t name;
    int32_t ms;
    uint8_t flags;
    bool made;
    int32_t expire;
  } cases[] = {
      {"named, no duration: permanent", name, 0, 0, true, BADPLACE_PERMANENT},
      {"named and code-owned", name, 0, BADPLACE_FLAG_CODE, false, 0},
      {"anonymous without a duration", 0, 0, 0, false, 0},
      {"anonymous and timed", 0, 5, 0, true, 1005},
      {"anonymous and code-owned", 0, 0, BADPLACE_FLAG_CODE, true, BADPLACE_PERMANENT},
      {"code-owned with a duration", 0, 5, BADPLACE_FLAG_CODE, false, 0},
  };
  SetTime(1000);
  for (const auto& c : cases) {
    BadPlace_ClearAll();
    EXPECT_EQ(BadPlace_CreateGlobal(c.name, c.ms, 6, c.flags), c.made) << c.what;
    EXPECT_EQ(Live(), c.made ? 1 : 0) << c.what;
    if (c.made) {
      EXPECT_EQ(BadPlace_Get(0)->expireTime, c.expire) << c.what;
    }
  }
  // SL_GetString took a reference on the name, which is given back here.
  SL_RemoveRefToString(name);
}

TEST_F(BadPlaceTest, ANameIsReplacedAndItsMarksGoWithIt) {
  const uint32_t name = SL_GetString("zone", 0);
  ASSERT_TRUE(BadPlace_CreateGlobal(name, 0, 6, 0));
  // A global area counts with a radius of 2000. The figure follows the live areas: 10 once the arc
  // has replaced it, and -1 when none is left.
  EXPECT_EQ(BadPlace_GetMaxRadius(), 2000.0f);
  const BadPlaceArc arc = Arc(96, 136, 10);
  ASSERT_TRUE(BadPlace_CreateArc(name, 0, 2, 0, &arc));
  EXPECT_EQ(Live(), 1);
  EXPECT_EQ(BadPlace_GetMaxRadius(), 10.0f) << "the global area is gone";
  // The mask 6 covered teams 1 and 2, while the arc's mask 2 covers team 1 alone. An empty team 2
  // therefore shows that the old marks were removed and not just overlaid.
  EXPECT_EQ(grid.Marked(2), (std::set<std::pair<int, int>>{})) << "the global area's marks are gone";
  EXPECT_EQ(grid.Marked(1).size(), 2u);
  // A refused code-owned area of the name still deletes its namesake.
  EXPECT_FALSE(BadPlace_CreateGlobal(name, 0, 6, BADPLACE_FLAG_CODE));
  EXPECT_EQ(Live(), 0);
  EXPECT_TRUE(grid.Marked(1).empty());
  EXPECT_EQ(BadPlace_GetMaxRadius(), -1.0f);
  // Unnamed areas do not replace one another, so each takes its own slot. They need the duration,
  // since an unnamed script area without one is refused.
  for (int i = 0; i < BADPLACE_SLOTS; i++) ASSERT_TRUE(BadPlace_CreateGlobal(0, 100, 2, 0)) << i;
  EXPECT_FALSE(BadPlace_CreateGlobal(0, 100, 2, 0)) << "every slot in use";
  SL_RemoveRefToString(name);
}

TEST_F(BadPlaceTest, GlobalAreasCountOnEveryLinkPerTeam) {
  // 0x6 covers teams 1 and 2 and the next area's 0x4 covers team 2 alone, so each link counts 1
  // for team 1, 2 for team 2 and 0 for team 3.
  ASSERT_TRUE(BadPlace_CreateGlobal(0, 100, 0x6, 0));
  const int second = 1;
  ASSERT_TRUE(BadPlace_CreateGlobal(0, 100, 0x4, 0));
  for (const PathNode& n : grid.nodes) {
    // Teams 1 and 2 are bits 0 and 1 in the node's own mask, hence 0x3 and not 0x6.
    EXPECT_EQ(n.badPlaceTeams, 0x3);
    for (int k = 0; k < n.totalLinkCount; k++) {
      EXPECT_EQ(n.links[k].badPlaceCount[1], 1);
      EXPECT_EQ(n.links[k].badPlaceCount[2], 2);
      EXPECT_EQ(n.links[k].badPlaceCount[3], 0);
    }
  }
  EXPECT_TRUE(Path_LinkHasBadPlace(0, 1, 1));
  EXPECT_FALSE(Path_LinkHasBadPlace(0, 1, 3));
  EXPECT_FALSE(Path_LinkHasBadPlace(0, 6, 1)) << "no such link";
  BadPlace_DeleteByIndex(0);
  // Deleting the first area takes one from both teams: team 1 falls to 0 and loses its bit, while
  // team 2 still has 1 and keeps 0x2.
  EXPECT_EQ(grid.nodes[12].badPlaceTeams, 0x2);
  BadPlace_DeleteByIndex(second);
  EXPECT_EQ(grid.nodes[12].badPlaceTeams, 0);
  EXPECT_TRUE(grid.Marked(2).empty());
  // Without exposure data no node is open to the sky: an "only_sky" area marks nothing.
  ASSERT_TRUE(BadPlace_CreateGlobal(0, 100, 0x6, BADPLACE_FLAG_ONLY_SKY));
  EXPECT_TRUE(grid.Marked(1).empty());
}

// The arc's centre lies between nodes 11 (64, 128) and 12 (128, 128), 8 units above their line.
TEST_F(BadPlaceTest, ArcsMarkTheLinksThatPassThroughTheirSector) {
  const std::set<std::pair<int, int>> through = {{11, 12}, {12, 11}};
  // The line y = 128 cuts the circle from x = 90 to 102, since the root of 10 * 10 - 8 * 8 is 6.
  // Seen from the centre that chord spans about 233 to 307 degrees: outside 0 to 90, but partly
  // inside both 270 to 0, which wraps past 360, and 0 to 270.
  const struct {
    const char* what;
    float start, end;
    std::set<std::pair<int, int>> marked;
  } cases[] = {
      {"full circle", 0, 360, through},
      {"a quarter the link lies behind the start edge of", 0, 90, {}},
      {"a quarter the link crosses", 270, 0, through},
      {"three quarters", 0, 270, through},
  };
  for (const auto& c : cases) {
    const BadPlaceArc arc = Arc(96, 136, 10, c.start, c.end);
    ASSERT_TRUE(BadPlace_CreateArc(0, 100, 2, 0, &arc)) << c.what;
    EXPECT_EQ(grid.Marked(1), c.marked) << c.what;
    BadPlace_ClearAll();
    BadPlace_ResetTable();
    // The counts are zeroed by hand, so the next row starts from a bare graph whatever the two
    // calls above leave on the links.
    for (PathNode& n : grid.nodes) {
      for (int k = 0; k < n.totalLinkCount; k++) n.links[k].badPlaceCount[1] = 0;
    }
  }
  // Node 12 lies inside, 5 units short of the origin: every link into it is marked, and of the
  // links out of it only the one pointing away from the origin (to 11) is not.
  const BadPlaceArc around = Arc(133, 128, 20);
  ASSERT_TRUE(BadPlace_CreateArc(0, 100, 2, 0, &around));
  const std::set<std::pair<int, int>> in = {{7, 12}, {11, 12}, {13, 12}, {17, 12}, {12, 7}, {12, 13}, {12, 17}};
  EXPECT_EQ(grid.Marked(1), in);
  BadPlace_DeleteByIndex(0);
  EXPECT_TRUE(grid.Marked(1).empty());
  // A node on a parent entity is never marked, nor a link into one.
  grid.nodes[12].parent = 5;
  ASSERT_TRUE(BadPlace_CreateArc(0, 100, 2, 0, &around));
  // The links this circle reaches all have node 12 at one end, so giving that one node a parent
  // empties the whole set.
  EXPECT_TRUE(grid.Marked(1).empty());
}

// A volume marks the links into it from outside, not the links inside or out of it, and goes
// with its entity.
TEST_F(BadPlaceTest, VolumesMarkTheLinksIntoThemAndGoWithTheirEntity) {
  GameEntity* brush = At(128, 128);
  brush->shapeKind = SV_SHAPE_CYLINDER;
  // Read as a middle and half sizes, the box spans z 0 to 100 above the entity. Its 40 units to
  // the side take in node 12 but not the neighbours 64 units away.
  brush->box = {{0, 0, 50}, {40, 40, 50}};
  ASSERT_TRUE(BadPlace_CreateVolume(0, 100, 0x8, 0, brush));
  EXPECT_TRUE(brush->flags & BADPLACE_ENTITY_FLAG);
  const std::set<std::pair<int, int>> in = {{7, 12}, {11, 12}, {13, 12}, {17, 12}};
  EXPECT_EQ(grid.Marked(3), in);
  // Mask 0x8 is team 3, which is bit 2 in the node's mask.
  EXPECT_EQ(grid.nodes[7].badPlaceTeams, 0x4);
  const float inside[3] = {130, 120, 10};
  EXPECT_TRUE(BadPlace_IsPointInside(inside, nullptr, 3, 0x8, 0, 0, nullptr));
  G_ReleaseEntity(brush);
  EXPECT_EQ(Live(), 0);
  EXPECT_TRUE(grid.Marked(3).empty());
}

TEST_F(BadPlaceTest, PointAndSegmentQueries) {
  const BadPlaceArc full = Arc(96, 136, 10);
  const BadPlaceArc part = Arc(300, 300, 40, 0, 300);
  ASSERT_TRUE(BadPlace_CreateArc(0, 100, 0x2, 0, &full));
  ASSERT_TRUE(BadPlace_CreateArc(0, 100, 0x2, BADPLACE_FLAG_ONLY_SKY, &part));
  // The point in lies 4 units from the full circle's centre. The point inPart is offset by (20,
  // 10) from the other centre, about 22 units at 27 degrees, inside its radius of 40 and its 0 to
  // 300 range.
  const float in[3] = {100, 136, 0}, inPart[3] = {320, 310, 0}, out[3] = {0, 0, 0};
  EXPECT_TRUE(BadPlace_IsPointInside(in, nullptr, 1, 0x2, 0, 0, nullptr));
  EXPECT_FALSE(BadPlace_IsPointInside(in, nullptr, 2, 0x4, 0, 0, nullptr)) << "another team";
  EXPECT_FALSE(BadPlace_IsPointInside(out, nullptr, 1, 0x2, 0, 0, nullptr));
  // The two flag arguments work in opposite ways: with the sky flag in the first the area is still
  // found, with it in the second the area is passed over.
  EXPECT_TRUE(BadPlace_IsPointInside(inPart, nullptr, 1, 0x2, BADPLACE_FLAG_ONLY_SKY, 0, nullptr));
  EXPECT_FALSE(BadPlace_IsPointInside(inPart, nullptr, 1, 0x2, 0, BADPLACE_FLAG_ONLY_SKY, nullptr));
  // The rows at y 170 and 180 run 34 and 44 units from the centre, so the margin added to the
  // radius of 10 lies between 24 and 34. The vertical row goes right through the centre and still
  // does not count.
  const struct {
    const char* what;
    float a[3], b[3];
    uint32_t mask;
    bool crosses;
  } cases[] = {
      {"across the full circle", {64, 136, 0}, {128, 136, 0}, 0x2, true},
      {"within the margin", {64, 170, 0}, {128, 170, 0}, 0x2, true},
      {"past the margin", {64, 180, 0}, {128, 180, 0}, 0x2, false},
      {"another team", {64, 136, 0}, {128, 136, 0}, 0x4, false},
      {"straight up", {96, 136, -100}, {96, 136, 100}, 0x2, false},
      {"above the top", {64, 136, 40}, {128, 136, 50}, 0x2, false},
      {"across the 0-300 arc only", {260, 300, 0}, {340, 300, 0}, 0x2, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BadPlace_SegmentCrossesArc(c.a, c.b, c.mask), c.crosses) << c.what;
}

TEST_F(BadPlaceTest, ExpiryOnlyWhileBotsMayRun) {
  SetTime(1000);
  ASSERT_TRUE(BadPlace_CreateGlobal(0, 1, 0x2, 0));
  BadPlace_Frame();
  EXPECT_EQ(Live(), 1) << "not reached yet";
  SetTime(1001);
  Live_SetOnlineGame(true);
  BadPlace_Frame();
  EXPECT_EQ(Live(), 1) << "an online match without bots keeps it";
  Live_SetOnlineGame(false);
  // The time is still 1001, so the area was already due in the frame before and the online flag
  // alone kept it. Reaching the expiry time exactly is enough.
  BadPlace_Frame();
  EXPECT_EQ(Live(), 0);
  EXPECT_TRUE(grid.Marked(1).empty());
}

TEST_F(BadPlaceTest, ClaimsHoldsAndReservationsPerSide) {
  Sentient* axis = Sentient_(At(0), 1);
  Sentient* allies = Sentient_(At(10), 2);
  Sentient* spectator = Sentient_(At(20), 3);
  ASSERT_TRUE(axis && allies && spectator);
  PathNode* node = &grid.nodes[12];
  // Overlaps are given by node index, and a claim on node 12 must then block node 13 as well.
  node->overlapNodes[0] = 13;
  PathNode* overlap = &grid.nodes[13];
  SetTime(1000);

  Path_ClaimNode(node, allies);
  EXPECT_EQ(allies->node, node);
  EXPECT_TRUE(Path_IsClaimedBy(node, allies));
  EXPECT_FALSE(Path_IsNodeFreeFor(node, spectator)) << "teams 2 and 3 share a side";
  EXPECT_FALSE(Path_IsNodeFreeFor(overlap, spectator)) << "the overlap node is held too";
  EXPECT_TRUE(Path_IsNodeFreeFor(node, axis)) << "the other side";
  // This call does more than answer: a holder without a time limit loses the node on the spot, and
  // the node moves to its prevnode. Path_IsNodeFreeFor changes nothing, so the order of these
  // checks matters.
  EXPECT_TRUE(Path_CanClaimNode(node, spectator)) << "an indefinite holder gives way";
  EXPECT_EQ(allies->node, nullptr);
  EXPECT_EQ(allies->prevnode, node);
  EXPECT_TRUE(Path_IsNodeFreeFor(node, spectator));
  EXPECT_TRUE(Path_IsNodeFreeFor(overlap, spectator));

  Path_ClaimNode(node, spectator);
  // Releasing with 5000 ms keeps the node shut until 1000 + 5000 = 6000, even for the sentient
  // that just left it. Unlike an indefinite holder, a timed hold does not give way, so the next
  // try is made at 6001.
  Path_ReleaseNodeClaim(spectator, 5000);
  for (Sentient* s : {spectator, allies}) {
    EXPECT_FALSE(Path_IsNodeFreeFor(node, s));
    EXPECT_FALSE(Path_CanClaimNode(node, s));
  }
  SetTime(6001);
  EXPECT_TRUE(Path_CanClaimNode(node, allies));

  Path_ReserveNode(&grid.nodes[0], 1, 2000);
  EXPECT_FALSE(Path_IsNodeFreeFor(&grid.nodes[0], axis));
  EXPECT_TRUE(Path_CanClaimNode(&grid.nodes[0], allies)) << "a team-1 reservation";

  // A displacing claim keeps the holder off the node for a while.
  Path_ClaimNode(&grid.nodes[1], axis);
  Sentient* other = Sentient_(At(30), 1);
  Path_ClaimNodeDisplacing(&grid.nodes[1], other);
  EXPECT_EQ(other->node, &grid.nodes[1]);
  EXPECT_EQ(axis->node, nullptr);
  // Entry 0 belongs to the side of team 1. The level time is still 6001, so the node is reserved
  // until 9001.
  EXPECT_EQ(grid.nodes[1].reservedUntil[0], 6001 + 3000);
}

}  // namespace
