// Light-grid samples through the tree and its leaf caches, against reading the same samples
// (entry, light set and flags) from a fully decoded array (the goal: within 4x), for the eight
// corners of 64 models, of 512 (their leaves no longer fit the shared 509-slot cache) and of
// 4096 (they touch most of the grid's 8192 leaves, more than a thread's own leaf records hold);
// and the coefficients turned into the 56 colours four lanes at once, against the same sums one
// channel at a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/math/math_half.h"
#include "render/frontend/r_light_grid_data.h"
#include "zonetool_lightgrid.h"

namespace {

constexpr uint32_t kMin[3] = {4000, 4000, 2000};
constexpr uint32_t kSize[3] = {128, 128, 8};
constexpr int kMaxModels = 4096;

struct GeneratedGrid {
  LightGridBuild build{};
  std::vector<uint32_t> entries;  // one entry index per cell, as the tree is built
  std::vector<LightGridSample> samples;  // the decoded array
  GfxLightGridTree tree{};
  std::vector<std::array<uint16_t, 3>> points;  // eight corners a model

  GeneratedGrid() {
    R_InitLightGridTables();
    std::mt19937 rng(5);
    entries.resize(size_t{kSize[0]} * kSize[1] * kSize[2]);
    // Lighting changes slowly: runs of one entry, as baked grids have.
    uint32_t entry = 1;
    for (uint32_t& s : entries) {
      if (rng() % 8 == 0) entry = 1 + rng() % 200;
      s = entry;
    }
    for (int a = 0; a < 3; a++) {
      build.mins[a] = kMin[a];
      build.maxs[a] = kMin[a] + kSize[a] - 1;
    }
    build.sample = [this](uint32_t x, uint32_t y, uint32_t z) {
      return LightGridBuildSample{entries[Index(x, y, z)], 0};
    };
    std::string error;
    ZoneLightGrid_BuildTree(&build, &error);
    tree.levelCount = build.levels;
    tree.present = tree.nodeCount = static_cast<uint32_t>(build.nodes.size());
    std::copy(build.mins, build.mins + 3, tree.mins);
    std::copy(build.maxs, build.maxs + 3, tree.maxs);
    tree.entryBits = build.entryBits;
    tree.lightSetBits = build.lightSetBits;
    tree.nodes = build.nodes.data();
    tree.leafData = build.leafData.data();
    tree.leafDataSize = static_cast<uint32_t>(build.leafData.size());
    // A model's eight corners at a time, models spread over the grid as a view sees them.
    for (int i = 0; i < kMaxModels; i++) {
      const uint32_t x = kMin[0] + rng() % (kSize[0] - 1), y = kMin[1] + rng() % (kSize[1] - 1);
      const uint32_t z = kMin[2] + rng() % (kSize[2] - 1);
      for (int k = 0; k < 8; k++)
        points.push_back({static_cast<uint16_t>(x + ((k >> 2) & 1)), static_cast<uint16_t>(y + ((k >> 1) & 1)),
                          static_cast<uint16_t>(z + (k & 1))});
    }
    // The array holds what the tree answers, and both sides are checked to agree.
    samples.resize(entries.size());
    for (uint32_t z = kMin[2]; z < kMin[2] + kSize[2]; z++)
      for (uint32_t y = kMin[1]; y < kMin[1] + kSize[1]; y++)
        for (uint32_t x = kMin[0]; x < kMin[0] + kSize[0]; x++)
          R_LightGridLookupTree(&tree, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
                                &samples[Index(x, y, z)]);
    for (const auto& p : points) {
      if (samples[Index(p[0], p[1], p[2])].entry != entries[Index(p[0], p[1], p[2])]) {
        std::fprintf(stderr, "the tree does not answer its grid at %u %u %u\n", p[0], p[1], p[2]);
        std::abort();
      }
    }
  }
  static size_t Index(uint32_t x, uint32_t y, uint32_t z) {
    return (size_t{z - kMin[2]} * kSize[1] + (y - kMin[1])) * kSize[0] + (x - kMin[0]);
  }
};

GeneratedGrid& Grid() {
  static GeneratedGrid grid;
  return grid;
}

void BM_GridLookupThroughTheTree(benchmark::State& state) {
  GeneratedGrid& g = Grid();
  R_ClearLightGridCaches();
  const size_t n = static_cast<size_t>(state.range(0)) * 8;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) {
      const auto& p = g.points[i];
      LightGridSample s;
      R_LightGridLookupTree(&g.tree, p[0], p[1], p[2], &s);
      sum += s.entry + s.lightSet + s.flags;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_GridLookupThroughTheTree)->Arg(64)->Arg(512)->Arg(kMaxModels);

void BM_GridLookupInADecodedArray(benchmark::State& state) {
  GeneratedGrid& g = Grid();
  const size_t n = static_cast<size_t>(state.range(0)) * 8;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) {
      const auto& p = g.points[i];
      LightGridSample s = {};
      bool inside = true;
      for (int a = 0; a < 3; a++) inside &= p[a] >= g.tree.mins[a] && p[a] <= g.tree.maxs[a];
      if (inside) s = g.samples[GeneratedGrid::Index(p[0], p[1], p[2])];
      benchmark::DoNotOptimize(s);
      sum += s.entry + s.lightSet + s.flags;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_GridLookupInADecodedArray)->Arg(64)->Arg(512)->Arg(kMaxModels);

struct Coefficients {
  float c[GFX_LIGHT_GRID_COEFFS][4];
  Coefficients() {
    R_InitLightGridDirections();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> v(-0.5f, 1.0f);
    for (auto& k : c)
      for (float& lane : k) lane = v(rng);
    for (float& lane : c[0]) lane = 2.0f;
  }
};

void BM_ShToColorsFourLanes(benchmark::State& state) {
  static Coefficients in;
  uint16_t out[GFX_LIGHT_GRID_DIRECTIONS][3];
  for (auto _ : state) {
    R_LightGridShToColors(in.c, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * GFX_LIGHT_GRID_DIRECTIONS);
}
BENCHMARK(BM_ShToColorsFourLanes);

// The same sums and clamps, a channel at a time.
void BM_ShToColorsScalar(benchmark::State& state) {
  static Coefficients in;
  uint16_t out[GFX_LIGHT_GRID_DIRECTIONS][3];
  for (auto _ : state) {
    for (int i = 0; i < GFX_LIGHT_GRID_DIRECTIONS; i++) {
      const float* d = R_LightGridDirection(i);
      const float b[8] = {d[0], d[1], d[2], d[2] * d[0], d[2] * d[1], d[0] * d[1], 3 * d[2] * d[2] - 1,
                          d[0] * d[0] - d[1] * d[1]};
      float colour[3];
      for (int lane = 0; lane < 3; lane++) {
        float v = in.c[0][lane];
        for (int k = 0; k < 8; k++) v += in.c[k + 1][lane] * b[k];
        colour[lane] = std::clamp(v, 0.0f, GFX_HALF_MAX);
      }
      Math_FloatToHalf3(colour, out[i]);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * GFX_LIGHT_GRID_DIRECTIONS);
}
BENCHMARK(BM_ShToColorsScalar);

}  // namespace

BENCHMARK_MAIN();
