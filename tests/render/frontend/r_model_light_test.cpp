/*
 * Checks how models, effects, glass panes, trails and the view take light from the light grid,
 * mostly by comparing the engine's answers with ones worked out here from a generated grid.
 * LightGridFixture builds random entries and samples, encodes them, makes the result the current
 * grid and binds a patch list that the lighting calls append to. SampleAt and Decoded then act as
 * the reference: the first says which entry a grid point was given, the second what that entry's
 * bytes decode to. Derived fixtures add light sets or a map header block on top, while the log
 * tests run in a scratch folder with their own file system. The grid, its caches, the patch list
 * and the dvars are shared engine state, so the order of steps in SetUp, Build and TearDown
 * matters.
 */
#include "render/frontend/r_model_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/math/math_half.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_system.h"
#include "render/backend/r_light_grid.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_model_lighting.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_glass_mesh.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_smodel_lighting.h"
#include "render/frontend/r_smodel_select.h"
#include "render/draw/r_smodel_draw.h"
#include "render/frontend/r_view_light_grid.h"
#include "render/frontend/r_warnings.h"
#include "support/expect_error.h"
#include "support/light_grid_build.h"
#include "support/test_dir.h"
#include "zonetool_lightgrid.h"

namespace {

// Encoding in Build and decoding in Decoded must use the same thresholds, or the bytes would be
// read with the wrong layout.
constexpr LightGridThresholds kThresholds = {2, 8, 23};

// A generated grid over a box of cells: entry k + 1 for a sample that has one, with random
// coefficients, built and encoded by the world builder's own code.
class LightGridFixture : public FrontEndDvarTest {
 public:
  // Builds a grid over the inclusive box from mins to maxs. The seed fixes every random choice, so
  // a failing case repeats. An emptyShare of 0 leaves no sample empty, since no draw lies below 0;
  // a share of 1 is used for a map without samples. A test may call it several times, each call
  // replacing the grid before it, and anything a test adds to grid_ has to be added afterwards.
  void Build(const uint32_t* mins, const uint32_t* maxs, uint32_t entryCount, float emptyShare, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coeff(-0.4f, 0.9f);
    // One element more than entryCount, because 0 in a sample means no entry: samples pick from 1
    // to entryCount, and element 0 is encoded but not referred to by them.
    entries_.assign(entryCount + 1, {});
    for (auto& e : entries_) {
      // Coefficient 0 is made non-negative, in the range 0 to 0.9, and the others stay smaller,
      // from -0.12 to 0.27. The fourth float of each row of four is left at 0.
      for (int k = 0; k < GFX_LIGHT_GRID_COEFFS; k++)
        for (int lane = 0; lane < 3; lane++) e[4 * k + lane] = k == 0 ? std::fabs(coeff(rng)) : coeff(rng) * 0.3f;
    }
    std::copy(mins, mins + 3, build_.mins);
    std::copy(maxs, maxs + 3, build_.maxs);
    // Both bounds belong to the box, hence the + 1: 4096 to 4100 is five samples.
    const uint32_t sx = maxs[0] - mins[0] + 1, sy = maxs[1] - mins[1] + 1, sz = maxs[2] - mins[2] + 1;
    samples_.assign(size_t{sx} * sy * sz, 0);
    std::uniform_int_distribution<uint32_t> pick(1, entryCount);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    for (uint32_t& s : samples_) s = share(rng) < emptyShare ? 0 : pick(rng);
    // The builder calls this for the samples of the box, and SampleAt calls it again later, so it
    // reads samples_ and build_.mins through this at the time of the call. The index runs x
    // fastest, then y, then z, with no range check of its own. A sample without an entry gets
    // light set 0 whatever lightSetOf_ would say.
    build_.sample = [this, sx, sy](uint32_t x, uint32_t y, uint32_t z) {
      const uint32_t i = ((z - build_.mins[2]) * sy + (y - build_.mins[1])) * sx + (x - build_.mins[0]);
      const uint16_t set = samples_[i] && lightSetOf_ ? lightSetOf_(x, y, z) : 0;
      return LightGridBuildSample{samples_[i], set};
    };
    std::string error;
    ASSERT_TRUE(ZoneLightGrid_BuildTree(&build_, &error)) << error;
    ZoneLightGrid_EncodeEntries(kThresholds, entries_, &offsets_, &data_);
    tree_ = q7test::LightGridTreeOf(build_);
    grid_ = q7test::LightGridOf(&tree_, kThresholds, offsets_, data_);
    // tree_ is the same object from one Build to the next, so leaves cached from an earlier tree
    // must go before lookups start on the new one.
    R_ClearLightGridCaches();
    R_SetLightGrid(&grid_);
  }
  // The tables and directions are set up before a test can light anything. No grid is current yet
  // at this point; Build sets it, and one test relies on the gap to ask for light without a grid.
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_InitLightGridTables();
    R_InitLightGridDirections();
    patchCount_ = 0;
    R_BeginLightGridPatches(patches_.data(), &patchCount_);
  }
  // The engine holds pointers to patches_, patchCount_ and grid_, which die with the fixture, so
  // they are taken back before the base class is torn down.
  void TearDown() override {
    R_BeginLightGridPatches(nullptr, nullptr);
    R_SetLightGrid(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // The expected entry of a grid point, 0 outside the box. The bounds test has to come first: the
  // sampler subtracts mins from unsigned numbers, so x 4095 against a minimum of 4096 would wrap
  // to a huge index.
  uint32_t SampleAt(uint32_t x, uint32_t y, uint32_t z) const {
    for (int a = 0; a < 3; a++) {
      const uint32_t v = a == 0 ? x : a == 1 ? y : z;
      if (v < build_.mins[a] || v > build_.maxs[a]) return 0;
    }
    return build_.sample(x, y, z).entry;
  }
  // The decoded entry of the grid's own bytes.
  std::array<float, 36> Decoded(uint32_t entry) const {
    // Thirty-six floats, viewed by the decoder as nine rows of four. Tests compare with these
    // decoded values and not with entries_, so what the encoding rounds away does not count as an
    // error.
    std::array<float, 36> c{};
    // The size passed is all that is left of data_ from this entry on, not the length of the entry
    // itself.
    R_DecodeLightGridEntry(kThresholds, data_.data() + offsets_[entry], static_cast<uint32_t>(data_.size() - offsets_[entry]),
                           reinterpret_cast<float(*)[4]>(c.data()));
    return c;
  }

  // The light set of a sample that has an entry (none when unset).
  std::function<uint16_t(uint32_t, uint32_t, uint32_t)> lightSetOf_;
  // Stays alive for the whole test, since the sampler in it answers SampleAt and its nodes and
  // leaf data are what the header block of LightGridLoadTest points at.
  LightGridBuild build_{};
  std::vector<std::array<float, 36>> entries_;
  std::vector<uint32_t> samples_;
  // The byte position in data_ at which each entry starts, indexed by entry number.
  std::vector<uint32_t> offsets_;
  // The encoded bytes that grid_ refers to without a copy: the override test sees the engine's
  // writes to entry 1 appear here.
  std::vector<uint8_t> data_;
  GfxLightGridTree tree_{};
  GfxLightGrid grid_{};
  // Exactly as long as the frame's limit, so back() is the last place that a patch can take.
  std::vector<GfxModelLightingUpdate> patches_ = std::vector<GfxModelLightingUpdate>(GFX_LIGHT_GRID_MAX_PATCHES);
  // Written by the engine through the pointer given to R_BeginLightGridPatches; tests set it to 0
  // to start a new frame.
  uint32_t patchCount_ = 0;
};

// World coordinate of the point a fraction f into cell c, for cells of 1 << shift units. Tests use
// shift 5 for x and y (32 units) and 6 for z (64 units). Cell 4096 with shift 5 gives 4096 * 32 -
// 131072 = 0, cell 4098 gives 64, and z cell 2049 with shift 6 also gives 64.
float CellToWorld(uint32_t c, float f, int shift) { return (static_cast<float>(c) + f) * (1 << shift) - 131072.0f; }

// Two directional lights, 2 and 3, the only lights of sets 1 and 2; the cells' corners below
// x = 4098 take set 1, the others set 2.
constexpr float kTwoSunColours[4][3] = {{}, {}, {1.0f, 0.5f, 0.25f}, {0.2f, 0.9f, 0.4f}};
constexpr float kTwoSunDirs[4][3] = {{}, {}, {0.0f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.0f}};
class TwoSunGridFixture : public LightGridFixture {
 public:
  // Build comes before the light tables are filled in because it assigns grid_ as a whole and
  // would wipe them. The engine was given the address of grid_, so it sees the fields set
  // afterwards.
  void BuildTwoSunCells() {
    const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2050};
    lightSetOf_ = [](uint32_t x, uint32_t, uint32_t) -> uint16_t { return x < 4098 ? 1 : 2; };
    Build(mins, maxs, 8, 0.0f, 21);
    // The tree already holds the light sets by now, and SampleAt needs only the entries, so the
    // function can go.
    lightSetOf_ = nullptr;
    for (int i = 2; i < 4; i++) {
      lights_[i].type = 1;
      std::memcpy(lights_[i].color, kTwoSunColours[i], sizeof(lights_[i].color));
      std::memcpy(lights_[i].dir, kTwoSunDirs[i], sizeof(lights_[i].dir));
    }
    // Three sets and four lights, although only sets 1 and 2 and lights 2 and 3 are used: set 0
    // stands for no set and is left without lights.
    grid_.lightSets = sets_;
    grid_.lightSetCount = 3;
    grid_.primaryLights = lights_;
    grid_.primaryLightCount = 4;
  }
  GfxLight lights_[4] = {};
  // Each set lists its light numbers, then how many of them count. Set 1 holds light 2, set 2
  // holds light 3.
  const GfxLightSet sets_[3] = {{{0}, 0, 0}, {{2}, 1, 0}, {{3}, 1, 0}};
};

TEST_F(LightGridFixture, BuiltTreesAnswerEverySampleOfTheirBox) {
  struct Case {
    uint32_t mins[3], maxs[3];
    float empty;
  };
  // One leaf block and a single level; boxes not aligned to the blocks; a deep tree; more
  // leaves (68 x 68 x 4) than a thread keeps, so its records are replaced as the walk goes on.
  const Case cases[] = {
      {{4096, 4096, 2048}, {4099, 4099, 2048}, 0.0f},
      {{4093, 4101, 2040}, {4110, 4117, 2046}, 0.3f},
      {{4000, 4000, 2000}, {4100, 4020, 2003}, 0.5f},
      {{4000, 4000, 2000}, {4271, 4271, 2003}, 0.2f},
  };
  for (const Case& c : cases) {
    Build(c.mins, c.maxs, 9, c.empty, 7);
    // The walk goes one cell past every face of the box, so the lookup's answer outside the bounds
    // is tested along with the samples inside.
    for (uint32_t z = c.mins[2] - 1; z <= c.maxs[2] + 1; z++) {
      for (uint32_t y = c.mins[1] - 1; y <= c.maxs[1] + 1; y++) {
        for (uint32_t x = c.mins[0] - 1; x <= c.maxs[0] + 1; x++) {
          LightGridSample s;
          const bool found = R_LightGridLookup(&tree_, 1, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                               static_cast<uint16_t>(z), &s);
          // Compared on a miss as well: a point without a sample has to report entry 0, not just
          // return false.
          ASSERT_EQ(s.entry, SampleAt(x, y, z)) << x << " " << y << " " << z;
          ASSERT_EQ(found, s.entry != 0);
        }
      }
    }
  }
}

// A frame's models over more leaves than a thread keeps, in the same order frame after frame:
// the record holds on to part of them from one pass to the next and replaces the rest, and
// every corner of every pass still answers its own sample.
TEST_F(LightGridFixture, ModelCornersOverMoreLeavesThanAThreadKeepsAnswerEveryPass) {
  // With leaves of 4 x 4 x 1 samples this box has 32 x 32 x 8 = 8192 leaves.
  const uint32_t mins[3] = {4000, 4000, 2000}, maxs[3] = {4127, 4127, 2007};
  Build(mins, maxs, 200, 0.2f, 11);
  std::mt19937 rng(3);
  std::vector<std::array<uint16_t, 3>> corners;
  for (int m = 0; m < 4096; m++) {
    // One less than the box's size on each axis, 127 of 128 and 7 of 8, so that the corner one
    // step further still lies inside the box.
    const uint32_t x = mins[0] + rng() % 127, y = mins[1] + rng() % 127, z = mins[2] + rng() % 7;
    // Bit 2 of k steps x, bit 1 steps y and bit 0 steps z, so k = 5 is the corner at x + 1, y, z +
    // 1.
    for (int k = 0; k < 8; k++)
      corners.push_back({static_cast<uint16_t>(x + ((k >> 2) & 1)), static_cast<uint16_t>(y + ((k >> 1) & 1)),
                         static_cast<uint16_t>(z + (k & 1))});
  }
  for (int pass = 0; pass < 8; pass++) {
    // Mistakes are counted and reported once per pass. A failure in the first pass points at the
    // lookup itself, one in a later pass at records kept from the pass before.
    int wrong = 0;
    for (const auto& c : corners) {
      LightGridSample s;
      R_LightGridLookup(&tree_, 1, 0, c[0], c[1], c[2], &s);
      wrong += s.entry != SampleAt(c[0], c[1], c[2]);
    }
    EXPECT_EQ(wrong, 0) << "pass " << pass;
  }
}

// Threads sampling one grid at once share the leaf cache, each in its own order over more
// leaves than the cache holds, so slots are taken, replaced and found busy under them. More
// threads than there are per-thread leaf records run on the shared cache alone; a second round
// of threads takes the records the first round's threads left.
TEST_F(LightGridFixture, ThreadsSamplingAtOnceEachGetTheBoxesSamples) {
  // At 4 x 4 x 1 samples a leaf, 12 x 12 x 8 = 1152 leaves, which each thread visits in full three
  // times.
  const uint32_t mins[3] = {4000, 4000, 2040}, maxs[3] = {4047, 4047, 2047};
  Build(mins, maxs, 40, 0.25f, 5);
  std::vector<std::array<uint16_t, 3>> cells;
  for (uint32_t z = mins[2]; z <= maxs[2]; z++)
    for (uint32_t y = mins[1]; y <= maxs[1]; y++)
      for (uint32_t x = mins[0]; x <= maxs[0]; x++)
        cells.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)});
  // Worked out before any thread starts, so the threads read this list and do not call the
  // sampler.
  std::vector<uint32_t> expected;
  for (const auto& c : cells) expected.push_back(SampleAt(c[0], c[1], c[2]));
  for (const int threadCount : {4, 20, 20}) {
    // One counter per thread, written by that thread alone, so counting needs no lock. The
    // expectations run on the main thread after the joins.
    std::vector<int> wrong(static_cast<size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
      threads.emplace_back([&, t] {
        std::vector<size_t> order(cells.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = i;
        // Seeded with the thread's number: the orders differ between threads but stay the same
        // from run to run. How the threads interleave is still up to the scheduler.
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<uint32_t>(t)));
        for (int pass = 0; pass < 3; pass++) {
          for (size_t i : order) {
            LightGridSample s;
            R_LightGridLookup(&tree_, 1, 0, cells[i][0], cells[i][1], cells[i][2], &s);
            wrong[static_cast<size_t>(t)] += s.entry != expected[i];
          }
        }
      });
    }
    // The threads hold references to cells, expected and wrong, so they must have ended before the
    // counters are read and the vectors go out of scope.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < threadCount; t++) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << threadCount << " threads, thread " << t;
  }
}

