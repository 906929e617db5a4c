// Scripts' path-node functions and methods on a small graph: nodes by field, around a point and
// inside an entity, paths as node lists, zones within steps and distances, links, node flags,
// stances and node pairs; their argument errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "collision/sv_world.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "path_graph_fixture.h"
#include "path_node_results.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Calls script builtins by number on a small hand-built node graph and checks what each one pushes
// and whether it raises an error. The tests start with UseGrid, then edit node records through N;
// the builtins work on those same records, so an edit shows in the next call. CallFunction runs
// the functions, while Call runs the methods, whose numbers here start at 0x8035, on a packed self
// value. A result can hold a pushed value, an undefined one, nothing pushed or a raised error, and
// the tests tell these apart.
constexpr uint32_t GET_NODE = 0xc3, GET_NODE_ARRAY = 0xc4, GET_ALL_NODES = 0xc5, NODES_IN_RADIUS = 0xc6,
                   NODES_IN_RADIUS_SORTED = 0xc7, CLOSEST_NODE = 0xc8, NODES_IN_ENTITY = 0x203, NODES_VISIBLE = 0x204,
                   PATH_NODES = 0x205, ZONE_COUNT = 0x206, ZONE_NEAREST = 0x207, ZONE_NODES = 0x208, ZONE_PATH = 0x209,
                   ZONE_ORIGIN = 0x20a, NODE_ZONE = 0x20b, ZONE_NODES_BY_DISTANCE = 0x20c, ZONE_NODE = 0x20d,
                   NODE_BIT_LAYER = 0x211, SCOUT_NODES = 0x212, LINKED_NODES = 0x215, DISCONNECT_NODE_PAIR = 0x216,
                   CONNECT_NODE_PAIR = 0x217, RANDOM_NODE = 0x28f, NODE_SCRIPT_FLAG = 0x2c7,
                   SET_NODE_SCRIPT_FLAG = 0x2c8, NODE_COMPONENT = 0x2d9, FIRST_STANCE = 0x8035, POINT_AHEAD = 0x269,
                   ALLOWS_STANCE = 0x8036, HAS_FLAG_800000 = 0x8037, HAS_FLAG_80 = 0x8564;

