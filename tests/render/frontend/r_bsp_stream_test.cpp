#include "render/frontend/r_bsp_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_warnings.h"

namespace {

const char* const kTessModes[] = {"Off", "Near", "All", nullptr};

// Surfaces back to back in the index buffer, one triangle each unless said otherwise; every
// surface visible unless hidden.
class BspStreamTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterBool(0xA373E220, "", true, 68);
    Dvar_RegisterEnum(0xDF9A1737, "", kTessModes, 1, 68);
    Dvar_RegisterBool(0x24B9687A, "", false, 4);
    Dvar_RegisterFloat(0x0006E946, "", 25000.0f, 0.0f, 262144.0f, 0x44);
    R_ResetBspStreamBuffer();
    R_SetBspTessHooks(nullptr);
  }
  void TearDown() override {
    R_SetBspTessHooks(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // sortIndex and type per surface.
  void Build(const std::vector<std::pair<uint32_t, uint32_t>>& materials) {
    const uint32_t n = static_cast<uint32_t>(materials.size());
    surfaces.assign(n, {});
    keys.assign(n, {0, 0});
    uint32_t index = 0;
    for (uint32_t s = 0; s < n; s++) {
      surfaces[s] = {7, 1, index, nullptr, 3, 0};
      index += 3;
      keys[s] = {uint64_t{materials[s].first} << 50, materials[s].second};
    }
    vis.assign((n + 31) / 32, 0);
    for (uint32_t s = 0; s < n; s++) vis[s >> 5] |= 0x80000000u >> (s & 31);
    world = {};
    world.surfaceCount = n;
    world.surfaces = surfaces.data();
    world.materialKeys = reinterpret_cast<const uint64_t(*)[2]>(keys.data());
  }
  void Hide(uint32_t s) { vis[s >> 5] &= ~(0x80000000u >> (s & 31)); }
  std::vector<uint32_t> Stream(uint32_t request = 1024) {
    out = {0, nullptr, nullptr};
    R_BuildBspDrawStream(&world, 0, world.surfaceCount, vis.data(), 0, request, &out);
    return std::vector<uint32_t>(out.words, out.words + out.wordCount);
  }
  static uint32_t Header(uint32_t count, uint32_t type, bool group = false) {
    return (count - 1) | type << 17 | (group ? GFX_BSP_CMD_NEW_GROUP : 0);
  }
  std::vector<GfxBspSurface> surfaces;
  std::vector<std::array<uint64_t, 2>> keys;
  std::vector<uint32_t> vis;
  GfxBspWorld world;
  GfxBspStreamOutput out;
};

TEST_F(BspStreamTest, BackToBackSurfacesOfOneKeyMerge) {
  Build({{5, 2}, {5, 2}, {5, 2}, {5, 2}, {5, 2}, {9, 2}});
  Hide(3);  // a hidden triangle between 2 and 4 breaks the run even with equal keys
  surfaces[1].mergeWord = surfaces[2].mergeWord = 4;  // another merge word breaks it after 0
  const std::vector<uint32_t> expected = {Header(1, 2), 0, Header(2, 2), 1, Header(1, 2), 4,
                                          Header(1, 2, true), 5, GFX_BSP_STREAM_END};
  EXPECT_EQ(Stream(), expected);
  for (uint32_t k = 0; k + 1 < out.wordCount; k += 2) EXPECT_EQ(out.keys[k], 0u);
  // Nothing visible: no words, the output as it was.
  for (uint32_t s = 0; s < world.surfaceCount; s++) Hide(s);
  GfxBspStreamOutput kept = {99, nullptr, nullptr};
  R_BuildBspDrawStream(&world, 0, world.surfaceCount, vis.data(), 0, 64, &kept);
  EXPECT_EQ(kept.wordCount, 99u);
}

TEST_F(BspStreamTest, AFullWindowKeepsWhatItWroteAndAnExhaustedFrameWritesNothing) {
  Build({{1, 2}, {2, 2}, {3, 2}});
  const int warned = R_GetWarningCount(24);
  // Ten words: six spare, room for two commands.
  EXPECT_EQ(Stream(10), (std::vector<uint32_t>{Header(1, 2), 0, Header(1, 2, true), 1, GFX_BSP_STREAM_END}));
  EXPECT_EQ(R_GetWarningCount(24), warned + 1);
  // The frame's buffer runs out: a window cut short, then none at all.
  R_ResetBspStreamBuffer();
  GfxBspStreamOutput first = {};
  R_BuildBspDrawStream(&world, 0, 3, vis.data(), 0, GFX_BSP_STREAM_WORDS - 9, &first);
  EXPECT_EQ(first.wordCount, 7u);
  EXPECT_EQ(Stream(1024).size(), 3u);  // nine words left: one command
  GfxBspStreamOutput none = {42, nullptr, nullptr};
  R_BuildBspDrawStream(&world, 0, 3, vis.data(), 0, 1024, &none);
  EXPECT_EQ(none.wordCount, 42u);
}

uint32_t TestLevel(int, uint32_t, uint32_t) { return 2; }
bool TestAlloc(uint32_t, uint32_t first, uint32_t, uint32_t* offset) {
  *offset = 100 + first;
  return first != 4;  // the run at surface 4 finds no room
}
bool TestAddCmd(int, uint32_t, uint32_t, uint32_t, uint32_t) { return true; }

TEST_F(BspStreamTest, DrawTimeBlocksAreWrittenTwiceAndFailedReservationsWriteNothing) {
  const GfxBspTessHooks hooks = {TestLevel, TestAlloc, TestAddCmd};
  R_SetBspTessHooks(&hooks);
  Dvar_SetBoolByHash(0x24B9687A, "", true);
  Build({{1, 3}, {2, 3}, {3, 2}, {4, 1}, {5, 1}, {6, 2}});
  const std::vector<uint32_t> expected = {
      Header(1, 3), 0, 100,                  // the block of draw-time runs
      Header(1, 3, true), 1, 101,            //
      Header(1, 4, true), 0, 100,            // and its copy: bit 16 on its first command only
      Header(1, 4), 1, 101,                  //
      Header(1, 2, true), 2,                 //
      Header(1, 1, true), 3, 103,            // the run at 4 writes nothing
      Header(1, 2, true), 5, GFX_BSP_STREAM_END};
  EXPECT_EQ(Stream(), expected);

  // Without draw-time tessellation the type follows the surface's tessellation-off bit, and
  // with tessellation "Off" every such surface is drawn untessellated.
  Dvar_SetBoolByHash(0x24B9687A, "", false);
  std::vector<uint32_t> tessOff = {0x40000000u};  // surface 1
  world.tessOffBits = tessOff.data();
  Build({{1, 3}, {2, 3}});
  world.tessOffBits = tessOff.data();
  EXPECT_EQ(Stream(), (std::vector<uint32_t>{Header(1, 1), 0, 100, Header(1, 2, true), 1, GFX_BSP_STREAM_END}));
  Dvar_SetIntByHash(0xDF9A1737, "", 0);
  EXPECT_EQ(Stream(), (std::vector<uint32_t>{Header(1, 2), 0, Header(1, 2, true), 1, GFX_BSP_STREAM_END}));
}

TEST_F(BspStreamTest, RangeDTakesDistanceKeysInSortOrder) {
  Build({{1, 2}, {1, 2}, {1, 2}});
  std::vector<GfxSurfaceSortEntry> sorted = {{30, 2}, {20, 0}, {20, 1}};
  world.sortArray = sorted.data();
  world.rangeD[0] = 0;
  world.rangeD[1] = 3;
  // Surfaces 0 and 1 merge under key 20 once visited in sort order.
  EXPECT_EQ(Stream(), (std::vector<uint32_t>{Header(1, 2), 2, Header(2, 2, true), 0, GFX_BSP_STREAM_END}));
  EXPECT_EQ(out.keys[0], 30u);
  EXPECT_EQ(out.keys[2], 20u);
  // The camera range goes back to surface order and key 0 first.
  GfxBspStreamOutput camera = {};
  R_AddBspCameraRange(&world, 0, 3, vis.data(), 1024, &camera);
  EXPECT_EQ(std::vector<uint32_t>(camera.words, camera.words + camera.wordCount),
            (std::vector<uint32_t>{Header(3, 2), 0, GFX_BSP_STREAM_END}));
  EXPECT_EQ(sorted[0].surfaceIndex, 0u);
  EXPECT_EQ(sorted[0].distanceKey, 0u);
  // Distance sorting off: index order and keys 0.
  sorted = {{30, 2}, {20, 0}, {20, 1}};
  Dvar_SetBoolByHash(0xA373E220, "", false);
  EXPECT_EQ(Stream(), (std::vector<uint32_t>{Header(3, 2), 0, GFX_BSP_STREAM_END}));
  EXPECT_EQ(out.keys[0], 0u);
}

const float kCentres[5][3] = {{100, 0, 0}, {1000, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}};
const float* Centre(uint32_t s) { return kCentres[s]; }
uint8_t SortByte(const Material* m) { return m ? 200 : 3; }

TEST_F(BspStreamTest, DistanceKeysPutFarSurfacesFirstAndKeepTiesInSurfaceOrder) {
  Build({{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}});
  std::vector<GfxSurfaceSortEntry> entries(5);
  world.sortArray = entries.data();
  world.rangeD[0] = 0;
  world.rangeD[1] = 5;
  world.surfaceCentre = Centre;
  world.materialSortByte = SortByte;
  world.upperSortLimit = 100;
  for (int s : {0, 1, 3}) surfaces[s].flags = GFX_BSP_SURF_DISTANCE_KEY;
  static const int kMaterial = 0;
  surfaces[3].material = reinterpret_cast<const Material*>(&kMaterial);  // sort byte 200: last
  const float origin[3] = {0, 0, 0};
  R_SetSurfaceDistanceKeys(&world, origin);
  // 2 and 4 take no key; 1 is farther than 0.
  const uint32_t order[5] = {2, 4, 1, 0, 3};
  for (int k = 0; k < 5; k++) EXPECT_EQ(entries[k].surfaceIndex, order[k]) << k;
  EXPECT_EQ(entries[0].distanceKey, 0u);
  EXPECT_EQ(entries[4].distanceKey, 0xFFFFu);
  EXPECT_LT(entries[2].distanceKey, entries[3].distanceKey);
}

TEST_F(BspStreamTest, DynamicLightStreamsHoldExactlyTheListedSurfacesInSurfaceOrder) {
  Build({{1, 2}, {1, 2}, {1, 2}, {1, 2}});
  Hide(0);  // visibility plays no part
  const GfxBspSurface* list[3] = {&surfaces[3], &surfaces[0], &surfaces[1]};
  GfxBspStreamOutput light = {};
  R_AddBspDynLightSurfacesSorted(&world, list, 3, 1024, &light);
  EXPECT_EQ(std::vector<uint32_t>(light.words, light.words + light.wordCount),
            (std::vector<uint32_t>{Header(2, 2), 0, Header(1, 2), 3, GFX_BSP_STREAM_END}));
  EXPECT_EQ(list[0], &surfaces[0]);
  for (uint32_t k = 0; k + 1 < light.wordCount; k += 2) EXPECT_EQ(light.keys[k], 0u);
}

TEST_F(BspStreamTest, GroupsRunToTheNextCommandOfAnotherCombinedKey) {
  Build({{5, 2}, {5, 2}, {5, 2}, {9, 2}, {5, 2}});
  Hide(1);  // 0 and 2 stay apart but in one group
  Stream();
  GfxBspDrawGroupReader reader = {&world, {out.words, out.keys, out.wordCount}, 0};
  EXPECT_EQ(R_NextBspDrawGroup(&reader), 2u);
  EXPECT_EQ(R_NextBspDrawGroup(&reader), 1u);
  EXPECT_EQ(R_NextBspDrawGroup(&reader), 1u);
  EXPECT_EQ(R_NextBspDrawGroup(&reader), 0u);
}

}  // namespace