// Repeats the blend in plain arithmetic for random points and compares the resulting colours. The
// box is deliberately not aligned to the leaf blocks, so the eight corners of a cell often come
// from different leaves.
TEST_F(LightGridFixture, ModelLightingIsTheTrilinearBlendOfTheCornerEntries) {
  const uint32_t mins[3] = {4090, 4090, 2046}, maxs[3] = {4105, 4103, 2050};
  Build(mins, maxs, 6, 0.2f, 11);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(0.0f, 1.0f);
  int checked = 0;
  for (int i = 0; i < 300; i++) {
    // The factors 15, 13 and 4 are the box's sizes in cells, one less than its samples on each
    // axis, which keeps all eight corners of a point's cell inside the box.
    const float p[3] = {CellToWorld(mins[0], at(rng) * 15.0f, 5), CellToWorld(mins[1], at(rng) * 13.0f, 5),
                        CellToWorld(mins[2], at(rng) * 4.0f, 6)};
    const uint32_t cx = (static_cast<uint32_t>(std::floor(p[0])) + 131072) >> 5;
    const uint32_t cy = (static_cast<uint32_t>(std::floor(p[1])) + 131072) >> 5;
    const uint32_t cz = (static_cast<uint32_t>(std::floor(p[2])) + 131072) >> 6;
    // How far the point lies into its cell on each axis, from 0 to 1. This is also the weight of
    // the upper corner on that axis.
    const float f[3] = {(p[0] + 131072) / 32 - cx, (p[1] + 131072) / 32 - cy, (p[2] + 131072) / 64 - cz};
    float blend[36] = {};
    float total = 0.0f;
    for (int k = 0; k < 8; k++) {
      const int o[3] = {(k >> 2) & 1, (k >> 1) & 1, k & 1};
      float w = 1.0f;
      // An upper corner takes the fraction, a lower one the rest. With fractions 0.25, 0.5 and
      // 0.5, the corner one step up in x alone weighs 0.25 * 0.5 * 0.5 = 0.0625 and the cell's own
      // corner 0.75 * 0.5 * 0.5 = 0.1875.
      for (int a = 0; a < 3; a++) w *= o[a] ? f[a] : 1.0f - f[a];
      const uint32_t e = SampleAt(cx + o[0], cy + o[1], cz + o[2]);
      // Empty corners and those that barely weigh are left out of both the sum and the total, so
      // they do not darken the result.
      if (!e || w < 0.001f) continue;
      const std::array<float, 36> d = Decoded(e);
      for (int n = 0; n < 36; n++) blend[n] += d[n] * w;
      total += w;
    }
    // No corner could be used, so there is nothing to divide by. Such points take the fallback
    // entry, which a test of its own covers.
    if (total == 0.0f) continue;
    // Scales the weights that were used back to a sum of 1: if empty corners held a quarter of the
    // weight, the sum is divided by 0.75.
    for (float& v : blend) v /= total;
    uint16_t expected[GFX_LIGHT_GRID_DIRECTIONS][3], got[GFX_LIGHT_GRID_DIRECTIONS][3];
    // The blend is made on the coefficients and turned into colours once at the end, in the same
    // half-float form that the engine returns.
    R_LightGridShToColors(reinterpret_cast<const float(*)[4]>(blend), expected);
    R_GetModelLightingAtPoint(&grid_, p, -1, GFX_LIGHT_GRID_NO_PATCH, nullptr, nullptr, nullptr, got);
    for (int d = 0; d < GFX_LIGHT_GRID_DIRECTIONS; d++)
      for (int lane = 0; lane < 3; lane++)
        ASSERT_NEAR(Math_HalfToFloat(got[d][lane]), Math_HalfToFloat(expected[d][lane]),
                    0.002f + 0.002f * Math_HalfToFloat(expected[d][lane]));
    checked++;
  }
  // Guards against a run that skips its points and passes without having compared much.
  EXPECT_GT(checked, 100);
}

