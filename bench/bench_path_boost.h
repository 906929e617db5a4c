#pragma once
// The path benchmarks' room grid as a Boost.Graph adjacency list, the baseline's copy of the
// same links with the same lengths.

#include <boost/graph/adjacency_list.hpp>

#include "bench_path_grid.h"

namespace benchpath {

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, float>>;
using BoostVertex = boost::graph_traits<BoostGraph>::vertex_descriptor;

inline BoostGraph ToBoost(const Grid& grid) {
  const size_t count = grid.nodes.size();
  BoostGraph graph(count);
  for (size_t i = 0; i < count; i++) {
    const PathNode& n = grid.nodes[i];
    for (int k = 0; k < n.totalLinkCount; k++) boost::add_edge(i, n.links[k].nodeNum, n.links[k].dist, graph);
  }
  return graph;
}

}  // namespace benchpath
