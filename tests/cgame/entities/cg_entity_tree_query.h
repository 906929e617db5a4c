/*
 * Walks the tree's node and link arrays from the root and appends the numbers of entities whose
 * boxes overlap the query. The results come in walk order, not sorted, and the arrays must not
 * change meanwhile.
 */
#pragma once
// A reader of the client entity sector tree for tests and benchmarks: the entities whose last
// linked x-y box overlaps a query box (touching counts), pruned by the splits alone.

#include <cstdint>
#include <vector>

#include "cgame/entities/cg_entity_tree.h"

namespace q7test {

inline bool EntityTreeBoxesOverlap(const float* aMin, const float* aMax, const float* bMin, const float* bMax) {
  return aMin[0] <= bMax[0] && aMax[0] >= bMin[0] && aMin[1] <= bMax[1] && aMax[1] >= bMin[1];
}

inline void EntityTreeQueryNode(const EntityTreeNode* nodes, const EntityTreeLink* links, uint16_t index,
                                const float* mins, const float* maxs, std::vector<int>* out) {
  // Index 0 means no node. List references are entity numbers plus one, so 0 can end a list while
  // entity 0 stays usable.
  while (index) {
    const EntityTreeNode& node = nodes[index];
    for (uint16_t ref = node.head; ref; ref = links[ref - 1].next) {
      if (EntityTreeBoxesOverlap(links[ref - 1].mins, links[ref - 1].maxs, mins, maxs)) out->push_back(ref - 1);
    }
    if (mins[node.axis] > node.split) {
      // Entities under the lesser child lie wholly below the split, so a query wholly above it can
      // skip them.
      index = node.childGreater;
    } else if (maxs[node.axis] < node.split) {
      index = node.childLesser;
    } else {
      // A query across or touching the split needs both sides: one by recursion, the other by
      // continuing the loop.
      EntityTreeQueryNode(nodes, links, node.childGreater, mins, maxs, out);
      index = node.childLesser;
    }
  }
}

inline void EntityTreeQuery(int localClient, const float* mins, const float* maxs, std::vector<int>* out) {
  const EntityTreeNode* nodes;
  const EntityTreeLink* links;
  CG_GetEntityTreeArrays(&nodes, &links);
  EntityTreeQueryNode(nodes + localClient * CG_ENTITY_TREE_NODES, links + localClient * CG_ENTITY_TREE_ENTITIES,
                      CG_ENTITY_TREE_ROOT, mins, maxs, out);
}

inline std::vector<int> EntityTreeQuery(int localClient, const float* mins, const float* maxs) {
  std::vector<int> out;
  EntityTreeQuery(localClient, mins, maxs, &out);
  return out;
}

}  // namespace q7test