TEST_F(LightGridFixture, APointOnACornerTakesThatCornerAlone) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2050};
  Build(mins, maxs, 8, 0.0f, 5);
  // World point 64, 32, 64. These numbers are exact in floating point, so the fractions are
  // exactly 0 and the whole weight falls on corner 0.
  const float p[3] = {CellToWorld(4098, 0, 5), CellToWorld(4097, 0, 5), CellToWorld(2049, 0, 6)};
  GfxLightGridCell cell;
  GfxLightGridCorner corners[8];
  LightGridSample samples[8];
  float weights[8];
  R_SampleLightGridCorners(&grid_, p, false, &cell, corners, samples, weights);
  EXPECT_FLOAT_EQ(weights[0], 1.0f);
  for (int k = 1; k < 8; k++) EXPECT_FLOAT_EQ(weights[k], 0.0f);
  EXPECT_EQ(corners[0].entry, SampleAt(4098, 4097, 2049));
}

// A glass pane's light: on a corner, that corner's entry and its ambient colour; outside the grid
// (and without one) lit fully, its cache entry kept or made non-zero.
TEST_F(LightGridFixture, GlassPanesTakeTheAmbientOfTheirCellAndKeepItsEntry) {
  // No sample of this box is empty, so the entry looked up below is sure to be non-zero.
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2050};
  Build(mins, maxs, 8, 0.0f, 9);
  const float p[3] = {CellToWorld(4099, 0, 5), CellToWorld(4097, 0, 5), CellToWorld(2049, 0, 6)};
  const uint32_t entry = SampleAt(4099, 4097, 2049);
  ASSERT_NE(entry, 0u);
  uint16_t cache = 0;
  uint8_t record[8];
  // No grid is passed: the pane is lit from the one that R_SetLightGrid made current, which is why
  // the last part of the test can take it away.
  R_SampleGlassLight(p, &cache, record);
  EXPECT_EQ(cache, entry);
  float ambient[3];
  R_DecodeEntryAmbient(&grid_, entry, ambient);
  // The first three bytes are the ambient colour, clamped to the range of a byte. The tolerance of
  // 1 leaves the rounding open: 0.5 * 255 = 127.5 may be stored as 127 or 128.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(record[i], std::clamp(ambient[i] * 255.0f, 0.0f, 255.0f), 1.0f) << i;
  EXPECT_EQ(record[3], 255);
  uint32_t stored;
  // The last four bytes hold the entry number as a 32-bit value; memcpy reads it without asking
  // anything of the array's alignment.
  std::memcpy(&stored, record + 4, 4);
  EXPECT_EQ(stored, entry);

  const float outside[3] = {CellToWorld(4000, 0, 5), CellToWorld(4000, 0, 5), CellToWorld(2000, 0, 6)};
  // A non-zero value that no sample of this cell gave, so finding it again shows that the call
  // left the cache alone.
  cache = 7;
  R_SampleGlassLight(outside, &cache, record);
  EXPECT_EQ(cache, 7u) << "the last entry is kept";
  R_SetLightGrid(nullptr);
  cache = 0;
  R_SampleGlassLight(p, &cache, record);
  EXPECT_NE(cache, 0u) << "a pane without a grid is drawn";
  for (uint8_t b : record) EXPECT_EQ(b, 255);
}

TEST_F(LightGridFixture, MovedModelsAreRecordedAtTheirPreviousPointOnce) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4104, 4104, 2050};
  Build(mins, maxs, 4, 0.0f, 9);
  const float previous[3] = {CellToWorld(4098, 0.5f, 5), CellToWorld(4099, 0.25f, 5), CellToWorld(2048, 0.5f, 6)};
  // One step on either side of the distance at which a model counts as moved. The previous x is
  // 80, so the points lie at 80.0005 and 80.002; the first is recorded where it is, the second at
  // 80.
  for (float shift : {0.0005f, 0.002f}) {
    patchCount_ = 0;
    const float point[3] = {previous[0] + shift, previous[1], previous[2]};
    R_UpdateModelLighting(&grid_, point, previous, -1, 77, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(patchCount_, 1u) << shift;
    GfxLightGridPatch patch;
    // The list stores a patch as raw bytes in its update record, so it is copied out before its
    // fields are read.
    std::memcpy(&patch, patches_[0].sample, sizeof(patch));
    EXPECT_EQ(patches_[0].handle, 77);
    // Close points are lit once, at the point; apart, the key goes with the previous point.
    EXPECT_FLOAT_EQ(patch.point[0], shift < 0.001f ? point[0] : previous[0]);
  }
}

