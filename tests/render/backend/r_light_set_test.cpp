/*
 * Checks light-set lookup, light-index sorting, GPU format mapping, memory accounting, distance
 * sort keys and photometric conversions through their public functions. The light-set table, the
 * memory counters and the dvars outlive a single call, so the tests that use them install or reset
 * them first. Lookup tests install a table and then query it, with 0 meaning no match. The
 * remaining checks mostly compare results with figures worked out by hand.
 */
#include "render/backend/r_light_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "support/render_recording_fixture.h"

namespace {

// Keeps the lights in the order given and does not sort them, so callers list them ascending, as
// the sorted lookup needs. The count is not checked against the array's size.
GfxLightSet Set(std::initializer_list<uint16_t> lights) {
  GfxLightSet set{};
  for (uint16_t l : lights) set.lights[set.count++] = l;
  return set;
}

class LightSetHashTest : public ::testing::Test {
 protected:
  // The table moves into the fixture before its pointer is handed over, so the storage lasts
  // through the test's lookups. A second call replaces the first table.
  void Use(std::vector<GfxLightSet> sets) {
    table_ = std::move(sets);
    R_SetLightSetTable(table_.data(), uint32_t(table_.size()));
  }
  // Runs before table_ is destroyed, so the installed pointer is withdrawn while its storage still
  // exists.
  void TearDown() override { R_SetLightSetTable(nullptr, 0); }
  std::vector<GfxLightSet> table_;
};

TEST_F(LightSetHashTest, FindsExactTuplesOnly) {
  Use({GfxLightSet{}, Set({3, 7, 9}), Set({3, 7}), Set({12}), Set({1, 2, 3, 4}), Set({12})});
  const uint16_t shuffled[] = {9, 3, 7};
  const uint16_t unsorted[] = {9, 3, 7};
  const uint16_t prefix[] = {3};
  const uint16_t four[] = {4, 1, 3, 2};
  const uint16_t missing[] = {5, 6};
  // The plain lookup sorts first, so {9, 3, 7} becomes {3, 7, 9} and matches entry 1. The sorted
  // lookup below takes the same values as they stand and misses.
  EXPECT_EQ(R_LookupLightSet(3, shuffled), 1u);
  EXPECT_EQ(R_LookupSortedLightSet(3, unsorted), 0u);
  EXPECT_EQ(R_LookupLightSet(2, shuffled + 1), 2u);  // {3, 7}
  EXPECT_EQ(R_LookupLightSet(1, prefix), 0u);        // a prefix of sets 1 and 2, not a set
  EXPECT_EQ(R_LookupLightSet(4, four), 4u);
  EXPECT_EQ(R_LookupLightSet(2, missing), 0u);
  EXPECT_EQ(R_LookupLightSet(0, missing), 0u);
  const uint16_t twelve[] = {12};
  EXPECT_EQ(R_LookupLightSet(1, twelve), 5u);  // the later of two equal sets
}

TEST_F(LightSetHashTest, SmallWorldsBuildAnEmptyHash) {
  const uint16_t one[] = {1};
  Use({Set({1})});  // entry 0 holds no set
  EXPECT_EQ(R_LookupLightSet(1, one), 0u);
  Use({});
  EXPECT_EQ(R_LookupLightSet(1, one), 0u);
}

TEST_F(LightSetHashTest, TableLargerThanTheNodePoolBuildsNoHash) {
  // Node i serves entry i: the largest table that fits still finds its last entry.
  std::vector<GfxLightSet> sets(R_LIGHT_SET_MAX_ENTRIES);
  // Entry i holds {i, i + 1}, so every set is distinct and already ascending, and a hit's index
  // can be told from its lights. Entry 0 stays empty.
  for (uint32_t i = 1; i < sets.size(); i++) sets[i] = Set({uint16_t(i), uint16_t(i + 1)});
  Use(sets);
  const uint16_t last[] = {uint16_t(R_LIGHT_SET_MAX_ENTRIES - 1), uint16_t(R_LIGHT_SET_MAX_ENTRIES)};
  const uint16_t first[] = {1, 2};
  EXPECT_EQ(R_LookupLightSet(2, last), R_LIGHT_SET_MAX_ENTRIES - 1);

  // One entry over the limit empties the whole hash: sets that still have low indices miss too,
  // rather than only the added one.
  sets.push_back(Set({40000, 40001}));
  Use(sets);
  EXPECT_EQ(R_LookupLightSet(2, first), 0u);
  EXPECT_EQ(R_LookupLightSet(2, last), 0u);
}

TEST(LightSortTest, SortsEveryCount) {
  const uint16_t in[] = {9, 2, 7, 2, 1};
  for (int count = 1; count <= 5; count++) {
    // 0xFFFF is larger than every input, so an untouched slot after the count shows that the sort
    // stopped in time. With count 5 there is no spare slot to check. The repeated 2 is why the
    // order check allows equal neighbours.
    uint16_t out[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    R_SortLightIndices(out, count, in);
    for (int i = 1; i < count; i++) EXPECT_LE(out[i - 1], out[i]) << count;
    if (count < 5) {
      EXPECT_EQ(out[count], 0xFFFF) << "wrote past the count";
    }
  }
}

TEST(GpuFormatTest, SrgbCountsAsItsPlainForm) {
  EXPECT_EQ(R_GetTypedFormat(R_GetTypelessFormat(29)), 28u);  // R8G8B8A8_UNORM_SRGB
  EXPECT_EQ(R_GetTypedFormat(R_GetTypelessFormat(72)), 71u);  // BC1_UNORM_SRGB
  EXPECT_EQ(R_GetTypedFormat(R_GetTypelessFormat(10)), 10u);  // a format without a family
  EXPECT_EQ(R_GetTypelessFormat(40), 39u);
  // The round trip is not an identity for every format: 40 goes to 39, but 39 comes back as 41.
  EXPECT_EQ(R_GetTypedFormat(39), 41u);  // R32_FLOAT, not the depth format
}

TEST(GpuMemoryTest, CountsByUsageClass) {
  R_ResetMemoryCounters();
  R_TrackMemoryBytes(1000, GFX_USAGE_DEFAULT);
  R_TrackMemoryBytes(200, GFX_USAGE_IMMUTABLE);
  R_TrackMemoryBytes(30, GFX_USAGE_DYNAMIC);
  R_TrackMemoryBytes(4, GFX_USAGE_STAGING);
  // Default and immutable bytes make up the static figure, 1000 + 200. Dynamic and staging bytes
  // appear only in the total, 1200 + 30 + 4.
  EXPECT_EQ(R_GetStaticGpuMemory(), 1200u);
  EXPECT_EQ(R_GetTotalGpuMemory(), 1234u);
  R_UntrackMemoryBytes(nullptr, 30, GFX_USAGE_DYNAMIC);
  EXPECT_EQ(R_GetTotalGpuMemory(), 1204u);
  R_ResetMemoryCounters();
  EXPECT_EQ(R_GetTotalGpuMemory(), 0u);
}

TEST(GpuMemoryTest, TextureSizesByFormatAndMipChain) {
  struct Case {
    // The third number is the depth and the fourth the mip count, where 0 asks for the full chain:
    // 4 x 2 x 2, then 2 x 1 x 1, then 1 x 1 x 1 gives 16 + 2 + 1 texels. Block formats round each
    // side up to whole 4 x 4 blocks, so 5 x 5 takes 2 x 2 blocks.
    GpuTextureDesc desc;
    uint64_t bytes;
  } cases[] = {
      {{1024, 128, 4, 1, 1, GPU_FORMAT_R16G16B16A16_FLOAT, 0}, 1024ull * 128 * 4 * 8},  // the lighting atlas
      // 256 x 256 down to 1 x 1: 87381 texels.
      {{256, 256, 1, 9, 1, GPU_FORMAT_R8G8B8A8_UNORM, 0}, 87381ull * 4},
      {{4, 2, 2, 0, 1, GPU_FORMAT_R8G8B8A8_UNORM, 0}, (16 + 2 + 1) * 4ull},  // a volume's chain
      {{4, 4, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM_SRGB, 0}, 64},              // as its plain form
      {{8, 8, 1, 1, 1, GpuFormat(71), 0}, 4 * 8},                            // BC1: 8 bytes a block
      {{5, 5, 1, 1, 1, GpuFormat(77), 0}, 4 * 16},                           // BC3, partial blocks
  };
  for (const Case& c : cases) EXPECT_EQ(R_GetTextureMemorySize(&c.desc), c.bytes) << c.desc.width;
  EXPECT_EQ(R_GetTextureMemorySize(nullptr), 0u);
}

// Textures count as static or, when staging, as CPU-visible; buffers by the usage they were made with.
TEST_F(RecordingDeviceTest, TexturesAndBuffersAreCountedWhileTheyLive) {
  R_ResetMemoryCounters();
  const GpuTextureDesc shown = {16, 16, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
  const GpuTextureDesc staging = {16, 16, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  R_TrackTextureMemory(&shown);
  R_TrackTextureMemory(&staging);
  // Each texture is 16 x 16 x 4 = 1024 bytes; the staging one is missing here and counted only in
  // the total.
  EXPECT_EQ(R_GetStaticGpuMemory(), 1024u);
  EXPECT_EQ(R_GetTotalGpuMemory(), 2048u);
  GpuBuffer* dynamic = R_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 96, nullptr);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(R_GetStaticGpuMemory(), 1024u);
  EXPECT_EQ(R_GetTotalGpuMemory(), 2048u + 96);
  // Releasing the buffer takes its 96 bytes off by itself, while the textures, tracked by
  // description alone, need a matching untrack call.
  R_ReleaseBuffer(dynamic);
  R_UntrackTextureMemory(&staging);
  R_UntrackTextureMemory(&shown);
  EXPECT_EQ(R_GetTotalGpuMemory(), 0u);
}

class DistanceSortKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    // This switch turns the keys on; the float after it is the distance at which the distance part
    // of a key reaches zero.
    Dvar_RegisterBool(0xA373E220, "", true, 0x44);
    Dvar_RegisterFloat(0x0006E946, "", 25000.0f, 0.0f, 262144.0f, 0x44);
  }
  void TearDown() override { Dvar_Shutdown(); }
};

TEST_F(DistanceSortKeyTest, NearThingsGetLargerKeys) {
  const float eye[3] = {10, 20, 30};
  const float half[3] = {10, 20, 30 + 12500};
  const float far[3] = {10, 20 + 30000, 30};
  EXPECT_EQ(R_ComputeDistanceSortKey(eye, eye, 7), 65280 + 7);
  // 12500 is half of 25000, so half of 65280 remains, plus the 7 passed in. At 30000 the distance
  // part stops at zero instead of going negative.
  EXPECT_EQ(R_ComputeDistanceSortKey(eye, half, 7), 32640 + 7);
  EXPECT_EQ(R_ComputeDistanceSortKey(eye, far, 7), 7);
  Dvar_SetBoolByHash(0xA373E220, "", false);
  // With the switch off the last argument is dropped as well, so the key is 0 and not 7.
  EXPECT_EQ(R_ComputeDistanceSortKey(eye, eye, 7), 0);
}

TEST(PhotometricTest, ConversionsMatchTheirFormulas) {
  EXPECT_NEAR(R_EvToLuminance(2.84f), 1.0f, 1e-6f);
  // The small offset is added before the logarithm, so this input becomes exactly 1 and its log2
  // is 0. The opposite conversion above does not subtract it.
  EXPECT_NEAR(R_LuminanceToEv(1.0f - 0.000061f), 2.84f, 1e-5f);
  EXPECT_NEAR(R_EvToMiddleGrey(1.0f), 0.36f, 1e-6f);
  EXPECT_NEAR(R_EvToExposureScale(2.84f, 0.0f), 180.0f, 1e-3f);  // s falls back to 0.001
  EXPECT_NEAR(R_ExposureScaleToEv(0.18f, 1.0f), std::log2(1.000061f) + 2.84f, 1e-5f);
  // A divisor of zero is replaced by 0.001, hence 3 / 0.001 = 3000; the negative factor below is
  // replaced the same way.
  EXPECT_NEAR(R_DivideOrKilo(3.0f, 0.0f), 3000.0f, 1e-3f);
  EXPECT_NEAR(R_ScaleOrMilli(3.0f, -1.0f), 0.003f, 1e-7f);
  EXPECT_NEAR(R_LightFalloffWindow(0.0f, 0.5f), 1.0f, 1e-6f);  // r below 1.01 is raised
  EXPECT_EQ(R_LightFalloffWindow(100.0f, 10.0f), 0.0f);
  float range[2] = {2.0f, 4.0f};
  R_RangeToScaleBias(range, 3);  // squared: 4..16
  EXPECT_NEAR(range[0], 1.0f / 12.0f, 1e-7f);
  EXPECT_NEAR(range[1], 4.0f / 12.0f, 1e-7f);
  float flat[2] = {5.0f, 5.0f};
  // A range of zero width yields the fixed pair 0 and 1, since 1 / (5 - 5) has no finite value.
  R_RangeToScaleBias(flat, 0);
  EXPECT_EQ(flat[0], 0.0f);
  EXPECT_EQ(flat[1], 1.0f);
}

}  // namespace
