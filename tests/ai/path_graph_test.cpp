// The path graph on a started level: the map's nodes taken into use from the entity text and the
// zone nodes, refused path data, node shapes and lookups, the nearest node, exposure sectors, the
// A* search's filters and bad-place costs, and the path record built from a found chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/path/path_search.h"
#include "ai_fixture.h"
#include "path_graph_fixture.h"
#include "core/platform/com_error.h"

namespace {


// A drop error's text, or "" when the call returned.
template <typename F>
std::string DropText(F call) {
  ComErrorJumpPoint jump;
  std::string text;
  try {
    call();
  } catch (const ComErrorJump&) {
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    text = Com_GetErrorText();
    Com_ResetErrorState();
  }
  return text;
}

class PathGraphTest : public SentientLevelTest {
 protected:
  // The data taken into use with the number of "node_" entries the entity text lists.
  void Use(GraphData* graph, uint32_t entries) {
    Path_UseData("mp_test", &graph->data);
    for (uint32_t i = 0; i < entries; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  void UseAll(GraphData* graph) { Use(graph, graph->data.nodeCount - graph->data.zoneCount); }
  static float Found(PathRequest* request) { return Path_FindPath(request) ? request->goalNode->cost : -1.0f; }
};

TEST_F(PathGraphTest, EntityNodesThenZoneNodesAndTheNumbersBeyond) {
  GraphData graph(4, 1, 2);
  UseAll(&graph);
  EXPECT_EQ(Path_NodesInUse(), 6u);
  EXPECT_EQ(Path_GetStaticNodeCount(), 4u);
  EXPECT_EQ(Path_ZoneNode(0), &graph.nodes[4]);
  EXPECT_EQ(Path_NodeZoneIndex(&graph.nodes[5]), 1u);
  EXPECT_EQ(Path_LoadNode(6), &graph.nodes[5]);
  EXPECT_EQ(Path_NodeToNumber(Path_LoadNode(3)), 3u);
  EXPECT_EQ(Path_LoadNode(0), nullptr);
  EXPECT_EQ(DropText([] { Path_LoadNode(7); }), "\x1fPath_LoadNode: node out of range (7)");
}

// With more entries than the map's own nodes the zone nodes find no room: the nodes in use stop
// at the map's node count instead of running past its records.
TEST_F(PathGraphTest, ExtraNodeEntriesLeaveZoneSetUpAtTheNodeCount) {
  GraphData graph(4, 1, 2);
  Use(&graph, 8);
  EXPECT_EQ(Path_NodesInUse(), 6u);
  EXPECT_EQ(DropText([] { Path_LoadNode(7); }), "\x1fPath_LoadNode: node out of range (7)");
}

TEST_F(PathGraphTest, RefusedDataIsADropErrorNamingTheMap) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    void (*spoil)(GraphData*);
    const char* reason;
  };
  static PathTreeNode deep[PATH_TREE_MAX_DEPTH + 2];
  static uint8_t bytes[64];
  static float nanValue;
  nanValue = nan;
  const Case cases[] = {
      {"a link past the nodes", [](GraphData* g) { g->links[0][0].nodeNum = 9; }, "links to node 9 of 4"},
      {"a leaf past the nodes", [](GraphData* g) { g->leafIndices[1] = 4; }, "lists node 4 of 4"},
      {"a missing tree child",
       [](GraphData* g) {
         deep[0] = {};
         deep[0].axis = 0;
         g->data.nodeTree = &deep[0];
       },
       "missing child"},
      {"a tree past the depth bound",
       [](GraphData* g) {
         for (int i = 0; i <= PATH_TREE_MAX_DEPTH; i++) {
           deep[i].axis = 1;
           deep[i].children.low = deep[i].children.high = &deep[i + 1];
         }
         deep[PATH_TREE_MAX_DEPTH + 1] = g->leaf;
         g->data.nodeTree = &deep[0];
       },
       "deeper than 64"},
      {"visibility of another size",
       [](GraphData* g) {
         g->data.visBits = bytes;
         g->data.visBytes = 3;
       },
       "bytes of node visibility"},
      {"exposure too short",
       [](GraphData* g) {
         g->data.exposure = bytes;
         g->data.exposureBytes = 64;
       },
       "bytes of exposure"},
      {"a zone past the zone count",
       [](GraphData* g) {
         std::memset(bytes, 0, 4);
         bytes[2] = 1;
         g->data.nodeZone = bytes;
         g->data.nodeZoneBytes = 4;
         g->data.zoneCount = 1;
       },
       "node 2 is in zone 1 of 1"},
      {"an origin that is not a number", [](GraphData* g) { g->nodes[3].origin[2] = nanValue; }, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphData graph(4, 1);
    c.spoil(&graph);
    const std::string text = DropText([&] { Path_UseData("mp_test", &graph.data); });
    EXPECT_NE(text.find("path data of 'mp_test' refused"), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(Path_GetData(), nullptr);
  }
  GraphData good(4, 1);
  EXPECT_EQ(DropText([&] { Path_UseData("mp_test", &good.data); }), "");
}

TEST_F(PathGraphTest, NodeShapesBySpawnflags) {
  const struct {
    uint16_t type;
    uint32_t spawnflags;
    float centre;
  } cases[] = {
      {NODE_PATHNODE, 0, 36.0f},     {NODE_PATHNODE, 0x44, 24.5f},     {NODE_PATHNODE, 0x54, 24.5f},
      {NODE_PATHNODE, 0x4c, 14.5f},  {NODE_COVER_STAND, 0x4c, 36.0f},  {NODE_PATHNODE, 0x0c, 36.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.spawnflags);
    PathNode node{};
    node.type = c.type;
    node.spawnflags = c.spawnflags;
    const TraceShape shape = Path_NodeShape(&node);
    EXPECT_EQ(shape.centre[2], c.centre);
    EXPECT_EQ(shape.half[2], c.centre);
    EXPECT_EQ(shape.half[0], 15.0f);
  }
}

// Close enough to a node's box to need no trace: up to 16 across and from 1 below to 73 above.
TEST_F(PathGraphTest, NearestNodeCloseToANodeAndOutOfReach) {
  GraphData graph(3, 1);
  UseAll(&graph);
  const struct {
    float point[3];
    int node;
  } cases[] = {
      {{64.0f, 0.0f, 0.0f}, 1},     {{80.0f, -16.0f, 73.0f}, 1}, {{128.0f, 16.0f, -1.0f}, 2},
      {{10.0f, 0.0f, 40.0f}, 0},    {{128.0f, 1000.0f, 0.0f}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point[0] << " " << c.point[1] << " " << c.point[2]);
    PathNode* node = Path_FindNearestNode(c.point, PATH_DEFAULT_TRACE_MASK, nullptr);
    EXPECT_EQ(node, c.node < 0 ? nullptr : &graph.nodes[static_cast<size_t>(c.node)]);
  }
}

TEST_F(PathGraphTest, YawSectors) {
  const struct {
    float yaw;
    int sector;
  } cases[] = {{180.0f, 0}, {0.0f, 4}, {-45.0f, 3}, {-180.0f, 0}, {90.0f, 6}, {359.0f, 3}};
  for (const auto& c : cases) EXPECT_EQ(Path_YawSector(c.yaw), c.sector) << c.yaw;
}

// A node the walker may not use still ends a search as its goal; as its start, nothing is
// expanded and no path is found.
TEST_F(PathGraphTest, UnusableGoalIsReachedUnusableStartEndsTheSearch) {
  GraphData graph(3, 3);
  UseAll(&graph);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  GameEntity* walker = Agent(0, 1, at, {})->ent;
  for (int blocked : {8, 0}) {
    SCOPED_TRACE(blocked);
    for (PathNode& n : graph.nodes) n.spawnflags = 0;
    graph.nodes[static_cast<size_t>(blocked)].spawnflags = PNF_NOT_PLAYERS;
    PathRequest request = {};
    request.startPos = graph.nodes[0].origin;
    request.goalPos = graph.nodes[8].origin;
    request.entNum = static_cast<uint16_t>(walker->s.number);
    request.badPlaceAvoid = 1.0f;
    EXPECT_EQ(Path_FindPath(&request), blocked == 8 ? 1 : 0);
    // Anyone else is not held back by the flag.
    request.entNum = PATH_ENTITY_NONE;
    request.startNode = request.goalNode = nullptr;
    EXPECT_EQ(Path_FindPath(&request), 1);
  }
}

// A link through a bad place is shut at an avoidance of 1, and below it costs the share of
// 256000 on the node it reaches.
TEST_F(PathGraphTest, BadPlaceAvoidanceCostsOrShutsTheLink) {
  GraphData graph(3, 1);
  UseAll(&graph);
  graph.Link(0, 1)->badPlaceCount[0] = 1;
  PathRequest request = {};
  request.startPos = graph.nodes[0].origin;
  request.goalPos = graph.nodes[2].origin;
  request.entNum = PATH_ENTITY_NONE;
  request.badPlaceAvoid = 0.0f;
  const float clear = Found(&request);
  ASSERT_GT(clear, 0.0f);
  request.badPlaceAvoid = 0.999f;
  EXPECT_EQ(Found(&request) - clear, 255744.0f);
  request.badPlaceAvoid = 1.0f;
  EXPECT_EQ(Found(&request), -1.0f);
  // The distance query never enters a bad place of its own side.
  EXPECT_FLOAT_EQ(Path_GetPathDistance(graph.nodes[0].origin, graph.nodes[2].origin, 4096.0f, 1), 128.0f);
  graph.Link(0, 1)->badPlaceCount[1] = 1;
  EXPECT_EQ(Path_GetPathDistance(graph.nodes[0].origin, graph.nodes[2].origin, 4096.0f, 1), -1.0f);
  graph.Link(0, 1)->badPlaceCount[1] = 0;
  EXPECT_FLOAT_EQ(Path_GetPathDistance(graph.nodes[0].origin, graph.nodes[2].origin, 4096.0f, 1), 128.0f);
}

// Links of uneven lengths (never shorter than the straight line): the search's cost at the goal
// is the shortest sum of link lengths, as a plain Dijkstra over the same links finds it.
TEST_F(PathGraphTest, SearchFindsTheShortestChain) {
  GraphData graph(8, 6);
  uint32_t seed = 99;
  for (size_t i = 0; i < graph.links.size(); i++) {
    for (PathLink& l : graph.links[i]) {
      if (l.nodeNum < i) continue;
      seed = seed * 1103515245u + 12345u;
      l.dist = 64.0f + static_cast<float>((seed >> 8) % 192);
      graph.Link(l.nodeNum, static_cast<int>(i))->dist = l.dist;
    }
  }
  UseAll(&graph);
  const size_t count = graph.nodes.size();
  for (size_t goal : {count - 1, size_t{5}, count / 2 + 3}) {
    SCOPED_TRACE(goal);
    std::vector<float> best(count, 1e30f);
    std::vector<bool> done(count, false);
    best[0] = 0.0f;
    for (size_t round = 0; round < count; round++) {
      size_t u = count;
      for (size_t v = 0; v < count; v++) {
        if (!done[v] && (u == count || best[v] < best[u])) u = v;
      }
      done[u] = true;
      for (const PathLink& l : graph.links[u]) best[l.nodeNum] = std::min(best[l.nodeNum], best[u] + l.dist);
    }
    PathRequest request = {};
    request.startPos = graph.nodes[0].origin;
    request.goalPos = graph.nodes[goal].origin;
    request.entNum = PATH_ENTITY_NONE;
    request.badPlaceAvoid = 1.0f;
    EXPECT_EQ(Found(&request), best[goal]);
  }
}

TEST_F(PathGraphTest, ALongChainIsCutToThePointLimit) {
  for (int length : {20, 40}) {
    SCOPED_TRACE(length);
    GraphData graph(length, 1);
    UseAll(&graph);
    Path path;
    Path_Init(&path);
    PathRequest request = {};
    request.path = &path;
    request.startPos = graph.nodes[0].origin;
    request.goalPos = graph.nodes[static_cast<size_t>(length - 1)].origin;
    request.entNum = PATH_ENTITY_NONE;
    request.badPlaceAvoid = 1.0f;
    ASSERT_NE(Path_FindPath(&request), 0);
    EXPECT_EQ(path.pointCount, length > PATH_MAX_POINTS ? PATH_MAX_POINTS : length);
    EXPECT_EQ((path.flags & PATH_FLAG_CUT) != 0, length > PATH_MAX_POINTS);
    // The far end is cut: the walker's end of the chain stays, the last kept node is the goal.
    const int kept = length > PATH_MAX_POINTS ? PATH_MAX_POINTS : length;
    EXPECT_EQ(path.points[0].pos[0], 64.0f * static_cast<float>(kept - 1));
    EXPECT_EQ(path.points[kept - 1].pos[0], 0.0f);
    Path_ShutdownNodes();
  }
}

// A sentient's nearest node is found once and kept until invalidated; a sentient away from every
// node keeps its older node and marks it a fallback.
TEST_F(PathGraphTest, SentientNearestNodeIsCachedAndFallsBack) {
  GraphData graph(3, 1);
  UseAll(&graph);
  GameEntity* ent = At(70.0f, 4.0f, 0.0f);
  Sentient* s = Sentient_(ent, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Sentient_GetNearestNode(s), &graph.nodes[1]);
  EXPECT_EQ(s->nearestNodeIsFallback, 0);
  ent->currentOrigin[0] = 128.0f;
  EXPECT_EQ(Sentient_GetNearestNode(s), &graph.nodes[1]);  // still the cached one
  Sentient_InvalidateNearestNode(s);
  EXPECT_EQ(Sentient_GetNearestNode(s), &graph.nodes[2]);
  ent->currentOrigin[1] = 4000.0f;
  Sentient_InvalidateNearestNode(s);
  EXPECT_EQ(Sentient_GetNearestNode(s), &graph.nodes[2]);
  EXPECT_EQ(s->nearestNodeIsFallback, 1);
  // Not linked to anything: it is seen from its eyes.
  EXPECT_FALSE(Sentient_IsLinked(s));
  float tag[3];
  EXPECT_FALSE(Sentient_GetLinkTagPosition(s, tag));
}

TEST_F(PathGraphTest, LookaheadShrinksToItsFloor) {
  const struct {
    float amount;
    float after;
  } cases[] = {{1000.0f, 800.0f}, {0.001f, 0.001f}, {0.0f, 0.001f}};
  for (const auto& c : cases) {
    Path path;
    Path_Init(&path);
    Path_ShrinkLookahead(&path, c.amount);
    EXPECT_FLOAT_EQ(path.lookaheadAmount, c.after) << c.amount;
  }
}

}  // namespace