// Static models that took atlas slots are sampled at the scene set-up; one that finds the frame's
// patch list full keeps waiting (its block would otherwise never be written) and is sampled from
// the next frame's list.
TEST_F(LightGridFixture, AStaticSlotThatFindsThePatchListFullIsSampledTheNextFrame) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2049};
  Build(mins, maxs, 2, 0.0f, 1);
  R_InitModelLightingMemory(1);
  std::vector<GfxStaticModelInst> insts(2);
  for (GfxStaticModelInst& inst : insts) {
    inst.flags = 0x40;  // lit from the grid
    inst.scale = 1.0f;
    inst.origin[0] = CellToWorld(4097, 0.5f, 5);
    inst.origin[1] = CellToWorld(4097, 0.5f, 5);
    inst.origin[2] = CellToWorld(2048, 0.5f, 6);
  }
  GfxStaticModelDrawWorld draws{};
  // The order is fixed: the instances are loaded first, then slots are taken for them, and only
  // models with a slot are waiting when the update runs.
  R_LoadStaticModelLighting(insts.data(), 2, &draws);
  ASSERT_TRUE(R_AllocStaticModelCameraLighting(0) && R_AllocStaticModelCameraLighting(1));
  // Stops one short of the limit, leaving a single free place for two waiting models. The fillers
  // carry handle 9000.
  for (uint32_t i = 0; i + 1 < GFX_LIGHT_GRID_MAX_PATCHES; i++)
    R_GetModelLightingAtPoint(&grid_, insts[0].origin, -1, 9000, nullptr, nullptr, nullptr, nullptr);
  R_UpdateStaticModelLighting();
  EXPECT_EQ(patchCount_, GFX_LIGHT_GRID_MAX_PATCHES);
  // The first model got the last place, so it is no longer waiting, while the second still is.
  EXPECT_EQ(patches_.back().handle, draws.info[0].lightingHandle);
  EXPECT_FALSE(R_IsStaticLightingDirty(0));
  EXPECT_TRUE(R_IsStaticLightingDirty(1));
  // The next frame.
  patchCount_ = 0;
  // Binds the emptied list again as a new frame does. The second model needs no new request: its
  // waiting mark from the last update is enough.
  R_BeginLightGridPatches(patches_.data(), &patchCount_);
  R_UpdateStaticModelLighting();
  ASSERT_EQ(patchCount_, 1u);
  EXPECT_EQ(patches_[0].handle, draws.info[1].lightingHandle);
  EXPECT_FALSE(R_IsStaticLightingDirty(1));
  // Undone in the reverse order of the set-up: the models' lighting goes before the memory that it
  // lives in.
  R_UnloadStaticModelLighting();
  R_ShutdownModelLightingMemory();
}

TEST_F(LightGridFixture, APatchPastTheFramesRoomWarnsAndIsDropped) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2049};
  Build(mins, maxs, 2, 0.0f, 1);
  const float p[3] = {CellToWorld(4097, 0.5f, 5), CellToWorld(4097, 0.5f, 5), CellToWorld(2048, 0.5f, 6)};
  const int before = R_GetWarningCount(R_WARN_LIGHT_GRID_PATCHES_FULL);
  // Fills the list exactly, with the running number as handle, so each place can be told from the
  // others. Taking the last place must not warn yet.
  for (uint32_t i = 0; i < GFX_LIGHT_GRID_MAX_PATCHES; i++)
    R_GetModelLightingAtPoint(&grid_, p, -1, static_cast<uint16_t>(i), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(R_GetWarningCount(R_WARN_LIGHT_GRID_PATCHES_FULL), before);
  R_GetModelLightingAtPoint(&grid_, p, -1, 5000, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(patchCount_, GFX_LIGHT_GRID_MAX_PATCHES);
  EXPECT_EQ(R_GetWarningCount(R_WARN_LIGHT_GRID_PATCHES_FULL), before + 1);
  // The last place still holds the last filler and not handle 5000, so the patch too many did not
  // overwrite it.
  EXPECT_EQ(patches_.back().handle, GFX_LIGHT_GRID_MAX_PATCHES - 1);
}

TEST_F(LightGridFixture, RecordedPatchesRebuildTheColoursTheyWereLitWith) {
  const uint32_t mins[3] = {4090, 4090, 2046}, maxs[3] = {4100, 4100, 2050};
  // With a share of 0.3 empty samples, a cell may have gaps among its corners, which the patch
  // then has to reproduce too.
  Build(mins, maxs, 5, 0.3f, 21);
  const float p[3] = {CellToWorld(4093, 0.3f, 5), CellToWorld(4094, 0.8f, 5), CellToWorld(2047, 0.6f, 6)};
  uint16_t direct[GFX_LIGHT_GRID_DIRECTIONS][3], rebuilt[GFX_LIGHT_GRID_DIRECTIONS][3];
  R_GetModelLightingAtPoint(&grid_, p, -1, 3, nullptr, nullptr, nullptr, direct);
  ASSERT_EQ(patchCount_, 1u);
  GfxLightGridPatch patch;
  std::memcpy(&patch, patches_[0].sample, sizeof(patch));
  R_RebuildModelLightingFromPatch(&patch, rebuilt);
  // Bit for bit, without a tolerance: the colours rebuilt from a patch must equal those computed
  // directly, so a patch that lost precision on the way would fail here.
  EXPECT_EQ(std::memcmp(direct, rebuilt, sizeof(direct)), 0);
}

TEST_F(LightGridFixture, AMapWithoutSamplesLightsFromItsFallbackEntry) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4099, 4099, 2048};
  Build(mins, maxs, 3, 1.0f, 2);  // every sample empty
  const float p[3] = {CellToWorld(4097, 0.5f, 5), CellToWorld(4097, 0.5f, 5), CellToWorld(2048, 0.5f, 6)};
  uint16_t half[4];
  R_GetModelLightingAtPoint(&grid_, p, -1, 1, nullptr, nullptr, half, nullptr);
  GfxLightGridPatch patch;
  std::memcpy(&patch, patches_[0].sample, sizeof(patch));
  // With no usable corner the patch still holds one entry, so that the rebuild has something to
  // light from.
  ASSERT_EQ(patch.count, 1);
  EXPECT_EQ(patch.entries[0], 1u);  // entry 1: the override's
  const std::array<float, 36> e1 = Decoded(1);
  // The first coefficient row of the entry is its ambient colour, so red is element 0.
  EXPECT_NEAR(Math_HalfToFloat(half[0]), e1[0], 0.002f);
  // Effects get the same fallback colour.
  float colour[3];
  GfxEffectLightList lights;
  // The cell cache is not used here, and the light list must come back empty, since the fallback
  // entry brings no light set with it.
  R_GetEffectLighting(p, false, 1000.0f, colour, &lights);
  EXPECT_NEAR(colour[0], e1[0], 1e-4f);
  EXPECT_EQ(lights.count, 0u);
}

