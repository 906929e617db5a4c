// The path graph compiler on a small room whose nodes, links and sight lines are worked out by
// hand, its refusals of bad input, and the test map's committed path data against a fresh run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "ai/path/path_sightlines.h"
#include "navgen_lib.h"

namespace {

// A 3 x 3 grid of nodes 128 apart over a floor: a wall (taller than the eyes) west of the grid's
// middle column on its south row, a ledge of 32 and a step of 16 on the east column and a block
// of 48 in the north-west corner, a roof far above the north-east corner. Nodes are numbered row by row from the south-west. The wall
// is written max corner first, as zonetool takes it.
constexpr char kRoom[] =
    "material m 0 1\n"
    "box m -64 -64 -16 448 448 0\n"
    "box m 144 100 128 112 0 0\n"
    "box m 288 32 0 352 96 32\n"
    "box m 288 288 0 352 352 16\n"
    "box m 32 288 0 96 352 48\n"
    "box m 300 300 230 340 340 240\n"  // a roof high over the north-east node
    "model\n"
    "box m 150 150 0 250 250 64\n";  // a brush model: not in the way
constexpr char kPlacement[] =
    "grid 64 64 320 320 128 140\n"
    "zone 0 0 192 400\n"
    "zone 192 0 400 400\n";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool BuildGraph(const std::string& map, const std::string& placementText, NavGraph* graph, std::string* error) {
  NavPlacement placement;
  return Navgen_LoadMap(map, error) && Navgen_ParsePlacement(placementText, &placement, error) &&
         Navgen_Build(placement, graph, error);
}

TEST(NavgenTest, SmallRoomNodesLinksSightAndZones) {
  NavGraph graph;
  std::string error;
  ASSERT_TRUE(BuildGraph(kRoom, kPlacement, &graph, &error)) << error;
  ASSERT_EQ(graph.nodes.size(), 11u);
  ASSERT_EQ(graph.zoneCount, 2u);
  const float heights[9] = {0, 0, 32, 0, 0, 0, 48, 0, 16};
  for (int i = 0; i < 9; i++) {
    EXPECT_FLOAT_EQ(graph.nodes[i].origin[0], 64.0f + 128.0f * (i % 3)) << i;
    EXPECT_FLOAT_EQ(graph.nodes[i].origin[1], 64.0f + 128.0f * (i / 3)) << i;
    EXPECT_FLOAT_EQ(graph.nodes[i].origin[2], heights[i]) << i;
    EXPECT_EQ(graph.nodes[i].zone, i % 3 == 0 ? 0 : 1) << i;
  }
  // The wall parts 0 and 1; the ledge (32) is a jump from 1 and 5, the step (16) a walk from 5
  // and 7; the block (48) is out of reach of 3 and 7. Diagonals are past the link radius.
  const std::set<std::pair<int, int>> expected = {{0, 3}, {1, 2}, {1, 4}, {2, 5}, {3, 4}, {4, 5}, {4, 7}, {5, 8}, {7, 8}};
  std::set<std::pair<int, int>> links;
  for (int i = 0; i < 9; i++) {
    for (const NavLink& l : graph.nodes[i].links) {
      ASSERT_LT(l.to, 9) << "a placed node links to a zone node";
      links.insert({std::min<int>(i, l.to), std::max<int>(i, l.to)});
      const float* a = graph.nodes[i].origin;
      const float* b = graph.nodes[l.to].origin;
      EXPECT_FLOAT_EQ(l.dist, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  EXPECT_EQ(links, expected);
  // Eye lines through the wall: 0-1 and 0-2 along the south row, 0-5 (it crosses the wall at y 88).
  const std::set<std::pair<int, int>> hidden = {{0, 1}, {0, 2}, {0, 5}};
  for (uint32_t a = 0; a < 9; a++) {
    for (uint32_t b = a + 1; b < 9; b++) {
      EXPECT_EQ(Navgen_Visible(graph, a, b), !hidden.count({a, b})) << a << "-" << b;
    }
  }
  // Zone nodes at their nodes' mean, linked through the one link between the zones (3-4).
  const NavNode& west = graph.nodes[9];
  const NavNode& east = graph.nodes[10];
  EXPECT_TRUE(west.isZone && east.isZone);
  EXPECT_FLOAT_EQ(west.origin[0], 64.0f);
  EXPECT_FLOAT_EQ(west.origin[1], 192.0f);
  EXPECT_FLOAT_EQ(west.origin[2], 16.0f);
  EXPECT_FLOAT_EQ(east.origin[0], 256.0f);
  EXPECT_FLOAT_EQ(east.origin[1], 192.0f);
  EXPECT_FLOAT_EQ(east.origin[2], 8.0f);
  ASSERT_EQ(west.links.size(), 1u);
  ASSERT_EQ(east.links.size(), 1u);
  EXPECT_EQ(west.links[0].to, 10);
  EXPECT_EQ(east.links[0].to, 9);
  EXPECT_FALSE(Navgen_Visible(graph, 9, 0));
  // One "node_" entry per placed node.
  const std::string ents = Navgen_WriteEntities(graph);
  size_t count = 0;
  for (size_t at = ents.find("\"node_pathnode\""); at != std::string::npos; at = ents.find("\"node_pathnode\"", at + 1)) {
    count++;
  }
  EXPECT_EQ(count, 9u);
}

// A traversal pair onto the ledge: the begin node on the floor west of it targets the end node on
// it; the pair's own link runs both ways, and neither node takes a jump link to another.
TEST(NavgenTest, TraversePairLinksItsEndsAndWalksOnly) {
  NavGraph graph;
  std::string error;
  ASSERT_TRUE(BuildGraph(kRoom, std::string(kPlacement) + "traverse jump_up_32 256 64 140 320 64 140\n", &graph, &error))
      << error;
  ASSERT_EQ(graph.nodes.size(), 13u);
  const NavNode& begin = graph.nodes[9];
  const NavNode& end = graph.nodes[10];
  EXPECT_EQ(begin.type, NAV_NODE_BEGIN);
  EXPECT_EQ(end.type, NAV_NODE_END);
  EXPECT_FLOAT_EQ(begin.origin[2], 0.0f);
  EXPECT_FLOAT_EQ(end.origin[2], 32.0f);
  EXPECT_EQ(begin.target, end.targetname);
  EXPECT_EQ(begin.animscript, "jump_up_32");
  EXPECT_TRUE(graph.nodes[11].isZone && graph.nodes[12].isZone);
  const auto linked = [&](const NavNode& n) {
    std::set<int> to;
    for (const NavLink& l : n.links) to.insert(l.to);
    return to;
  };
  // The begin walks to node 1 beside it; the end stands where node 2 does. Node 1 (floor) and
  // node 5 (floor) are a jump from the end, and are not linked to it.
  EXPECT_EQ(linked(begin), (std::set<int>{1, 10}));
  EXPECT_EQ(linked(end), (std::set<int>{2, 9}));
  EXPECT_EQ(linked(graph.nodes[2]), (std::set<int>{1, 5, 10}));
  const std::string json = Navgen_WriteJson(graph);
  EXPECT_NE(json.find(R"({"0": {"u16": 19}, "8": ["traverse1_begin", "", "", "traverse1_end", "jump_up_32"], "28")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"({"0": {"u16": 20}, "8": ["traverse1_end"], "28")"), std::string::npos) << json;
  const std::string ents = Navgen_WriteEntities(graph);
  const size_t b = ents.find("\"node_negotiation_begin\"");
  const size_t e = ents.find("\"node_negotiation_end\"");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  EXPECT_LT(ents.rfind("\"node_pathnode\""), b);
  EXPECT_LT(b, e);
}

// Exposure: per yaw sector the reach to the farthest node that sees the node there, in steps of
// 100 rounded up; the count of nodes that see it; the sky bit; fast rows for the most-seen nodes.
TEST(NavgenTest, SmallRoomExposureSkyAndVisibilityRows) {
  NavGraph graph;
  std::string error;
  ASSERT_TRUE(BuildGraph(kRoom, kPlacement, &graph, &error)) << error;
  const uint32_t n = 11;
  ASSERT_EQ(graph.exposure.size(), n * 33 + 2 * 2);
  // Node 0 (south-west corner) is seen by 3 (north, 128: 2), 4 (45 degrees, 181: 2), 6 (north,
  // 260: 3), 7 (63 degrees, 286: 3) and 8 (45 degrees, 362: 4); a node on a sector's edge (45,
  // 90) counts on both sides. Node 4 in the middle sees all eight around it within 188.
  const uint8_t corner[8] = {0, 0, 0, 0, 4, 4, 3, 0};
  const uint8_t middle[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  for (uint32_t g = 0; g < 4; g++) {
    for (int s = 0; s < 8; s++) {
      EXPECT_EQ(graph.exposure[0 * 33 + g * 8 + s], corner[s]) << "group " << g << " sector " << s;
      EXPECT_EQ(graph.exposure[4 * 33 + g * 8 + s], middle[s]) << "group " << g << " sector " << s;
    }
  }
  EXPECT_EQ(graph.exposure[0 * 33 + 32], 5);
  EXPECT_EQ(graph.exposure[4 * 33 + 32], 8);
  EXPECT_EQ(graph.exposure[1 * 33 + 32], 7);  // not seen by 0, behind the wall
  for (int s = 0; s < 33; s++) EXPECT_EQ(graph.exposure[9 * 33 + s], 0) << "a zone node sees nothing";
  // Sky: open above every placed node but the roofed one (8); zone nodes have none.
  const uint8_t* sky = &graph.exposure[n * 33];
  EXPECT_EQ(sky[0], 0xff);
  EXPECT_EQ(sky[1], 0x00);
  EXPECT_EQ(sky[2] | sky[3], 0) << "layer 1 is empty";
  // Rows: the 7 bytes of the matrix hold three rows of 2 bytes, for the most-seen nodes 3, 4
  // and 6 (seen by all eight others; ties by index).
  ASSERT_EQ(graph.visRows.size(), n * 2 + 3 * 2);
  const int16_t expectedRow[n] = {-1, -1, -1, 0, 1, -1, 2, -1, -1, -1, -1};
  for (uint32_t i = 0; i < n; i++) {
    int16_t row;
    std::memcpy(&row, &graph.visRows[2 * i], 2);
    EXPECT_EQ(row, expectedRow[i]) << i;
    if (row < 0) continue;
    for (uint32_t j = 0; j < n; j++) {
      const bool bit = (graph.visRows[n * 2 + row * 2 + (j >> 3)] >> (j & 7)) & 1;
      EXPECT_EQ(bit, j < 9) << "row of " << i << ", node " << j;
    }
  }
}

TEST(NavgenTest, BoxTraceStopsAtABrushAndStartsInside) {
  std::string error;
  // A floor, and a cube cut by the slope z <= x.
  ASSERT_TRUE(Navgen_LoadMap("material m 0 1\nbox m -200 -200 -10 200 200 0\nbrush m 0 0 0 100 100 100\nside -1 0 1 0\n",
                             &error))
      << error;
  const float mins[3] = {-10, -10, 0}, maxs[3] = {10, 10, 20};
  bool solid = false;
  // The engine sweeps the box (z 50 .. 70) as the upright capsule inside it, here a ball of
  // radius 10 about (x, 60): it meets the slope where (60 - x) / sqrt 2 = 10, at x = 45.858,
  // 145.858 of the 200 units, less the clip epsilon along the slope's normal (0.177). A box's
  // corner would meet it at x = 40.
  const float start[3] = {-100, 50, 50}, end[3] = {100, 50, 50};
  EXPECT_NEAR(Navgen_TraceBox(start, end, mins, maxs, &solid), (145.858f - 0.177f) / 200.0f, 1e-4f);
  EXPECT_FALSE(solid);
  const float inside[3] = {90, 50, 10};
  EXPECT_EQ(Navgen_TraceBox(inside, end, mins, maxs, &solid), 0.0f);
  EXPECT_TRUE(solid);
  // Sliding along the floor it rests on is no hit.
  const float onFloor[3] = {-150, -150, 0}, along[3] = {-100, -150, 0};
  EXPECT_EQ(Navgen_TraceBox(onFloor, along, mins, maxs, &solid), 1.0f);
  EXPECT_FALSE(solid);
}

TEST(NavgenTest, BadInputIsRefusedWithTheReason) {
  const struct {
    const char* map;
    const char* placement;
    const char* error;
  } cases[] = {
      {"material m 0 1\nbox m 0 0 0 1 1\n", kPlacement, "line 2: 'box' takes 6 numbers"},
      {"material m 0 1\nbox m 0 0 0 1 1 nan\n", kPlacement, "line 2: not a number: 'nan'"},
      {"box m 0 0 0 1 1 1\n", kPlacement, "line 1: no material 'm'"},
      {"material m 0 1\nside 0 0 1 5\n", kPlacement, "line 2: 'side' follows a 'brush'"},
      {"material m 0 1\nbrush m 0 0 0 1 1 1\nside 0 0 0 1\n", kPlacement, "line 3: a side needs a normal"},
      {"material m 0 1\n# nothing\nmodel\nbox m 0 0 0 1 1 1\n", kPlacement, "the map has no world brushes"},
      {kRoom, "grid 0 0 10 10 0 100\n", "line 1: \"grid\" needs a step of at least 1"},
      {kRoom, "mesh 1 2 3\n", "line 1: unknown word \"mesh\""},
      {kRoom, "link -4\n", "line 1: \"link\" takes a radius above 0"},
      {kRoom, "zone 5 0 1 10\n", "line 1: \"zone\" takes"},
      {kRoom, "grid 64 64 64 64 1 200\nnode 128 50 50\n", "line 2: no room for a standing node here"},
      {kRoom, "node 1000 1000 50\n", "line 1: no room for a standing node here, or no floor below it"},
      {kRoom, "grid 64 64 64 64 1 200\nzone 0 0 100 100\nzone 300 300 400 400\n", "zone 1 holds no node"},
      {kRoom, "zone 0 0 100 100\n", "no node could be placed"},
      {kRoom, "grid 0 0 400 400 4 200\nzone 0 0 400 400\n", "more than 8191 nodes (8192 with the zones)"},
      {kRoom, "sightline 0 1 2 3\n", "line 1: \"sightline\" takes"},
      {kRoom, "grid 64 64 320 320 128 140\nsightline 7 0 0 0\n", "line 2: the map has no brush model 7"},
      {kRoom, "traverse jump_up_32 1 2 3 4 5\n", "line 1: \"traverse\" takes"},
      {kRoom, "traverse jump\"up 1 2 3 4 5 6\n", "line 1: an animscript is letters"},
      {kRoom, "grid 64 64 64 64 1 200\ntraverse up 64 64 140 1000 1000 50\n", "line 2: no room for a standing node at either end"},
  };
  for (const auto& c : cases) {
    NavGraph graph;
    std::string error;
    EXPECT_FALSE(BuildGraph(c.map, c.placement, &graph, &error)) << c.error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

// A sight line's patches bring the base tables (the line absent) to what the same wall standing
// in the world gives: the pairs across it hidden, their exposure and visibility rows with them.
TEST(NavgenTest, SightLinePatchesMatchTheWallStandingInTheWorld) {
  constexpr char kFloor[] = "material m 0 1\nbox m -64 -64 -16 448 448 0\n";
  const std::string lineRoom = std::string(kFloor) + "model\nbox m -8 -200 0 8 200 128\nmodel\nbox m -4 -4 0 4 4 8\n";
  const std::string walledRoom = std::string(kFloor) + "box m 184 0 0 200 400 128\n";
  // Two columns each side of the wall: 20 nodes, enough that every table is patched.
  const std::string grid = "grid 64 64 128 320 64 140\ngrid 256 64 320 320 64 140\n";
  NavGraph patched, walled;
  std::string error;
  // Line 0 hides nothing (a stub far from every eye) and makes no record; line 1 is the wall.
  ASSERT_TRUE(BuildGraph(lineRoom, grid + "sightline 2 0 0 0\nsightline 1 192 200 0\n", &patched, &error)) << error;
  ASSERT_TRUE(BuildGraph(walledRoom, grid, &walled, &error)) << error;
  ASSERT_EQ(patched.nodes.size(), 20u);
  EXPECT_TRUE(Navgen_Visible(patched, 0, 10)) << "the base tables hold every sight line absent";
  EXPECT_FALSE(Navgen_Visible(walled, 0, 10));
  EXPECT_TRUE(Navgen_Visible(walled, 0, 1)) << "a pair beside the wall";

  std::vector<std::vector<uint8_t>*> tables = {&patched.visBits, &patched.visRows, &patched.exposure};
  uint32_t sizes[PATH_SIGHT_LINE_TARGETS];
  for (int t = 0; t < PATH_SIGHT_LINE_TARGETS; t++) {
    ASSERT_GE(tables[t]->size(), 4u);
    sizes[t] = static_cast<uint32_t>(tables[t]->size());
  }
  char why[128] = "";
  const std::vector<uint8_t>& p = patched.sightLinePatches;
  ASSERT_TRUE(Path_CheckSightLinePatches(p.data(), static_cast<uint32_t>(p.size()), sizes, why, sizeof(why))) << why;
  // The one record, read as the engine reads it, with the wall's line (bit 1) present.
  auto u32 = [&p](size_t at) { uint32_t v; std::memcpy(&v, &p[at], 4); return v; };
  ASSERT_EQ(u32(0), p.size());
  EXPECT_EQ(u32(4), 2u) << "only the line that hides a pair";
  const uint32_t variants = u32(8);
  uint32_t chosen = variants;
  for (uint32_t v = 0; v < variants; v++) {
    if ((u32(12 + 4 * v) & 2u) == 2u) chosen = v;
  }
  ASSERT_LT(chosen, variants);
  size_t at = 12 + 4 * variants;
  for (std::vector<uint8_t>* table : tables) {
    const uint32_t spanBytes = u32(at), variantBytes = u32(at + 4);
    const size_t spans = at + 8, source = spans + spanBytes + size_t{variantBytes} * chosen;
    size_t dest = 0, from = 0;
    for (uint32_t k = 0; k < spanBytes / 2; k++) {
      const uint16_t length = static_cast<uint16_t>(p[spans + 2 * k] | (p[spans + 2 * k + 1] << 8));
      if (k & 1) std::memcpy(table->data() + dest, &p[source + from], length), from += length;
      dest += length;
    }
    at = spans + spanBytes + size_t{variantBytes} * variants;
  }
  EXPECT_EQ(patched.visBits, walled.visBits);
  EXPECT_EQ(patched.visRows, walled.visRows);
  EXPECT_EQ(patched.exposure, walled.exposure);
}

// The test maps' path data and node entries are navgen's output for their brushes and placement.
TEST(NavgenTest, TestMapPathDataIsCurrent) {
  for (const std::string map : {"mp_testmap", "mp_testladder"}) {
    const std::string folder = std::string(Q7_SOURCE_DIR) + "/content/zones/src/maps/" + map + "/";
    NavGraph graph;
    std::string error;
    ASSERT_TRUE(BuildGraph(Read(folder + map + ".map"), Read(folder + map + ".nodes"), &graph, &error)) << error;
    EXPECT_EQ(Navgen_WriteJson(graph), Read(folder + map + "_paths.json"))
        << "run navgen on " << map << ".map and " << map << ".nodes again";
    const std::string ents = Read(folder + "mapents.json");
    const std::string nodes = Navgen_WriteEntities(graph);
    std::string escaped;
    for (char c : nodes) escaped += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_NE(ents.find(escaped), std::string::npos) << map << "'s mapents.json lacks navgen's node entries";
  }
}

}  // namespace