// A 4 x 3 grid of nodes 64 apart (node x + 4y at (64x, 64y)) and three zones by column: x 0
// and 1 zone 0, x 2 zone 1, x 3 zone 2; zone nodes 12, 13, 14 lie in their zones' first
// column on row 1 and are linked 0 - 1 - 2, 100 apart. Zone nodes are in no node tree.
class PathNodeBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // The path code works on pointers into grid_ and zoneOf_, so it is shut down here, while both
  // members are still alive; they go only when the fixture object is destroyed.
  void TearDown() override {
    Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
  }
  // Builds the graph, patches in the zones and only then hands the data over, because links, zone
  // table and tree leaf must agree when Path_UseData checks them. With zones false the graph is
  // the 12 grid nodes alone, with no zone table.
  void UseGrid(bool zones = true) {
    grid_ = std::make_unique<GraphData>(4, 3, zones ? 3 : 0);
    GraphData& g = *grid_;
    if (zones) {
      const float origins[3][2] = {{0, 64}, {128, 64}, {192, 64}};
      for (int z = 0; z < 3; z++) {
        PathNode& n = g.nodes[static_cast<size_t>(12 + z)];
        n.origin[0] = origins[z][0];
        n.origin[1] = origins[z][1];
      }
      // The link lengths are given, not measured: zone nodes 12 and 13 stand 128 apart and 13 and
      // 14 only 64, yet both links say 100. The distance cases count on these 100s.
      g.links[12] = {{100.0f, 13, 0, {0, 0, 0, 0}, 0}};
      g.links[13] = {{100.0f, 12, 0, {0, 0, 0, 0}, 0}, {100.0f, 14, 0, {0, 0, 0, 0}, 0}};
      g.links[14] = {{100.0f, 13, 0, {0, 0, 0, 0}, 0}};
      // Assigning a new list to g.links[i] may move its storage, so each zone node's link pointer
      // and count are taken again afterwards.
      for (size_t i = 12; i < 15; i++) {
        g.nodes[i].links = g.links[i].data();
        g.nodes[i].totalLinkCount = static_cast<uint16_t>(g.links[i].size());
      }
      // One byte for each of the 15 nodes, zone nodes included, since the table's size has to
      // match the node count.
      zoneOf_.assign(15, 0);
      // The column picks the zone: node 5 has 5 % 4 = 1 and gets zone 0, node 6 has 2 and gets
      // zone 1, node 7 has 3 and gets zone 2.
      for (int i = 0; i < 12; i++) zoneOf_[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 4 < 2 ? 0 : i % 4 - 1);
      for (int z = 0; z < 3; z++) zoneOf_[static_cast<size_t>(12 + z)] = static_cast<uint8_t>(z);
      g.data.nodeZone = zoneOf_.data();
      g.data.nodeZoneBytes = static_cast<int32_t>(zoneOf_.size());
      // Cutting the leaf to the first 12 indices is what takes zone nodes 12 to 14 out of the
      // tree, and the count must follow the shortened list.
      g.leafIndices.resize(12);
      g.leaf.list.count = 12;
    }
    Path_InitDisconnectPool();
    Path_UseData("mp_test", &g.data);
    // The 12 entity entries come before the zone set-up, which takes the records after them; with
    // more entries than grid nodes the zone nodes would find no room.
    for (int i = 0; i < 12; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  // The index counts over all records, so 12 to 14 reach the zone nodes. Valid only after UseGrid
  // has made the grid.
  PathNode& N(int i) { return grid_->nodes[static_cast<size_t>(i)]; }
  // Whether the link from a to b is among a's connected links.
  bool LinkConnected(int a, int b) {
    // A node's connected links stand first in its list and linkCount says how many there are, so
    // stopping there leaves out links that exist but are disconnected.
    const PathNode& n = N(a);
    for (int i = 0; i < n.linkCount; i++) {
      if (n.links[i].nodeNum == b) return true;
    }
    return false;
  }

  std::unique_ptr<GraphData> grid_;
  // The path data points straight into this vector, so it must not be resized while the graph is
  // in use.
  std::vector<uint8_t> zoneOf_;
};

TEST_F(PathNodeBuiltinTest, NodesByFieldOneOrAll) {
  UseGrid();
  // Two nodes share a name so that a lookup for one node is ambiguous while the array lookup has
  // two matches to order.
  N(1).targetname = N(2).targetname = SL_GetString("door", 0);
  N(3).targetname = SL_GetString("gate", 0);
  N(13).script_noteworthy = SL_GetString("gate", 0);
  struct Case {
    const char* what;
    uint32_t id;
    const char* value;
    const char* key;
    bool running;
    bool raised;
    std::vector<int> nodes;  // {-1}: undefined
  };
  const Case cases[] = {
      {"the one match", GET_NODE, "gate", "targetname", true, false, {3}},
      {"a zone node matches too", GET_NODE, "gate", "script_noteworthy", true, false, {13}},
      {"two matches", GET_NODE, "door", "targetname", true, true, {-1}},
      {"two matches, errors suppressed: the later", GET_NODE, "door", "targetname", false, false, {2}},
      {"a float field", GET_NODE, "gate", "radius", true, true, {-1}},
      {"a key naming no field", GET_NODE, "gate", "nosuchkey", true, false, {-1}},
      {"no match", GET_NODE, "wall", "targetname", true, false, {-1}},
      {"every match in index order", GET_NODE_ARRAY, "door", "targetname", true, false, {1, 2}},
      {"none: an empty array", GET_NODE_ARRAY, "wall", "targetname", true, false, {}},
      {"array: a key naming no field", GET_NODE_ARRAY, "door", "nosuchkey", true, true, {-1}},
      {"array: an int field", GET_NODE_ARRAY, "door", "spawnflags", true, true, {-1}},
  };
  for (const Case& c : cases) {
    // The running flag decides what an ambiguous name does: when true the call raises an error,
    // when false the error is suppressed and the later match, node 2, comes back.
    const Result r = CallFunction(c.id, {S(c.value), S(c.key)}, c.running);
    EXPECT_EQ(r.raised, c.raised) << c.what;
    if (c.id == GET_NODE) {
      EXPECT_EQ(NodeOf(r), c.nodes[0]) << c.what;
    } else {
      EXPECT_EQ(Elements(r), c.nodes) << c.what;
    }
  }
  EXPECT_EQ(Elements(CallFunction(GET_ALL_NODES)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
      << "the entity-string nodes, no zone node";
}

// The arguments are point, radius, minimum distance, height limit and then any number of type
// names. The radius is measured across only: node 9 is 600 up, yet a radius of 70 finds it once
// the height limit is 1000.
TEST_F(PathNodeBuiltinTest, NodesNearAPointByRadiusDistanceHeightAndType) {
  UseGrid();
  N(5).type = NODE_COVER_STAND;
  N(6).type = NODE_AMBUSH;
  N(9).origin[2] = 600.0f;  // above the default height limit
  N(10).linkCount = 0;      // no connected link: never listed
  struct Case {
    const char* what;
    std::vector<Arg> args;
    std::vector<int> nodes;
  };
  // Around (64, 64): nodes 1, 4, 6, 9 at 64; 0, 2, 8, 10 at 90.5; 5 at 0.
  const Case cases[] = {
      {"radius 70, the default height 512", {V(64, 64, 0), F(70), F(0)}, {1, 4, 5, 6}},
      {"a minimum distance leaves out the near", {V(64, 64, 0), F(70), F(10)}, {1, 4, 6}},
      {"a height limit of its own", {V(64, 64, 0), F(70), F(0), F(1000)}, {1, 4, 5, 6, 9}},
      {"one type by name", {V(64, 64, 0), F(70), F(0), F(1000), S("Path")}, {1, 4, 9}},
      {"Cover is every cover type", {V(64, 64, 0), F(100), F(0), F(512), S("Cover")}, {5}},
      {"names add to Cover, any case", {V(64, 64, 0), F(100), F(0), F(512), S("Cover"), S("ambush")}, {5, 6}},
      {"an unknown name adds nothing", {V(64, 64, 0), F(100), F(0), F(512), S("Sofa")}, {}},
      {"no linked node in reach", {V(640, 64, 0), F(100), F(0)}, {}},
  };
  for (const Case& c : cases) {
    // Sorted first, because this function's own order is not part of what is checked.
    EXPECT_EQ(Sorted(Elements(CallFunction(NODES_IN_RADIUS, c.args))), c.nodes) << c.what;
  }
  // Back on the ground, node 9 counts again. From (60, 60) node 5 is 5.7 away, nodes 1 and 4 are
  // 60.1, 6 and 9 are 68.1, 0 is 84.9, and 2 and 8 are 90.7. Equal distances have no fixed order,
  // so the nodes behind the first are compared as groups.
  N(9).origin[2] = 0.0f;
  const std::vector<int> sorted = Elements(CallFunction(NODES_IN_RADIUS_SORTED, {V(60, 60, 0), F(100), F(0)}));
  ASSERT_EQ(sorted.size(), 8u) << "node 10 has no connected link";
  EXPECT_EQ(sorted.front(), 5) << "nearest first";
  EXPECT_EQ(Sorted({sorted[1], sorted[2], sorted[3], sorted[4]}), (std::vector<int>{1, 4, 6, 9}));
  EXPECT_EQ(Sorted({sorted[5], sorted[6], sorted[7]}), (std::vector<int>{0, 2, 8}));
}

TEST_F(PathNodeBuiltinTest, NearestReachableNodeAndNodesInsideAnEntity) {
  UseGrid();
  // Zone node 13 stands at the same point as node 6, (128, 64), so the answer 6 also shows that
  // zone nodes stay out of this search.
  EXPECT_EQ(NodeOf(CallFunction(CLOSEST_NODE, {V(130, 70, 0)})), 6);
  EXPECT_EQ(NodeOf(CallFunction(CLOSEST_NODE, {V(130, 70, 0), I(1)})), 6);
  EXPECT_FALSE(CallFunction(CLOSEST_NODE, {V(2000, 2000, 0)}).pushed) << "none within 192";

  // The cylinder's axis is at (96, 64) with a reach of 40: nodes 5 and 6 are 32 from it and
  // inside, while the next nearest grid nodes are about 71.6 away.
  GameEntity* volume = G_Spawn();
  volume->shapeKind = SV_SHAPE_CYLINDER;
  volume->box = {{0, 0, 40}, {40, 40, 40}};
  volume->currentOrigin[0] = 96.0f;
  volume->currentOrigin[1] = 64.0f;
  EXPECT_EQ(Elements(CallFunction(NODES_IN_ENTITY, {E(volume)})), (std::vector<int>{5, 6}));
  EXPECT_TRUE(CallFunction(NODES_IN_ENTITY, {I(3)}).raised);
}

TEST_F(PathNodeBuiltinTest, PathNodesRunStartToGoalWithoutTheFreeGoalPoint) {
  UseGrid();
  // From off node 0 to beside node 3: the path's free goal point is not a node.
  EXPECT_EQ(Elements(CallFunction(PATH_NODES, {V(2, 2, 0), V(200, 8, 0)})), (std::vector<int>{0, 1, 2, 3}));
  // The fifth argument replaces the goal node that would be looked up from the goal point, so the
  // path ends at node 1 although the point lies beside node 3.
  EXPECT_EQ(Elements(CallFunction(PATH_NODES, {V(2, 2, 0), V(200, 8, 0), U(), U(), Node(1)})), (std::vector<int>{0, 1}))
      << "a goal node of the script's own";
  EXPECT_FALSE(CallFunction(PATH_NODES, {V(2, 2, 0), V(0, 64, 0), U(), U(), Node(12)}).pushed)
      << "no path: zone nodes link only to each other";
  EXPECT_TRUE(CallFunction(PATH_NODES, {V(2, 2, 0)}).raised);
  EXPECT_TRUE(CallFunction(PATH_NODES, {V(2, 2, 0), V(200, 8, 0), U(), I(4)}).raised) << "a start node that is none";
}

TEST_F(PathNodeBuiltinTest, ZonesWithinStepsAndDistances) {
  UseGrid();
  const std::vector<int> zone0 = {0, 1, 4, 5, 8, 9}, zones01 = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    std::vector<int> nodes;
  };
  // Each zone link uses up 100 of the distance. With 150, zone 1 is reached with 50 left and zone
  // 2 would need 50 more than that, so it is listed only when the third argument is 1; 250 covers
  // both links.
  const Case cases[] = {
      {"no steps: the start zone", ZONE_NODES, {I(0)}, zone0},
      {"steps 0: the start zone", ZONE_NODES, {I(0), I(0)}, zone0},
      {"one step", ZONE_NODES, {I(0), I(1)}, zones01},
      {"negative steps: every zone reached", ZONE_NODES, {I(0), I(-1)}, all},
      {"one step from the middle", ZONE_NODES, {I(1), I(1)}, all},
      {"distance short of the next zone", ZONE_NODES_BY_DISTANCE, {I(0), F(50)}, zone0},
      {"distance past one link", ZONE_NODES_BY_DISTANCE, {I(0), F(150)}, zones01},
      {"all: the zone reached with nothing left", ZONE_NODES_BY_DISTANCE, {I(0), F(150), I(1)}, all},
      {"distance past both links", ZONE_NODES_BY_DISTANCE, {I(0), F(250)}, all},
  };
  for (const Case& c : cases) EXPECT_EQ(Elements(CallFunction(c.id, c.args)), c.nodes) << c.what;

  EXPECT_EQ(CallFunction(ZONE_COUNT).Int(), 3);
  EXPECT_EQ(CallFunction(ZONE_NEAREST, {V(200, 70, 0)}).Int(), 2);
  EXPECT_EQ(CallFunction(ZONE_ORIGIN, {I(1)}).Vector(), (std::vector<float>{128, 64, 0}));
  EXPECT_EQ(CallFunction(NODE_ZONE, {Node(6)}).Int(), 1);
  EXPECT_EQ(NodeOf(CallFunction(ZONE_NODE, {I(2)})), 14);
  // The elements here are zone numbers, one for each node on the way, so zone 0 appears twice and
  // repeats are not merged.
  EXPECT_EQ(Elements(CallFunction(ZONE_PATH, {I(0), I(2)})), (std::vector<int>{0, 0, 1, 2}))
      << "the zones of nodes 4, 5, 6, 7";
  // Every zone argument outside 0 .. 2 is the error.
  for (int zone : {3, -1}) {
    // ZONE_PATH is tried with the bad zone in either place and a good one in the other, so both
    // arguments are shown to be checked.
    const std::pair<uint32_t, std::vector<Arg>> calls[] = {
        {ZONE_NODES, {I(zone)}},      {ZONE_NODES_BY_DISTANCE, {I(zone), F(100)}},
        {ZONE_ORIGIN, {I(zone)}},     {ZONE_NODE, {I(zone)}},
        {ZONE_PATH, {I(zone), I(0)}}, {ZONE_PATH, {I(0), I(zone)}},
    };
    for (const auto& c : calls)
      EXPECT_TRUE(CallFunction(c.first, c.second).raised) << std::hex << c.first << " zone " << std::dec << zone;
  }
  EXPECT_TRUE(CallFunction(ZONE_PATH, {I(0)}).raised);
}

TEST_F(PathNodeBuiltinTest, ALevelWithoutZones) {
  UseGrid(false);
  EXPECT_EQ(CallFunction(ZONE_COUNT).Int(), 0);
  const Result nearest = CallFunction(ZONE_NEAREST, {V(0, 0, 0)});
  // Without zones an undefined value is pushed and no error raised, unlike the zone functions
  // below, which raise one.
  EXPECT_TRUE(nearest.pushed && nearest.value.type == VAR_UNDEFINED && !nearest.raised);
  for (uint32_t id : {ZONE_NODES, ZONE_NODES_BY_DISTANCE, ZONE_ORIGIN, ZONE_NODE}) {
    EXPECT_TRUE(CallFunction(id, {I(0), F(10)}).raised) << std::hex << id;
  }
  EXPECT_TRUE(CallFunction(ZONE_PATH, {I(0), I(0)}).raised);
  EXPECT_TRUE(CallFunction(NODE_ZONE, {Node(1)}).raised);
}

TEST_F(PathNodeBuiltinTest, LinksFlagsAndStances) {
  UseGrid();
  // Lowering linkCount alone makes the last two links count as disconnected; the records stay in
  // the list, which is why they are still returned unless the second argument is nonzero.
  N(5).linkCount = 2;  // its links by nodeNum: 1, 4 connected, 6, 9 not
  EXPECT_EQ(Elements(CallFunction(LINKED_NODES, {Node(5)})), (std::vector<int>{1, 4, 6, 9}));
  EXPECT_EQ(Elements(CallFunction(LINKED_NODES, {Node(5), I(1)})), (std::vector<int>{1, 4}));
  EXPECT_EQ(Elements(CallFunction(LINKED_NODES, {Node(5), I(0)})), (std::vector<int>{1, 4, 6, 9}));

  EXPECT_EQ(CallFunction(NODE_SCRIPT_FLAG, {Node(2)}).Int(), 0);
  EXPECT_FALSE(CallFunction(SET_NODE_SCRIPT_FLAG, {Node(2), I(1)}).raised);
  // Scripts see 0 or 1, but the node keeps the flag as bit 0x4 of scriptFlags.
  EXPECT_EQ(N(2).scriptFlags, 0x4);
  EXPECT_EQ(CallFunction(NODE_SCRIPT_FLAG, {Node(2)}).Int(), 1);
  CallFunction(SET_NODE_SCRIPT_FLAG, {Node(2), I(0)});
  EXPECT_EQ(N(2).scriptFlags, 0);
  N(2).component = 7;
  EXPECT_EQ(CallFunction(NODE_COMPONENT, {Node(2)}).Int(), 7);
  for (const auto& bad : std::vector<std::pair<uint32_t, std::vector<Arg>>>{
           {NODE_SCRIPT_FLAG, {}},
           {NODE_SCRIPT_FLAG, {Node(2), I(1)}},
           {SET_NODE_SCRIPT_FLAG, {Node(2)}},
           {NODE_COMPONENT, {Node(2), I(0)}},
           {NODE_COMPONENT, {I(2)}},
           {NODE_COMPONENT, {Node(40)}},
           {LINKED_NODES, {V(0, 0, 0)}},
           {NODE_BIT_LAYER, {I(2)}},
       }) {
    EXPECT_TRUE(CallFunction(bad.first, bad.second).raised) << std::hex << bad.first;
  }
  EXPECT_EQ(CallFunction(NODE_BIT_LAYER, {Node(2), I(1)}).Int(), 0) << "no bit layers in the data";

  struct Stance {
    uint32_t spawnflags;
    const char* first;  // null: the error
    int stand, crouch, prone;
  };
  // Bit 0x4 bars standing, 0x8 crouching and 0x10 prone. The first stance is the first one not
  // barred in that order: 0xc bars two and leaves prone, and 0x1c bars all three, which is an
  // error for FIRST_STANCE but a plain 0 for ALLOWS_STANCE.
  const Stance stances[] = {
      {0, "stand", 1, 1, 1},
      {0x4, "crouch", 0, 1, 1},
      {0xc, "prone", 0, 0, 1},
      {0x1c, nullptr, 0, 0, 0},
  };
  for (const Stance& s : stances) {
    N(3).spawnflags = s.spawnflags;
    // A method's self holds the class number in the upper 16 bits and the index in the lower, here
    // node 3. A bare 3 has class 0 and means an entity.
    const uint32_t self = (CLASS_NUM_PATHNODE << 16) | 3;
    const Result first = Call(FIRST_STANCE, self);
    EXPECT_EQ(first.raised, s.first == nullptr) << s.spawnflags;
    if (s.first) {
      EXPECT_EQ(first.Text(), s.first);
    }
    EXPECT_EQ(Call(ALLOWS_STANCE, self, {S("stand")}).Int(), s.stand) << s.spawnflags;
    EXPECT_EQ(Call(ALLOWS_STANCE, self, {S("crouch")}).Int(), s.crouch) << s.spawnflags;
    EXPECT_EQ(Call(ALLOWS_STANCE, self, {S("prone")}).Int(), s.prone) << s.spawnflags;
  }
  const uint32_t self = (CLASS_NUM_PATHNODE << 16) | 3;
  const Result run = Call(ALLOWS_STANCE, self, {S("run")});
  EXPECT_FALSE(run.pushed || run.raised) << "an unknown stance is undefined";
  N(3).spawnflags = 0x800000;
  EXPECT_EQ(Call(HAS_FLAG_800000, self).Int(), 1);
  EXPECT_EQ(Call(HAS_FLAG_80, self).Int(), 0);
  N(3).spawnflags = 0x80;
  EXPECT_EQ(Call(HAS_FLAG_800000, self).Int(), 0);
  EXPECT_EQ(Call(HAS_FLAG_80, self).Int(), 1);
  for (uint32_t id : {FIRST_STANCE, HAS_FLAG_800000, HAS_FLAG_80}) {
    EXPECT_TRUE(Call(id, 3).raised) << "an entity is no node: " << std::hex << id;
  }
}

TEST_F(PathNodeBuiltinTest, NodesSeeingEachOtherNeedTheThirdArgument) {
  UseGrid();
  // A node sees itself even when the data holds no visibility.
  EXPECT_EQ(CallFunction(NODES_VISIBLE, {Node(2), Node(2), I(1)}).Int(), 1);
  EXPECT_EQ(CallFunction(NODES_VISIBLE, {Node(2), Node(3), I(1)}).Int(), 0) << "no sight data";
  EXPECT_TRUE(CallFunction(NODES_VISIBLE, {Node(2), Node(3)}).raised);
  EXPECT_TRUE(CallFunction(NODES_VISIBLE, {Node(2), Node(3), I(0)}).raised);
  EXPECT_TRUE(CallFunction(NODES_VISIBLE, {Node(2)}).raised);
  const Result one = CallFunction(NODES_VISIBLE, {Node(2)}, false);
  EXPECT_EQ(one.Int(), 0) << "false after the suppressed error";
  // The number 3 is a valid node index, but a plain integer is not accepted in place of a node.
  EXPECT_TRUE(CallFunction(NODES_VISIBLE, {Node(2), I(3), I(1)}).raised);
}

TEST_F(PathNodeBuiltinTest, ScoutAndRandomNodes) {
  UseGrid();
  // Without sight data the start sees only itself: every far node's way goes back to it.
  EXPECT_EQ(Elements(CallFunction(SCOUT_NODES, {V(0, 0, 0)})), (std::vector<int>{}))
      << "the grid is short of the reach";
  EXPECT_EQ(Elements(CallFunction(SCOUT_NODES, {V(5000, 0, 0)})), (std::vector<int>{})) << "no node near";
  // No candidate means nothing is pushed, and an undefined second argument gives the same outcome
  // as leaving it out.
  EXPECT_FALSE(CallFunction(RANDOM_NODE, {V(0, 0, 0)}).pushed);
  EXPECT_FALSE(CallFunction(RANDOM_NODE, {V(0, 0, 0), U()}).pushed);
}

// A player running along x at 190 covers 170 units a second at most: a second ahead of node 0
// lies node 2, 128.5 along the links, the nearest of the distance on its line.
TEST_F(PathNodeBuiltinTest, ThePointAheadIsWhereTheWalkAlongTheLinksReaches) {
  UseGrid();
  GameEntity* walker = Connected(0);
  // The temporary vector lives until the end of this statement, so its data pointer is good for
  // this call only.
  G_SetEntityOrigin(walker, std::vector<float>{2, 2, 0}.data());
  walker->client->ps.velocity[0] = 190.0f;
  // The answer is a node's own origin, not a point between nodes: 170 units along the row end
  // between node 2 at 128 and node 3 at 192, and node 2 is returned.
  EXPECT_EQ(CallFunction(POINT_AHEAD, {E(walker), F(1.0f)}).Vector(), (std::vector<float>{128, 0, 0}));
  EXPECT_FALSE(CallFunction(POINT_AHEAD, {E(walker), F(0.0f)}).pushed) << "no time: no walk";
}

// The node-pair functions take two or three arguments, the first two nodes of the level.
TEST_F(PathNodeBuiltinTest, NodePairsAreTwoOfTheLevelsNodes) {
  UseGrid();
  for (uint32_t id : {DISCONNECT_NODE_PAIR, CONNECT_NODE_PAIR}) {
    EXPECT_TRUE(CallFunction(id, {Node(1), Node(2), I(0), I(0)}).raised) << std::hex << id << ": four arguments";
    EXPECT_TRUE(CallFunction(id, {Node(1), Node(40)}).raised) << std::hex << id << ": a node past the level's";
  }
  ASSERT_FALSE(CallFunction(DISCONNECT_NODE_PAIR, {Node(5), Node(6)}).raised);
  // One call cuts the pair in both directions, and connecting the pair again below restores both.
  EXPECT_FALSE(LinkConnected(6, 5) || LinkConnected(5, 6));
  EXPECT_TRUE(LinkConnected(4, 5)) << "another neighbour's link stays";
  ASSERT_FALSE(CallFunction(CONNECT_NODE_PAIR, {Node(5), Node(6)}).raised);
  EXPECT_TRUE(LinkConnected(6, 5) && LinkConnected(5, 6));
}

}  // namespace