// The frame's override record: on, entry 1 becomes the constant colour and the points without
// samples take it; the same record again changes nothing; off, entry 1 is the map's bytes again.
// A colour whose encoding needs more bytes than entry 1 has is not taken.
TEST_F(LightGridFixture, TheGridOverrideRewritesEntryOneUntilItGoesOff) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4099, 4099, 2048};
  Build(mins, maxs, 3, 1.0f, 2);  // every sample empty: points light from entry 1
  const std::vector<uint8_t> original = data_;
  // Keeps the map's own bytes of entry 1. It has to run before the first override, as these are
  // the bytes that come back when the override goes off.
  R_SaveLightGridOverrideEntry();
  const float p[3] = {CellToWorld(4097, 0.5f, 5), CellToWorld(4097, 0.5f, 5), CellToWorld(2048, 0.5f, 6)};
  // Lights a point that has no samples and returns one channel of its ambient, so it shows what
  // the fallback makes of entry 1 at that moment.
  auto ambientAt = [&](int k) {
    uint16_t half[4];
    R_GetModelLightingAtPoint(&grid_, p, -1, 0xFFFF, nullptr, nullptr, half, nullptr);
    return Math_HalfToFloat(half[k]);
  };
  const float before = ambientAt(0);
  GfxLightGridOverride on{};
  on.on = 1;
  const float colour[3] = {0.75f, 0.5f, 0.25f};
  std::memcpy(on.colour, colour, sizeof(colour));
  R_SetLightGridOverride(&on);
  // Decoded reads data_, so this sees the bytes as the engine rewrote them in place.
  const std::array<float, 36> e1 = Decoded(1);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(e1[k], colour[k], 0.01f) << k;
    EXPECT_NEAR(ambientAt(k), colour[k], 0.01f) << "the fallback follows entry 1, " << k;
    // A constant colour looks the same from all directions, so every coefficient after the first
    // must be close to 0.
    for (int c = 1; c < GFX_LIGHT_GRID_COEFFS; c++) EXPECT_NEAR(e1[4 * c + k], 0.0f, 0.01f) << c;
  }
  const std::vector<uint8_t> overridden = data_;
  // The changed byte is a probe. If the second call wrote the entry again, data_ would match
  // overridden once more; that it still differs shows that nothing was written.
  data_[offsets_[1]] ^= 0x55u;  // the same record again must not write
  R_SetLightGridOverride(&on);
  EXPECT_NE(data_, overridden);
  // Takes the probe out again before the override is switched off.
  data_ = overridden;

  // A zeroed record has on at 0, which is what switches the override off.
  GfxLightGridOverride off{};
  R_SetLightGridOverride(&off);
  // The whole data is compared, so the test also fails if the override touched bytes of a
  // neighbouring entry.
  EXPECT_EQ(data_, original);
  EXPECT_FLOAT_EQ(ambientAt(0), before);

  GfxLightGridOverride wide = on;
  for (float& c : wide.colour) c = 60000.0f;  // 16-bit blocks: wider than entry 1's
  R_SetLightGridOverride(&wide);
  // A refused colour leaves the map's bytes as they were, with no part of the new encoding
  // written.
  EXPECT_EQ(data_, original);
}

// The view lighting's sample: the ambient of the point's cell and the light set the corners
// choose, whose primary light is that set's first; no grid, no sample.
TEST_F(LightGridFixture, TheViewsSampleGivesItsCellsAmbientAndItsLightSetsFirstLight) {
  // No set has this number, so a value left over from here would show up in the checks below.
  uint32_t set = 99;
  uint16_t half[3];
  const float anywhere[3] = {0, 0, 0};
  EXPECT_FALSE(R_SampleLightGridForView(anywhere, 24, &set, half)) << "no grid";
  EXPECT_EQ(R_GetLightSetLight(1), nullptr);

  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4100, 4100, 2050};
  lightSetOf_ = [](uint32_t x, uint32_t, uint32_t) -> uint16_t { return x < 4098 ? 1 : 2; };
  // Build runs before the light tables are set, since it replaces grid_ as a whole.
  Build(mins, maxs, 8, 0.0f, 21);
  GfxLight lights[4] = {};
  lights[2].type = 1;
  lights[3].type = 3;
  // Set 2 lists light 3 before light 2, so getting light 3 for it below shows that the order in
  // the list decides, not the light's number.
  const GfxLightSet sets[3] = {{{0}, 0, 0}, {{2}, 1, 0}, {{3, 2}, 2, 0}};
  grid_.lightSets = sets;
  grid_.lightSetCount = 3;
  grid_.primaryLights = lights;
  grid_.primaryLightCount = 4;

  const struct {
    const char* what;
    uint32_t x;
    uint16_t set;
  } corners[] = {{"a corner of set 1", 4097, 1}, {"a corner of set 2", 4099, 2}};
  for (const auto& c : corners) {
    // The point lies exactly on a corner, so a single sample decides both the light set and the
    // ambient, and the decoded entry can be compared without any blending.
    const float p[3] = {CellToWorld(c.x, 0, 5), CellToWorld(4097, 0, 5), CellToWorld(2049, 0, 6)};
    ASSERT_TRUE(R_SampleLightGridForView(p, 24, &set, half)) << c.what;
    EXPECT_EQ(set, c.set) << c.what;
    const std::array<float, 36> e = Decoded(SampleAt(c.x, 4097, 2049));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Math_HalfToFloat(half[i]), e[i], 0.002f) << c.what << " " << i;
  }
  EXPECT_EQ(R_GetLightSetLight(1), &lights[2]);
  EXPECT_EQ(R_GetLightSetLight(2), &lights[3]) << "the lower of its lights";
  EXPECT_EQ(R_GetLightSetLight(0), nullptr) << "set 0 is no set";
  EXPECT_EQ(R_GetLightSetLight(3), nullptr) << "past the table";

  // Far outside the grid's box no corner has data: the caller's default ambient.
  const float outside[3] = {CellToWorld(4200, 0.5f, 5), CellToWorld(4200, 0.5f, 5), CellToWorld(2049, 0.5f, 6)};
  // Still true, because there is a grid: the caller tells the missing data by set 0. The default
  // of 24 is on a scale of 255, so the ambient comes out at about 0.094.
  ASSERT_TRUE(R_SampleLightGridForView(outside, 24, &set, half));
  EXPECT_EQ(set, 0u);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(Math_HalfToFloat(half[i]), 24.0f / 255.0f, 1e-3f);
  lightSetOf_ = nullptr;
}

// Trail lighting takes the effects' sample apart: the strongest of the point's lights, with its
// colour and direction, and the ambient part without it, which with that light's weighted quarter
// is the total; a point without lights keeps its total as the ambient part.
TEST_F(TwoSunGridFixture, ATrailsSampleSplitsItsStrongestLightFromTheAmbientPart) {
  BuildTwoSunCells();
  const auto& colours = kTwoSunColours;
  const auto& dirs = kTwoSunDirs;
  // Light colours are multiplied by this and by 0.001, so 1000 gives back the colours of the table
  // unchanged.
  constexpr float kScale = 1000.0f;

  const struct {
    const char* what;
    float fx;           // within cell 4097: the corners at 4097 have set 1, those at 4098 set 2
    uint16_t strongest;  // the primary light
    float weight;
  } cases[] = {{"mostly set 1", 0.25f, 2, 0.75f}, {"mostly set 2", 0.75f, 3, 0.75f}};
  for (const auto& c : cases) {
    // At a fraction of 0.25 in x, the four corners at 4097 share a weight of 0.75 and the four at
    // 4098 share 0.25. Halfway in y and z, each corner has a quarter of its side's share.
    const float p[3] = {CellToWorld(4097, c.fx, 5), CellToWorld(4097, 0.5f, 5), CellToWorld(2049, 0.5f, 6)};
    GfxLightGridRecord record;
    R_SampleLightGridRecord(p, 0, kScale, &record);
    ASSERT_EQ(record.lights.count, 2u) << c.what;
    float total[3], ambient[3], light[3], dir[3];
    int strongest = -1;
    R_LightGridTotal(p, &record, kScale, total);
    R_LightGridAmbient(p, &record, kScale, ambient, &strongest);
    ASSERT_GE(strongest, 0) << c.what;
    EXPECT_EQ(record.lights.lights[strongest], c.strongest) << c.what;
    EXPECT_NEAR(record.lights.weights[strongest], c.weight, 1e-5f) << c.what;
    R_LightGridLightAt(record.lights.lights[strongest], p, kScale, light, dir);
    float sampled[3];
    R_SampleLighting(p, 0, kScale, sampled);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(light[k], colours[c.strongest][k], 1e-5f) << c.what << ": scale x 0.001, no weight";
      EXPECT_EQ(dir[k], dirs[c.strongest][k]) << c.what;
      // Worked for red in the first case: the light's share of the total is 0.25 * 0.75 * 1.0 =
      // 0.1875, and the ambient part is the total less that.
      EXPECT_NEAR(ambient[k] + 0.25f * c.weight * light[k], total[k], 1e-5f) << c.what << " " << k;
      // Strictly less, which holds because both lights have a colour above 0 in all three
      // channels.
      EXPECT_LT(ambient[k], total[k]) << c.what;
      EXPECT_FLOAT_EQ(sampled[k], total[k]) << c.what << ": the effects' single sample";
    }
  }

  // Outside the box: the fallback colour and no lights.
  const float outside[3] = {CellToWorld(4300, 0.5f, 5), CellToWorld(4300, 0.5f, 5), CellToWorld(2049, 0.5f, 6)};
  GfxLightGridRecord record;
  R_SampleLightGridRecord(outside, 0, kScale, &record);
  EXPECT_EQ(record.lights.count, 0u);
  float total[3], ambient[3];
  // Neither a light's place in the record nor the answer for none, so the -1 below must have been
  // written by the call.
  int strongest = 7;
  R_LightGridTotal(outside, &record, kScale, total);
  R_LightGridAmbient(outside, &record, kScale, ambient, &strongest);
  EXPECT_EQ(strongest, -1);
  for (int k = 0; k < 3; k++) EXPECT_EQ(ambient[k], total[k]);
  float light[3], dir[3];
  R_LightGridLightAt(99, outside, kScale, light, dir);
  for (int k = 0; k < 3; k++) EXPECT_EQ(light[k] + dir[k], 0.0f) << "a light past the table";
}

