#pragma once
// A light grid of one tree made by the world builder's tree writer and entry encoder, as the
// engine's grid record takes it (the records point into the build and the encoded data).

#include <cstdint>
#include <vector>

#include "render/frontend/r_model_light.h"
#include "zonetool_lightgrid.h"

namespace q7test {

inline GfxLightGridTree LightGridTreeOf(const LightGridBuild& build) {
  GfxLightGridTree tree{};
  tree.levelCount = build.levels;
  tree.present = tree.nodeCount = static_cast<uint32_t>(build.nodes.size());
  for (int a = 0; a < 3; a++) tree.mins[a] = build.mins[a], tree.maxs[a] = build.maxs[a];
  tree.entryBits = build.entryBits;
  tree.lightSetBits = build.lightSetBits;
  tree.nodes = build.nodes.data();
  tree.leafData = build.leafData.data();
  tree.leafDataSize = static_cast<uint32_t>(build.leafData.size());
  return tree;
}

inline GfxLightGrid LightGridOf(const GfxLightGridTree* tree, LightGridThresholds thresholds,
                                const std::vector<uint32_t>& offsets, std::vector<uint8_t>& data) {
  GfxLightGrid grid{};
  grid.trees = tree;
  grid.treeCount = 1;
  grid.thresholds = thresholds;
  grid.entryCount = static_cast<uint32_t>(offsets.size());
  grid.entryOffsets = offsets.data();
  grid.entryData = data.data();
  grid.entryDataSize = static_cast<uint32_t>(data.size());
  return grid;
}

}  // namespace q7test
