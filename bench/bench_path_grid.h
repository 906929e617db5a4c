#pragma once
// A room grid of path nodes for the path benchmarks, made by the map compiler (navgen) from a
// room of brushes and a placement text: width x height nodes 64 apart on the floor, each linked
// to its four neighbours (the link radius is the spacing), with a node tree split at medians down
// to leaves of a few nodes; taken into use as a level start does.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/path/path_nodes.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "navgen_lib.h"

namespace benchpath {

constexpr float kSpacing = 64.0f;
constexpr size_t kLeafNodes = 8;

struct Grid {
  int width = 0, height = 0;
  std::vector<PathNode> nodes;
  std::vector<PathLink> links;
  std::vector<PathTreeNode> tree;
  std::vector<uint16_t> leafIndices;
  PathData data{};

  Grid(int w, int h) : width(w), height(h) {
    NavGraph graph;
    std::string error;
    NavPlacement placement;
    if (!Navgen_LoadMap(RoomMap(w, h), &error) || !Navgen_ParsePlacement(Placement(w, h), &placement, &error) ||
        !Navgen_Build(placement, &graph, &error) || graph.nodes.size() != static_cast<size_t>(w) * h) {
      std::fprintf(stderr, "the bench's room grid: %s\n", error.empty() ? "not one node per place" : error.c_str());
      std::exit(1);
    }
    const size_t count = graph.nodes.size();
    nodes.assign(count, PathNode{});
    links.reserve(count * 4);
    std::vector<size_t> firstLink(count);
    for (size_t i = 0; i < count; i++) {
      PathNode& n = nodes[i];
      n.type = NODE_PATHNODE;
      n.overlapNodes[0] = n.overlapNodes[1] = -1;
      std::copy(graph.nodes[i].origin, graph.nodes[i].origin + 3, n.origin);
      firstLink[i] = links.size();
      for (const NavLink& l : graph.nodes[i].links) links.push_back({l.dist, l.to, 0, {0, 0, 0, 0}, 0});
      n.totalLinkCount = static_cast<uint16_t>(links.size() - firstLink[i]);
    }
    for (size_t i = 0; i < count; i++) nodes[i].links = &links[firstLink[i]];
    std::vector<uint16_t> order(count);
    for (size_t i = 0; i < count; i++) order[i] = static_cast<uint16_t>(i);
    tree.reserve(count + 1);  // a record per node at most: the pointers into it stay put
    leafIndices.reserve(count);
    tree.emplace_back();
    Split(0, order, 0, count);
    data.name = "maps/mp/mp_bench.d3dbsp";
    data.nodeCount = static_cast<uint32_t>(count);
    data.nodes = nodes.data();
    data.nodeTree = tree.data();
    data.nodeTreeCount = static_cast<int32_t>(tree.size());
  }

  // A floor under the grid and four walls round it, a node's reach from its edge nodes.
  static std::string RoomMap(int w, int h) {
    const int x1 = (w - 1) * static_cast<int>(kSpacing) + 64, y1 = (h - 1) * static_cast<int>(kSpacing) + 64;
    char text[512];
    std::snprintf(text, sizeof(text),
                  "material floor 0 1\n"
                  "box floor -64 -64 -16 %d %d 0\n"
                  "box floor -80 -64 0 -64 %d 256\n"
                  "box floor %d -64 0 %d %d 256\n"
                  "box floor -64 -80 0 %d -64 256\n"
                  "box floor -64 %d 0 %d %d 256\n",
                  x1, y1, y1, x1, x1 + 16, y1, x1, y1, x1, y1 + 16);
    return text;
  }
  static std::string Placement(int w, int h) {
    char text[128];
    std::snprintf(text, sizeof(text), "grid 0 0 %d %d %d 100\nlink %d\n", (w - 1) * static_cast<int>(kSpacing),
                  (h - 1) * static_cast<int>(kSpacing), static_cast<int>(kSpacing), static_cast<int>(kSpacing));
    return text;
  }

  // Tree record at splits [begin, end) of order on the longer side, at the median.
  void Split(size_t at, std::vector<uint16_t>& order, size_t begin, size_t end) {
    if (end - begin <= kLeafNodes) {
      PathTreeNode& leaf = tree[at];
      leaf.axis = -1;
      leaf.list.count = static_cast<int32_t>(end - begin);
      leaf.list.nodeIndices = leafIndices.data() + leafIndices.size();
      leafIndices.insert(leafIndices.end(), order.begin() + static_cast<long>(begin), order.begin() + static_cast<long>(end));
      return;
    }
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (size_t i = begin; i < end; i++) {
      for (int a = 0; a < 2; a++) {
        lo[a] = std::min(lo[a], nodes[order[i]].origin[a]);
        hi[a] = std::max(hi[a], nodes[order[i]].origin[a]);
      }
    }
    const int axis = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
    const size_t mid = begin + (end - begin) / 2;
    std::nth_element(order.begin() + static_cast<long>(begin), order.begin() + static_cast<long>(mid),
                     order.begin() + static_cast<long>(end),
                     [&](uint16_t a, uint16_t b) { return nodes[a].origin[axis] < nodes[b].origin[axis]; });
    const size_t low = tree.size(), high = low + 1;
    tree.emplace_back();
    tree.emplace_back();
    tree[at].axis = axis;
    tree[at].split = nodes[order[mid]].origin[axis];
    tree[at].children.low = &tree[low];
    tree[at].children.high = &tree[high];
    Split(low, order, begin, mid);
    Split(high, order, mid, end);
  }

  // Checked and taken into use, every node listed by the entity text.
  void Use() {
    static const bool ready = (Sys_InitMainThread(), Scratch_Init(), true);
    (void)ready;
    Path_UseData("mp_bench", &data);
    for (uint32_t i = 0; i < data.nodeCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
};

}  // namespace benchpath