// A trail point lit in the main view: with the directional flag its strongest light becomes its
// lit colour and light direction, weighted and scaled by the point's own colour, and the ambient
// part lights its colour; without the flag, or where no light reaches, the total does.
TEST_F(TwoSunGridFixture, TrailPointsTakeTheStrongestLightAsTheirLitColour) {
  BuildTwoSunCells();
  static EffectSystem system;
  // Passed on as the scale of the light colours; 1000 again leaves them as in the table.
  system.farFloat = 1000.0f;
  EffectElemDef e{};
  e.lightingScale = 0.5f;
  FxDrawState state{};
  state.system = &system;
  state.elemDef = &e;
  // The part of the point's colour that does not depend on the grid: 0.25 of its own colour is
  // always added.
  for (int k = 0; k < 3; k++) state.visual.colour2[k] = 0.25f;
  const float colour[4] = {0.8f, 0.6f, 0.4f, 0.9f};
  // The same place as the first case of the sample test: light 2 is the strongest, with a weight
  // of 0.75.
  const float lit[3] = {CellToWorld(4097, 0.25f, 5), CellToWorld(4097, 0.5f, 5), CellToWorld(2049, 0.5f, 6)};
  const float unlit[3] = {CellToWorld(4300, 0.5f, 5), CellToWorld(4300, 0.5f, 5), CellToWorld(2049, 0.5f, 6)};
  for (const bool directional : {true, false}) {
    for (const float* at : {lit, unlit}) {
      // Set before the point is lit, because FX_LightTrailPoint reads the flag through the state's
      // element.
      e.flags = directional ? FX_ELEM_TRAIL_DIRECTIONAL : 0;
      FxTrailPoint p{};
      std::memcpy(p.position, at, sizeof(p.position));
      std::memcpy(p.colour, colour, sizeof(p.colour));
      FX_LightTrailPoint(&state, &p);
      GfxLightGridRecord record;
      // The reference is sampled afresh at the same place, and the expected colours are built from
      // its ambient part or its total.
      R_SampleLightGridRecord(at, 1, system.farFloat, &record);
      float a[3];
      int strongest = -1;
      if (directional) {
        R_LightGridAmbient(at, &record, system.farFloat, a, &strongest);
      } else {
        R_LightGridTotal(at, &record, system.farFloat, a);
      }
      // Compares addresses, not coordinates: at points at one of the two arrays above.
      const bool split = directional && at == lit;
      const std::string what = std::string(directional ? "directional" : "plain") + (at == lit ? ", lit" : ", unlit");
      ASSERT_EQ(strongest >= 0, split) << what;
      EXPECT_EQ(p.lit, split ? 1 : 0) << what;
      for (int k = 0; k < 3; k++) {
        // For red 0.5 * 0.8 = 0.4. The lit colour of the split point is then 1.0 * 0.75 * 0.4 =
        // 0.3.
        const float K = e.lightingScale * colour[k];
        EXPECT_NEAR(p.colour[k], 0.25f * colour[k] + K * a[k], 1e-5f) << what << " " << k;
        if (!split) continue;
        EXPECT_NEAR(p.litColour[k], kTwoSunColours[2][k] * 0.75f * K, 1e-4f) << what << " " << k;
        EXPECT_EQ(p.lightDir[k], kTwoSunDirs[2][k]) << what;
      }
      EXPECT_EQ(p.colour[3], colour[3]) << what << ": alpha unchanged";
      if (split) {
        EXPECT_EQ(p.litColour[3], 0.0f) << what;
      }
    }
  }
}

TEST_F(LightGridFixture, TheEffectsCellCacheEvictsTheLeastRecentCell) {
  const uint32_t mins[3] = {4096, 4096, 2048}, maxs[3] = {4097, 4097, 2049};
  Build(mins, maxs, 2, 0.0f, 4);
  GfxLightingCellCache* cache = R_GetLightingCellCache();
  R_SetEffectLightingCache(true);
  // Turns a number into a cell of its own, 64 to a row: 65 becomes cell 101, 101. The cells lie
  // far from the small grid built above, yet they are cached like others.
  auto visit = [](uint32_t i) {
    const float p[3] = {CellToWorld(100 + i % 64, 0.5f, 5), CellToWorld(100 + i / 64, 0.5f, 5), 0.0f};
    float colour[3];
    R_GetEffectLighting(p, true, 1000.0f, colour, nullptr);
  };
  // The cache holds one cell fewer than it has records, so this many visits fill it and the next
  // one has to evict.
  const uint32_t full = GFX_LIGHT_GRID_CELL_CACHE_RECORDS - 1;
  for (uint32_t i = 0; i < full; i++) visit(i);
  EXPECT_EQ(R_LightingCellCacheCount(cache), full);
  visit(0);  // cell 0 is the most recent again: cell 1 is now the oldest
  // One new cell in a full cache: the count stays the same, so one old cell made room for it.
  visit(full);
  EXPECT_EQ(R_LightingCellCacheCount(cache), full);
  auto cached = [&](uint32_t i) {
    // The visits are at height 0, whose cell is 131072 >> 6 = 2048.
    return R_LightingCellCacheHas(cache, 100 + i % 64, 100 + i / 64, (static_cast<uint32_t>(0) + 131072) >> 6);
  };
  EXPECT_TRUE(cached(0));
  EXPECT_FALSE(cached(1));
  EXPECT_TRUE(cached(2));
  EXPECT_TRUE(cached(full));
  // The cache is switched on for the engine and not for this test alone, so it is switched off
  // again at the end.
  R_SetEffectLightingCacheOff();
}

TEST(ModelLightingPackTest, ColoursGoToTheLatticeAndTheInsideTakesTheFaceCorners) {
  uint16_t colours[GFX_LIGHT_GRID_DIRECTIONS][3];
  // Raw half values and not real colours: each direction's value is its number plus 1, so a texel
  // tells which direction it was filled from.
  for (int i = 0; i < GFX_LIGHT_GRID_DIRECTIONS; i++) colours[i][0] = colours[i][1] = colours[i][2] = static_cast<uint16_t>(i + 1);
  // A staging layout with padding: rows of 40 bytes, slices of 200.
  R_SetModelLightingLayout(40, 200);
  std::vector<uint16_t> texels(400, 0xDEAD);
  R_PackModelLighting(colours, 0.5f, texels.data());
  // The same layout counted in 16-bit values: 100 to a slice, 20 to a row, 4 to a texel. Only the
  // first channel is read, as the three colour channels are equal.
  auto colourAt = [&](int x, int y, int z) { return texels[z * 100 + y * 20 + x * 4]; };
  // Lattice order: z outer, y, x inner, the eight inside points skipped.
  EXPECT_EQ(colourAt(0, 0, 0), 1);
  EXPECT_EQ(colourAt(3, 3, 0), 16);
  // Slice 0 takes directions 1 to 16 and the first row of slice 1 takes 17 to 20, so the next row
  // starts at 21. Its two middle texels lie inside and use up no direction, so its last texel is
  // 22. In all, 64 - 8 = 56 directions are placed.
  EXPECT_EQ(colourAt(0, 1, 1), 21);
  EXPECT_EQ(colourAt(3, 1, 1), 22);
  EXPECT_EQ(colourAt(3, 3, 3), 56);
  // On each axis an inside coordinate of 1 takes its value from 0 and a 2 takes it from 3, which
  // leads to the nearest corner of the cube.
  const struct {
    int x, y, z, fromX, fromY, fromZ;
  } inside[] = {{1, 1, 1, 0, 0, 0}, {2, 1, 1, 3, 0, 0}, {1, 2, 1, 0, 3, 0}, {2, 2, 1, 3, 3, 0},
                {1, 1, 2, 0, 0, 3}, {2, 1, 2, 3, 0, 3}, {1, 2, 2, 0, 3, 3}, {2, 2, 2, 3, 3, 3}};
  for (const auto& c : inside) EXPECT_EQ(colourAt(c.x, c.y, c.z), colourAt(c.fromX, c.fromY, c.fromZ));
  // The fourth channel holds the separate value passed in, for the inside texels as well.
  for (int z = 0; z < 4; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) EXPECT_EQ(texels[z * 100 + y * 20 + x * 4 + 3], Math_FloatToHalf(0.5f));
  EXPECT_EQ(texels[16], 0xDEAD);  // the row's padding is not written
}

