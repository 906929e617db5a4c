#pragma once
// The light grid of a graphics world as the engine reads it: a palette of encoded lighting
// entries and a tree of bit-packed 4 x 4 x 1 sample blocks over a box of grid cells.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/frontend/r_light_grid_data.h"

struct LightGridBuildSample {
  uint32_t entry;  // 0: none
  uint16_t lightSet;
};

struct LightGridBuild {
  uint32_t mins[3], maxs[3];  // cell coordinates, inclusive
  std::function<LightGridBuildSample(uint32_t x, uint32_t y, uint32_t z)> sample;
  // Out: the tree's levels, node words and leaf data; the light-set width it was written with.
  uint8_t levels;
  std::vector<uint32_t> nodes;
  std::vector<uint8_t> leafData;
  uint32_t entryBits, lightSetBits;
};
// False with the reason when the box does not fit the format (keys, leaf offsets, values).
bool ZoneLightGrid_BuildTree(LightGridBuild* build, std::string* error);

// Encodes coefficient sets (9 vectors of red, green, blue, 0) one after another, each offset even.
void ZoneLightGrid_EncodeEntries(LightGridThresholds thresholds, const std::vector<std::array<float, 36>>& entries,
                                 std::vector<uint32_t>* offsets, std::vector<uint8_t>* data);
