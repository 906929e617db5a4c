#pragma once
// A small path graph built in memory for the path and bad-place tests.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "ai/path/path_nodes.h"

// A row or grid of nodes 64 apart on z 0, each linked to its neighbours, in one tree leaf; the
// last zoneCount nodes are zone nodes without links.
struct GraphData {
  std::vector<PathNode> nodes;
  std::vector<std::vector<PathLink>> links;
  std::vector<uint16_t> leafIndices;
  PathTreeNode leaf{};
  PathData data{};

  GraphData(int width, int height, uint32_t zoneCount = 0) {
    const int walkable = width * height;
    nodes.resize(static_cast<size_t>(walkable) + zoneCount);
    links.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) {
      PathNode& n = nodes[i];
      n.type = NODE_PATHNODE;
      n.overlapNodes[0] = n.overlapNodes[1] = -1;
      const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
      n.origin[0] = 64.0f * static_cast<float>(x);
      n.origin[1] = 64.0f * static_cast<float>(y);
      if (static_cast<int>(i) >= walkable) continue;
      const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& a : around) {
        if (a[0] < 0 || a[0] >= width || a[1] < 0 || a[1] >= height) continue;
        links[i].push_back({64.0f, static_cast<uint16_t>(a[1] * width + a[0]), 0, {0, 0, 0, 0}, 0});
      }
    }
    for (size_t i = 0; i < nodes.size(); i++) {
      nodes[i].links = links[i].data();
      nodes[i].totalLinkCount = static_cast<uint16_t>(links[i].size());
      leafIndices.push_back(static_cast<uint16_t>(i));
    }
    leaf.axis = -1;
    leaf.list.count = static_cast<int32_t>(leafIndices.size());
    leaf.list.nodeIndices = leafIndices.data();
    data.name = "maps/mp/mp_test.d3dbsp";
    data.nodeCount = static_cast<uint32_t>(nodes.size());
    data.nodes = nodes.data();
    data.nodeTree = &leaf;
    data.nodeTreeCount = 1;
    data.zoneCount = zoneCount;
  }
  PathLink* Link(int from, int to) {
    for (PathLink& l : links[static_cast<size_t>(from)]) {
      if (l.nodeNum == to) return &l;
    }
    return nullptr;
  }
  // Every link carrying a bad-place count for the team, as (from, to).
  std::set<std::pair<int, int>> Marked(int team) const {
    std::set<std::pair<int, int>> out;
    for (size_t i = 0; i < nodes.size(); i++) {
      for (int k = 0; k < nodes[i].totalLinkCount; k++) {
        if (nodes[i].links[k].badPlaceCount[team]) out.insert({static_cast<int>(i), nodes[i].links[k].nodeNum});
      }
    }
    return out;
  }
};