struct LightAtPointCase {
  const char* what;
  uint8_t type;
  float point[3];
  float expected;
};

TEST(LightIntensityTest, ReachConeAndFalloffDecideALightAtAPoint) {
  // Reach and falloff go by distance: 1 at the light, 0 at the radius of 200. Straight below at
  // 100 units that is 1 - 100 / 200 = 0.5, and 50 units to the side of the omni light 1 - 50 / 200
  // = 0.75. The point on the outer cone is 100 units away and 50 below, a cosine of 0.5, which
  // equals cosOuter and so gives 0; the omni light ignores the cone and gives 0.5 there.
  GfxLight spot = {};
  spot.type = GFX_LIGHT_SPOT;
  spot.origin[2] = 100.0f;
  spot.dir[2] = 1.0f;  // the lit area lies below
  spot.radius = 200.0f;
  spot.cosOuter = 0.5f;
  spot.cosInner = 0.9f;
  spot.exponent = 2;
  const LightAtPointCase cases[] = {
      {"under the light", GFX_LIGHT_SPOT, {0, 0, 0}, 0.5f},
      {"at the light", GFX_LIGHT_SPOT, {0, 0, 100.0005f}, 1.0f},
      {"on the reach sphere", GFX_LIGHT_SPOT, {0, 0, -100.0f}, 0.0f},
      {"past the reach", GFX_LIGHT_SPOT, {0, 0, -150.0f}, 0.0f},
      {"behind the cone", GFX_LIGHT_SPOT, {0, 0, 150.0f}, 0.0f},
      {"on the outer cone", GFX_LIGHT_SPOT, {-50.0f * std::sqrt(3.0f), 0, 50.0f}, 0.0f},
      {"the same point, omni", GFX_LIGHT_OMNI, {-50.0f * std::sqrt(3.0f), 0, 50.0f}, 0.5f},
      {"beside an omni light", GFX_LIGHT_OMNI, {50.0f, 0, 100.0f}, 0.75f},
  };
  for (const LightAtPointCase& c : cases) {
    spot.type = c.type;
    // Filled with a value that is no direction, to show that the call writes it even where the
    // light does not reach. The x part comes back as 0 even for points to the side of the light,
    // so this is not the vector from the point to the light.
    float dir[3] = {9, 9, 9};
    EXPECT_NEAR(R_LightIntensityAtPoint(&spot, c.point, nullptr, dir), c.expected, 1e-4f) << c.what;
    EXPECT_EQ(dir[0], 0.0f) << c.what;
  }
  GfxLight sun = {};
  sun.type = 1;
  sun.dir[2] = 1.0f;
  // A directional light is weighed by the surface normal: facing it gives 1, at a right angle to
  // it 0. The direction output may be left out, as the last call shows.
  const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0}, p[3] = {0, 0, 0};
  float dir[3];
  EXPECT_FLOAT_EQ(R_LightIntensityAtPoint(&sun, p, up, dir), 1.0f);
  EXPECT_FLOAT_EQ(dir[2], 1.0f);
  EXPECT_FLOAT_EQ(R_LightIntensityAtPoint(&sun, p, side, nullptr), 0.0f);
}

// A map header's grid block over the generated grid, then broken one field at a time.
class LightGridLoadTest : public LightGridFixture {
 public:
  // Writes the generated grid into a zeroed header block field by field. The block stores the
  // addresses of the fixture's vectors and not copies, so these must not be resized while a load
  // can read the block. Fields not written here, such as the default entry, stay 0.
  void SetUp() override {
    LightGridFixture::SetUp();
    const uint32_t mins[3] = {4090, 4090, 2046}, maxs[3] = {4100, 4100, 2048};
    Build(mins, maxs, 4, 0.1f, 8);
    block_.assign(1080, 0);
    block_[GFX_GRID_THRESHOLDS] = kThresholds.t0;
    block_[GFX_GRID_THRESHOLDS + 1] = kThresholds.t1;
    Put(GFX_GRID_ENTRY_COUNT, static_cast<uint32_t>(offsets_.size()));
    Put(GFX_GRID_ENTRY_OFFSETS, offsets_.data());
    Put(GFX_GRID_ENTRY_DATA_SIZE, static_cast<uint32_t>(data_.size()));
    Put(GFX_GRID_ENTRY_DATA, data_.data());
    uint32_t t = GFX_GRID_TREES;
    block_[t + GFX_TREE_LEVELS] = build_.levels;
    Put(t + GFX_TREE_NODE_COUNT, static_cast<int32_t>(build_.nodes.size()));
    for (int a = 0; a < 3; a++) {
      // The three minimums come first and the three maximums follow 12 bytes later, four bytes
      // each.
      Put(t + GFX_TREE_BOUNDS + 4 * a, build_.mins[a]);
      Put(t + GFX_TREE_BOUNDS + 12 + 4 * a, build_.maxs[a]);
    }
    Put(t + GFX_TREE_ENTRY_BITS, build_.entryBits);
    Put(t + GFX_TREE_LIGHT_SET_BITS, build_.lightSetBits);
    Put(t + GFX_TREE_NODES, build_.nodes.data());
    Put(t + GFX_TREE_LEAF_SIZE, static_cast<int32_t>(build_.leafData.size()));
    Put(t + GFX_TREE_LEAF_DATA, build_.leafData.data());
  }
  // The loaded grid is released while the vectors that its block points into still exist.
  void TearDown() override {
    R_UnloadLightGrid();
    LightGridFixture::TearDown();
  }
  // Copies a value to a byte offset of the block. The type of the argument decides how many bytes
  // are written, so callers spell out int32_t or uint32_t to match the field, and a pointer takes
  // the platform's pointer size. memcpy makes the offset's alignment irrelevant.
  template <typename T>
  void Put(uint32_t at, T v) {
    std::memcpy(block_.data() + at, &v, sizeof(v));
  }
  std::vector<uint8_t> block_;
};

TEST_F(LightGridLoadTest, AWellFormedGridLoadsAndAnswers) {
  GfxLightGrid* grid = R_LoadLightGridFromMap(block_.data(), "mp_good");
  // Build had already made the fixture's own grid current, so this shows that the load put its
  // grid in that place.
  ASSERT_EQ(grid, R_GetLightGrid());
  LightGridSample s;
  R_LightGridLookup(grid->trees, grid->treeCount, 0, 4093, 4095, 2047, &s);
  EXPECT_EQ(s.entry, SampleAt(4093, 4095, 2047));
}

TEST_F(LightGridLoadTest, BrokenGridsAreDropErrorsNamingTheMap) {
  const uint32_t t = GFX_GRID_TREES;
  struct Case {
    const char* text;
    std::function<void(LightGridLoadTest*)> breakIt;
  };
  // Declared outside the lambdas because the block keeps just their addresses: they have to live
  // until the load has read them.
  std::vector<uint32_t> badNodes;
  std::vector<uint32_t> badOffsets;
  // Each case breaks one field against the others. An entry count of 2 leaves 0 and 1 valid while
  // the samples pick from 1 to 4, and a minimum x of 5000 lies above the maximum of 4100. The text
  // is the part of the error message that tells the cases apart.
  const Case cases[] = {
      {"node index past the nodes",
       [&](LightGridLoadTest* f) {
         badNodes = f->build_.nodes;
         // Keeps the top byte of the first node and replaces the lower 24 bits, its index, with
         // one far past the node count.
         badNodes[0] = (badNodes[0] & 0xFF000000u) | 0xFFFFu;
         f->Put(t + GFX_TREE_NODES, badNodes.data());
       }},
      {"leaf block runs past its data", [&](LightGridLoadTest* f) { f->Put(t + GFX_TREE_LEAF_SIZE, int32_t{1}); }},
      {"entry index", [&](LightGridLoadTest* f) { f->Put(GFX_GRID_ENTRY_COUNT, uint32_t{2}); }},
      {"runs past the entry data",
       [&](LightGridLoadTest* f) {
         badOffsets = f->offsets_;
         // Moves the last entry to four bytes before the end of the data, too few for what its
         // encoding needs.
         badOffsets.back() = static_cast<uint32_t>(f->data_.size()) - 4;
         f->Put(GFX_GRID_ENTRY_OFFSETS, badOffsets.data());
       }},
      {"default entry", [&](LightGridLoadTest* f) { f->Put(GFX_GRID_DEFAULT_ENTRY, uint32_t{99}); }},
      {"levels", [&](LightGridLoadTest* f) { f->block_[t + GFX_TREE_LEVELS] = 30; }},
      {"bad bounds", [&](LightGridLoadTest* f) { f->Put(t + GFX_TREE_BOUNDS, uint32_t{5000}); }},
  };
  const std::vector<uint8_t> good = block_;
  for (const Case& c : cases) {
    // Starts from the intact block again, so that one case's damage does not reach the next.
    block_ = good;
    c.breakIt(this);
    // The load is run twice on the same block, once to find the reason in the message and once to
    // find the map's name.
    Q7_EXPECT_COM_ERROR(R_LoadLightGridFromMap(block_.data(), "mp_broken"), ERR_DROP, c.text);
    Q7_EXPECT_COM_ERROR(R_LoadLightGridFromMap(block_.data(), "mp_broken"), ERR_DROP, "mp_broken");
  }
}

TEST_F(LightGridFixture, ALogNameTooLongForItsFileIsADropError) {
  // Logging has to be on, or the name would not matter.
  Dvar_SetIntByHash(Dvar_HashName("r_lightGridLog"), "r_lightGridLog", 1);
  const std::string name(59, 'm');  // 59 + 5 = 64
  Q7_EXPECT_COM_ERROR(R_LightGridLogLoad(name.c_str()), ERR_DROP,
                      ("light grid log filename '" + name + ".grid' is too long").c_str());
  EXPECT_EQ(R_LightGridLogCount(), 0u);
}

// The log in a scratch game folder: written when the world is released, read back by the next
// load in mode 2.
class LightGridLogFileTest : public FrontEndDvarTest {
 protected:
  // The order matters: the working directory moves to the scratch folder, and the folder gets its
  // files, before FS_Start looks for them. The hunk is set up once for the whole process, since
  // this runs again for each test.
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    static bool hunkReady = false;
    if (!hunkReady) {
      Hunk_Init();
      hunkReady = true;
    }
    oldDir_ = std::filesystem::current_path();
    dir_ = TestScratchDir("q7_grid_log_");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "main");
    std::filesystem::current_path(dir_);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the file system starts.
    std::ofstream(dir_ / "main/fileSysCheck.cfg") << "// start check\n";
    R_RegisterLightGridDvars();
    FS_Start();
  }
  // A log still held is released while the file system is up. The working directory is changed
  // back before the scratch folder is removed, as some platforms refuse to delete the current one.
  void TearDown() override {
    R_LightGridLogSave();
    FS_Shutdown();
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
    FrontEndDvarTest::TearDown();
  }
  // Logs the eight corners of one cell. A corner that is already in the log is not added again.
  static void Mark(uint32_t x, uint32_t y, uint32_t z) {
    const GfxLightGridCell cell = {x, y, z, 0, 0, 0};
    R_LightGridLogMarkCell(nullptr, &cell);
  }
  // Set before a load, which decides by it whether to read the old file.
  static void SetMode(int mode) { Dvar_SetIntByHash(Dvar_HashName("r_lightGridLog"), "r_lightGridLog", mode); }
  std::filesystem::path oldDir_, dir_;
};

TEST_F(LightGridLogFileTest, TheLogIsWrittenAtReleaseAndReadBackInMode2) {
  // One world's log after another: mode 2 adds to what the file holds, mode 1 starts anew.
  struct Session {
    int mode;
    std::vector<std::array<uint32_t, 3>> cells;
    uint32_t loaded, logged;
  };
  // The first session logs 8 corners, then 4 new ones from the neighbouring cell, then none from
  // the repeat: 12. The second reads those 12 back, finds its first cell complete and adds 4 for
  // the next: 16. The third starts empty and ends with the 8 of its one cell.
  const Session sessions[] = {
      {1, {{10, 10, 3}, {11, 10, 3}, {10, 10, 3}}, 0, 12},  // the second cell shares four corners
      {2, {{11, 10, 3}, {12, 10, 3}}, 12, 16},
      {1, {{12, 10, 3}}, 0, 8},
  };
  for (const Session& session : sessions) {
    SetMode(session.mode);
    R_LightGridLogLoad("mp_log");
    EXPECT_EQ(R_LightGridLogCount(), session.loaded) << session.mode;
    for (const auto& c : session.cells) Mark(c[0], c[1], c[2]);
    EXPECT_EQ(R_LightGridLogCount(), session.logged) << session.mode;
    R_LightGridLogSave();
    // A point is stored as three 16-bit numbers, so the 12 points of the first session make 72
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "main/mp_log.grid"), session.logged * 6u) << session.mode;
  }

  // A file that is not a list of points is not read.
  std::ofstream(dir_ / "main/mp_log.grid", std::ios::binary | std::ios::trunc) << "seven b";
  // The text is 7 bytes long, which is not a multiple of the 6 that a point takes. Mode 2 is
  // needed here, as mode 1 would not read the file at all and the count would be 0 for another
  // reason.
  SetMode(2);
  R_LightGridLogLoad("mp_log");
  EXPECT_EQ(R_LightGridLogCount(), 0u);
}

TEST_F(LightGridLogFileTest, AFullLogWarnsAndTakesNoMorePoints) {
  // A log of the limit's count of points, all at z 0, read back whole.
  std::vector<uint16_t> points;
  points.reserve(size_t{GFX_LIGHT_GRID_LOG_POINTS} * 3);
  for (uint32_t i = 0; i < GFX_LIGHT_GRID_LOG_POINTS; i++) {
    // Splits the running number over x and y so that no two points are the same: 65537 becomes 1,
    // 1, 0.
    points.push_back(static_cast<uint16_t>(i >> 16));
    points.push_back(static_cast<uint16_t>(i & 0xFFFF));
    points.push_back(0);
  }
  std::ofstream(dir_ / "main/mp_full.grid", std::ios::binary)
      .write(reinterpret_cast<const char*>(points.data()), static_cast<std::streamsize>(points.size() * 2));
  points = {};
  SetMode(2);
  R_LightGridLogLoad("mp_full");
  ASSERT_EQ(R_LightGridLogCount(), GFX_LIGHT_GRID_LOG_POINTS);
  // The count is taken after the load, so only the warnings from the one marked cell are measured.
  const int before = R_GetWarningCount(R_WARN_LIGHT_GRID_LOG_FULL);
  Mark(0, 0, 0);  // its z 0 corners are logged already, its z 1 corners are not
  EXPECT_EQ(R_LightGridLogCount(), GFX_LIGHT_GRID_LOG_POINTS);
  // One warning for each corner refused, not one for the cell: the four at z 1 are new, the four
  // at z 0 need no room.
  EXPECT_EQ(R_GetWarningCount(R_WARN_LIGHT_GRID_LOG_FULL) - before, 4);
  // Logging goes off before TearDown calls the save.
  SetMode(0);
}

}  // namespace
