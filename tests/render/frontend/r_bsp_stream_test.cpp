#include "render/frontend/r_bsp_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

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
    Dvar_RegisterBool(0xACECB73C, "", true, 4);
    Dvar_RegisterBool(0x76B79CA0, "", true, 4);
    R_ResetBspStreamBuffer();
    R_SetBspTessHooks(nullptr);
    savedBsp_ = R_SetWorkerCmdHandler(WRKCMD_ADD_BSP, nullptr);
    savedBspSun_ = R_SetWorkerCmdHandler(WRKCMD_ADD_BSP_SUN, nullptr);
  }
  void TearDown() override {
    R_SetWorkerCmdHandler(WRKCMD_ADD_BSP, savedBsp_);
    R_SetWorkerCmdHandler(WRKCMD_ADD_BSP_SUN, savedBspSun_);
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
  GfxWorkerCmdHandler savedBsp_ = nullptr, savedBspSun_ = nullptr;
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

// The back end draws the last frame's streams while the next frame builds its own: a new frame
// writes into the other buffer, from its start.
TEST_F(BspStreamTest, EachFrameWritesTheOtherBufferFromItsStart) {
  Build({{1, 2}, {2, 2}});
  const std::vector<uint32_t> first = Stream();
  const uint32_t* firstWords = out.words;
  R_ResetBspStreamBuffer();
  EXPECT_EQ(R_GetBspStreamWordsReserved(), 0u);
  Build({{3, 2}});
  Stream();
  EXPECT_NE(out.words, firstWords);
  EXPECT_EQ(std::vector<uint32_t>(firstWords, firstWords + first.size()), first);
  R_ResetBspStreamBuffer();
  Stream();
  EXPECT_EQ(out.words, firstWords);
}

uint32_t TestLevel(int, uint32_t, uint32_t) { return 2; }
bool TestAlloc(uint32_t, uint32_t first, uint32_t, uint32_t* offset) {
  *offset = 100 + first;
  return first != 4;  // the run at surface 4 finds no room
}
bool TestAddCmd(int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return true; }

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
  world.ranges[GFX_BSP_RANGE_D][0] = 0;
  world.ranges[GFX_BSP_RANGE_D][1] = 3;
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
  world.ranges[GFX_BSP_RANGE_D][0] = 0;
  world.ranges[GFX_BSP_RANGE_D][1] = 5;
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

// The surfaces of a stream, run by run (every surface of a command).
std::vector<uint32_t> StreamSurfaces(const GfxBspStreamOutput& stream) {
  std::vector<uint32_t> out;
  for (uint32_t at = 0; at + 1 < stream.wordCount && stream.words[at] != GFX_BSP_STREAM_END;
       at += R_BspCmdWords(stream.words[at])) {
    const uint32_t count = (stream.words[at] & 0xFFFF) + 1;
    for (uint32_t k = 0; k < count; k++) out.push_back(stream.words[at + 1] + k);
  }
  return out;
}
using Surfaces = std::vector<uint32_t>;

// Eight surfaces, each its own material and sort index s + 1 so that none merge: 3's material
// casts no shadow, 2's and 4's are in the split set, 6 is hidden. The casters' walk is A's start
// (1) to E's end (8); the static caster mask (least significant bit first) names 1, 2, 4 and 7
// but covers only the surfaces below 7.
class BspShadowStreamTest : public BspStreamTest {
 protected:
  void SetUp() override {
    BspStreamTest::SetUp();
    Build({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}});
    for (uint32_t s = 0; s < 8; s++) surfaces[s].material = Mat(s);
    Hide(6);
    const uint32_t ranges[5][2] = {{1, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 8}};
    std::memcpy(world.ranges, ranges, sizeof(ranges));
    world.isShadowCaster = [](const Material* m) { return m != Mat(3); };
    R_BuildSplitMaterialBits(&world, [](const Material* m) -> uint8_t { return m == Mat(2) || m == Mat(4) ? 0x03 : 0x01; },
                             split);
    world.splitMaterialBits = split;
    world.casterMaskCount = 7;
    mask[0] = 0x96;
  }
  static const Material* Mat(uint32_t s) { return reinterpret_cast<const Material*>(&kMaterials[s]); }
  static inline const char kMaterials[8] = {};
  uint32_t split[GFX_SPLIT_MATERIAL_WORDS];
  uint32_t mask[1];
};

TEST_F(BspShadowStreamTest, ShadowStreamsKeepVisibleCastersByTheSplitSetAndTheCasterMask) {
  enum Kind { PLAIN, SPLIT_IN, SPLIT_OUT, MASKED, MASKED_IN, MASKED_OUT };
  auto build = [this](Kind kind) {
    GfxBspStreamOutput o = {};
    const uint32_t* v = vis.data();
    switch (kind) {
      case PLAIN: R_BuildBspShadowStream(&world, v, 1, 1024, &o); break;
      case SPLIT_IN: R_BuildBspShadowStreamSplit(&world, v, true, 1, 1024, &o); break;
      case SPLIT_OUT: R_BuildBspShadowStreamSplit(&world, v, false, 1, 1024, &o); break;
      case MASKED: R_BuildBspShadowStreamMasked(&world, v, mask, 1, 1024, &o); break;
      case MASKED_IN: R_BuildBspShadowStreamMaskedSplit(&world, v, mask, true, 1, 1024, &o); break;
      case MASKED_OUT: R_BuildBspShadowStreamMaskedSplit(&world, v, mask, false, 1, 1024, &o); break;
    }
    return StreamSurfaces(o);
  };
  const struct {
    Kind kind;
    Surfaces surfaces;
  } cases[] = {
      {PLAIN, {1, 2, 4, 5, 7}}, {SPLIT_IN, {2, 4}},  {SPLIT_OUT, {1, 5, 7}},
      {MASKED, {1, 2, 4}},      {MASKED_IN, {2, 4}}, {MASKED_OUT, {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(build(c.kind), c.surfaces) << c.kind;

  // A spot light's list: its own order, visibility aside, indices past the world passed over.
  const uint32_t list[] = {7, 3, 0, 2, 99};
  const struct {
    int split;  // -1 every caster, else in (1) or out of (0) the set
    Surfaces surfaces;
  } lists[] = {{-1, {7, 0, 2}}, {1, {2}}, {0, {7, 0}}};
  for (const auto& c : lists) {
    GfxBspStreamOutput o = {};
    if (c.split < 0) {
      R_BuildBspShadowStreamFromList(&world, list, 5, 31, 1024, &o);
    } else {
      R_BuildBspShadowStreamFromListSplit(&world, list, 5, c.split == 1, 31, 1024, &o);
    }
    EXPECT_EQ(StreamSurfaces(o), c.surfaces) << c.split;
  }
}

TEST_F(BspShadowStreamTest, TheSunStreamsMaskIsTheActiveLightsWhileTheSettingsAllowIt) {
  uint32_t perLight[3 * 2] = {};  // three masks of two words
  world.defaultCasterMask = mask;
  world.lightCasterMasks = perLight;
  world.lightCasterMaskCount = 3;
  world.lightCasterMaskStride = 2;
  world.staticLightCount = 4;
  GfxBspView view = {};
  view.world = &world;
  const struct {
    bool maskOn, frameOff, perLightOn;
    uint32_t light;
    const uint32_t* expected;
  } cases[] = {
      {true, false, true, 0, mask},           // no active light
      {true, false, true, 1, perLight},       //
      {true, false, true, 2, perLight + 2},   //
      {true, false, true, 4, perLight + 4},   // past the mask count: the last mask
      {true, false, true, 5, mask},           // past the static lights
      {true, false, false, 2, mask},          //
      {true, true, true, 2, nullptr},         // the frame's flag
      {false, false, true, 2, nullptr},       //
  };
  for (const auto& c : cases) {
    Dvar_SetBoolByHash(0xACECB73C, "", c.maskOn);
    Dvar_SetBoolByHash(0x76B79CA0, "", c.perLightOn);
    view.casterMaskOff = c.frameOff;
    view.activePrimaryLight = c.light;
    EXPECT_EQ(R_SunCasterMask(&view), c.expected) << c.light << c.maskOn << c.frameOff << c.perLightOn;
  }
}

TEST_F(BspShadowStreamTest, TheSunCommandFillsThePartitionsAndTheCellsBeingRebuilt) {
  R_BindBspWorkerCmds();
  Dvar_SetBoolByHash(0xACECB73C, "", false);  // no caster mask
  std::vector<uint32_t> cellBits = {0x60000000u};  // surfaces 1 and 2
  GfxBspView view = {};
  view.world = &world;
  view.activePartitions = 2;
  view.partitionBits[0] = view.partitionBits[1] = view.partitionBits[2] = vis.data();
  view.cellCounts[0] = 2;
  view.cellCounts[1] = 1;
  view.cellBits[0][1] = view.cellBits[1][0] = cellBits.data();
  view.cellRebuild[0][1] = view.cellRebuild[1][0] = 1;
  GfxBspView* record = &view;
  auto list = [&](int n) { return StreamSurfaces(view.lists[n][0]); };

  // Without the cache: every caster, partitions 0 and 1 only.
  R_ExecuteWorkerCmd(WRKCMD_ADD_BSP_SUN, &record);
  EXPECT_EQ(list(24), (Surfaces{1, 2, 4, 5, 7}));
  EXPECT_EQ(list(25), (Surfaces{1, 2, 4, 5, 7}));
  EXPECT_TRUE(list(26).empty());
  EXPECT_TRUE(list(39 + 1).empty());
  EXPECT_EQ(R_GetBspStreamWordsReserved(), 12288u + 24576u);

  // With it: the partitions keep the split set, the cells being rebuilt the rest.
  view = {};
  view.world = &world;
  view.activePartitions = 2;
  view.partitionBits[0] = view.partitionBits[1] = vis.data();
  view.useSunCache = true;
  view.cellCounts[0] = 2;
  view.cellCounts[1] = 1;
  view.cellBits[0][0] = view.cellBits[0][1] = view.cellBits[1][0] = cellBits.data();
  view.cellRebuild[0][1] = view.cellRebuild[1][0] = 1;
  R_ExecuteWorkerCmd(WRKCMD_ADD_BSP_SUN, &record);
  EXPECT_EQ(list(24), (Surfaces{2, 4}));
  EXPECT_EQ(list(25), (Surfaces{2, 4}));
  EXPECT_TRUE(list(39 + 0).empty());  // not being rebuilt
  EXPECT_EQ(list(39 + 1), (Surfaces{1}));
  EXPECT_EQ(list(39 + 9), (Surfaces{1}));
}

TEST_F(BspShadowStreamTest, SpotShadowsBuildTheirCachedPartOnlyWhenRedrawn) {
  const uint32_t lightSurfaces[] = {4, 1, 2, 3};
  const uint32_t overrideSurfaces[] = {5};
  GfxBspLightSurfaces lights[2] = {};
  lights[1] = {4, 0, 0, lightSurfaces, nullptr};
  GfxBspLightSurfaces overrides[2] = {};
  overrides[1] = {1, 0, 0, overrideSurfaces, nullptr};
  world.spotLights = lights;
  world.spotLightCount = 2;
  const struct {
    bool caches, cached, redraw;
    Surfaces perFrame, cachedPart;
  } cases[] = {
      {false, true, true, {4, 1, 2}, {}},
      {true, false, true, {4, 1, 2}, {}},
      {true, true, false, {4, 2}, {}},
      {true, true, true, {4, 2}, {1}},
  };
  for (const auto& c : cases) {
    GfxBspView view = {};
    view.world = &world;
    view.cachesSpotShadows = c.caches;
    view.spotCached[2] = c.cached;
    view.spotRedraw[2] = c.redraw;
    R_AddBspSpotShadowSurfaces(&view, 2, 1);
    EXPECT_EQ(StreamSurfaces(view.lists[31 + 2][0]), c.perFrame) << c.caches << c.cached << c.redraw;
    EXPECT_EQ(StreamSurfaces(view.lists[35 + 2][0]), c.cachedPart) << c.caches << c.cached << c.redraw;
  }
  // The override table while the setting is on; a light past the records builds nothing.
  world.spotLightOverrides = overrides;
  GfxBspView view = {};
  view.world = &world;
  R_AddBspSpotShadowSurfaces(&view, 0, 1);
  EXPECT_EQ(StreamSurfaces(view.lists[31][0]), (Surfaces{5}));
  Dvar_SetBoolByHash(0x76B79CA0, "", false);
  R_AddBspSpotShadowSurfaces(&view, 0, 1);
  EXPECT_EQ(StreamSurfaces(view.lists[31][0]), (Surfaces{4, 1, 2}));
  view.lists[31][0] = {};
  R_AddBspSpotShadowSurfaces(&view, 0, 2);
  R_AddBspSpotShadowSurfaces(&view, 4, 1);
  EXPECT_EQ(view.lists[31][0].wordCount, 0u);
}

// Six surfaces of range A, 4 hidden; partitions 0 and 1 hold 1 and 2, the inactive third holds 3.
TEST_F(BspStreamTest, TheCameraSplitsBySunPartitionAndTouchesTheImagesAndLightsOfWhatItSees) {
  Build({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}});
  Hide(4);
  world.ranges[GFX_BSP_RANGE_A][1] = 6;
  const std::vector<uint32_t> p0 = {0x40000000u}, p1 = {0x20000000u}, p2 = {0x10000000u};
  GfxBspView view = {};
  view.world = &world;
  view.cameraBits = vis.data();
  view.activePartitions = 2;
  view.partitionBits[0] = p0.data();
  view.partitionBits[1] = p1.data();
  view.partitionBits[2] = p2.data();

  // Images: surface 0's material has two, at 100 from the eye with a streaming radius of 20;
  // hidden surface 4's one image is never lowered.
  static const char kMats[2] = {};
  const Material* seen = reinterpret_cast<const Material*>(&kMats[0]);
  const Material* hidden = reinterpret_cast<const Material*>(&kMats[1]);
  surfaces[0].material = seen;
  surfaces[4].material = hidden;
  static std::atomic<float> seenDistances[2], hiddenDistance;
  seenDistances[0] = 1000.0f;
  seenDistances[1] = 100.0f;
  hiddenDistance = 1000.0f;
  static std::atomic<float>* const seenImages[2] = {&seenDistances[0], &seenDistances[1]};
  static std::atomic<float>* const hiddenImages[1] = {&hiddenDistance};
  world.materialImages = [](const Material* m) {
    if (m == reinterpret_cast<const Material*>(&kMats[0])) return GfxBspMaterialImages{seenImages, 2};
    if (m == reinterpret_cast<const Material*>(&kMats[1])) return GfxBspMaterialImages{hiddenImages, 1};
    return GfxBspMaterialImages{nullptr, 0};
  };
  std::vector<GfxCullBox> boxes(6);
  for (GfxCullBox& b : boxes) b = {{100, 0, 0}, {1, 1, 1}, {}};
  const uint16_t radius = 20;
  std::memcpy(boxes[0].extra, &radius, 2);
  boxes[0].extra[2] = 2;
  boxes[0].extra[3] = 4;
  boxes[4].extra[2] = 1;
  world.surfaceBoxes = boxes.data();
  view.fovFactor = 8192.0f;  // (100 - 20) x 0.5 = 40 a density step

  // Lights: surface 0 has combined set 1 (lights 3 and 5), surface 1 single light 4 - 2 + 10,
  // hidden surface 4 single light 11.
  GfxLightSet sets[2] = {};
  sets[1] = {{3, 5, 0, 0}, 2, 0};
  world.combinedLightSets = sets;
  world.combinedLightSetCount = 2;
  world.firstSingleLight = 10;
  keys[0][1] |= uint64_t{1} << 6;
  keys[1][1] |= uint64_t{4} << 6;
  keys[4][1] |= uint64_t{3} << 6;
  std::atomic<uint32_t> used[1] = {0};
  world.lightUseBits = used;
  world.lightUseCount = 32;

  GfxBspStreamOutput inside = {}, outside = {};
  R_BuildBspDrawStreamCamera(&view, 0, 6, 1024, &inside, &outside);
  EXPECT_EQ(StreamSurfaces(inside), (Surfaces{1, 2}));
  EXPECT_EQ(StreamSurfaces(outside), (Surfaces{0, 3, 5}));
  EXPECT_EQ(seenDistances[0].load(), 80.0f);
  EXPECT_EQ(seenDistances[1].load(), 100.0f);  // already nearer
  EXPECT_EQ(hiddenDistance.load(), 1000.0f);
  EXPECT_EQ(used[0].load(), (0x80000000u >> 3) | (0x80000000u >> 5) | (0x80000000u >> 12));

  // No active partition: everything visible is outside.
  view.activePartitions = 0;
  inside = outside = {};
  R_BuildBspDrawStreamCamera(&view, 0, 6, 1024, &inside, &outside);
  EXPECT_EQ(inside.wordCount, 0u);
  EXPECT_EQ(StreamSurfaces(outside), (Surfaces{0, 1, 2, 3, 5}));
}

// The camera command builds ranges A to D into lists 0 and 1, then 14 to 16 (first and second),
// each stream in a window of its range's request; range E is the scene set-up's.
TEST_F(BspStreamTest, TheCameraCommandFillsTheCameraListsFromItsFourRanges) {
  Build({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}});
  const uint32_t ranges[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
  std::memcpy(world.ranges, ranges, sizeof(ranges));
  const std::vector<uint32_t> sun = {0x20000000u};  // surface 2
  GfxBspView view = {};
  view.world = &world;
  view.cameraBits = vis.data();
  view.activePartitions = 1;
  view.partitionBits[0] = sun.data();
  R_BindBspWorkerCmds();
  GfxBspView* record = &view;
  R_ExecuteWorkerCmd(WRKCMD_ADD_BSP, &record);
  EXPECT_EQ(StreamSurfaces(view.lists[1][0]), (Surfaces{0}));
  EXPECT_EQ(view.lists[0][0].wordCount, 0u);
  EXPECT_EQ(StreamSurfaces(view.lists[14][1]), (Surfaces{1}));
  EXPECT_EQ(StreamSurfaces(view.lists[15][0]), (Surfaces{2}));
  EXPECT_EQ(view.lists[15][1].wordCount, 0u);
  EXPECT_EQ(StreamSurfaces(view.lists[16][1]), (Surfaces{3}));
  EXPECT_EQ(view.lists[27][0].wordCount, 0u);
  EXPECT_EQ(R_GetBspStreamWordsReserved(), 2u * (26624 + 2048 + 8192 + 8192));
}

// Against a brute force over a random world: each visible surface is in exactly one command of
// exactly one of the camera's streams (inside when an active partition holds it), and no hidden
// surface is in any.
TEST_F(BspStreamTest, EveryVisibleSurfaceIsDrawnOnceInTheStreamItsPartitionsChoose) {
  std::mt19937 rng(157);
  for (int round = 0; round < 20; round++) {
    const uint32_t n = 500 + rng() % 1500;
    std::vector<std::pair<uint32_t, uint32_t>> materials(n);
    for (auto& m : materials) m = {rng() % 4, 2};
    Build(materials);
    for (uint32_t s = 0; s < n; s++) {
      if (rng() % 3 == 0) Hide(s);
      surfaces[s].mergeWord = rng() % 8 == 0 ? 1 : 3;
    }
    std::vector<uint32_t> p0((n + 31) / 32), p1((n + 31) / 32);
    for (uint32_t w = 0; w < p0.size(); w++) {
      p0[w] = rng();
      p1[w] = rng();
    }
    GfxBspView view = {};
    view.world = &world;
    view.cameraBits = vis.data();
    view.activePartitions = 1 + rng() % 2;
    view.partitionBits[0] = p0.data();
    view.partitionBits[1] = p1.data();
    R_ResetBspStreamBuffer();
    GfxBspStreamOutput inside = {}, outside = {};
    R_BuildBspDrawStreamCamera(&view, 0, n, 65536, &inside, &outside);
    std::vector<int> seen(n, 0), inSun(n, 0);
    for (uint32_t s : StreamSurfaces(inside)) seen[s]++, inSun[s]++;
    for (uint32_t s : StreamSurfaces(outside)) seen[s]++;
    for (uint32_t s = 0; s < n; s++) {
      const uint32_t bit = 0x80000000u >> (s & 31);
      const bool visible = vis[s >> 5] & bit;
      const bool sun = (p0[s >> 5] & bit) || (view.activePartitions > 1 && (p1[s >> 5] & bit));
      ASSERT_EQ(seen[s], visible ? 1 : 0) << round << " " << s;
      ASSERT_EQ(inSun[s], visible && sun ? 1 : 0) << round << " " << s;
    }
  }
}

}  // namespace

namespace {

// Random worlds in runs: surfaces mostly back to back, with gaps in the index buffer, surfaces
// without triangles, changes of the compared words and of every field of the run key, draw-time
// surfaces with and without their tessellation-off bit. Every builder that walks surfaces in
// index order writes the same words and keys with the world's join bits as without them, in
// every tessellation mode.
std::vector<uint32_t> StreamWordsAndKeys(const GfxBspStreamOutput& o) {
  std::vector<uint32_t> out(o.words, o.words + o.wordCount);
  for (uint32_t k = 0; k < o.wordCount; k++) out.push_back(o.keys[k]);
  return out;
}
bool TestAllocSome(uint32_t, uint32_t first, uint32_t, uint32_t* offset) {
  *offset = 100 + first;
  return first % 7 != 3;
}

TEST_F(BspStreamTest, StreamsAreTheSameWithTheWorldsJoinBitsAsWithout) {
  const GfxBspTessHooks hooks = {TestLevel, TestAllocSome, TestAddCmd};
  R_SetBspTessHooks(&hooks);
  std::mt19937 rng(90);
  auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  for (int round = 0; round < 24; round++) {
    SCOPED_TRACE(round);
    const uint32_t n = 200 + pick(800);
    std::vector<std::pair<uint32_t, uint32_t>> materials(n);
    const uint32_t types[] = {0, 1, 2, 3};
    for (uint32_t s = 0; s < n; s++) {
      materials[s] = s && pick(4) ? materials[s - 1] : std::make_pair(pick(3), types[pick(4)]);
    }
    Build(materials);
    uint32_t index = 0;
    for (uint32_t s = 0; s < n; s++) {
      surfaces[s].triCount = static_cast<uint16_t>(pick(10) == 0 ? 0 : 1 + pick(2));
      if (pick(12) == 0) index += 3;  // a gap
      surfaces[s].firstIndex = index;
      index += 3u * surfaces[s].triCount;
      if (pick(15) == 0) surfaces[s].secondWord = pick(2);
      if (pick(15) == 0) surfaces[s].mergeWord = pick(2);
      if (pick(10) == 0) keys[s][1] |= uint64_t{pick(2)} << 6;   // light set
      if (pick(10) == 0) keys[s][1] |= uint64_t{pick(2)} << 30;  // distance bits
      if (pick(10) == 0) keys[s][1] |= uint64_t{pick(2)} << 3;   // outside the run key
      if (pick(3) == 0) Hide(s);
    }
    std::vector<uint32_t> tessOff((n + 31) / 32);
    for (uint32_t& w : tessOff) w = pick(2) ? 0 : static_cast<uint32_t>(rng());
    world.tessOffBits = tessOff.data();
    world.isShadowCaster = [](const Material*) { return true; };
    const uint32_t first = pick(n / 2), end = n - pick(n / 2);
    world.ranges[GFX_BSP_RANGE_A][0] = first;
    world.ranges[GFX_BSP_RANGE_E][1] = end;
    std::vector<uint32_t> joins((n + 31) / 32), neverJoins((n + 31) / 32), part((n + 31) / 32);
    for (uint32_t& w : part) w = static_cast<uint32_t>(rng());
    std::vector<const GfxBspSurface*> list;
    for (uint32_t s = 0; s < n; s++) {
      if (pick(2)) list.push_back(&surfaces[s]);
    }
    R_BuildBspJoinBits(&world, joins.data(), neverJoins.data());
    auto streams = [&](bool joinBits) {
      world.joinBits = joinBits ? joins.data() : nullptr;
      world.neverJoinBits = joinBits ? neverJoins.data() : nullptr;
      std::vector<std::vector<uint32_t>> out;
      GfxBspStreamOutput o = {}, inside = {};
      R_ResetBspStreamBuffer();
      R_BuildBspDrawStream(&world, first, end, vis.data(), 0, 8192, &o);
      out.push_back(StreamWordsAndKeys(o));
      GfxBspView view = {};
      view.world = &world;
      view.cameraBits = vis.data();
      view.activePartitions = 1;
      view.partitionBits[0] = part.data();
      o = {};
      R_BuildBspDrawStreamCamera(&view, first, end, 8192, &inside, &o);
      out.push_back(StreamWordsAndKeys(inside));
      out.push_back(StreamWordsAndKeys(o));
      o = {};
      R_BuildBspShadowStream(&world, vis.data(), 1, 8192, &o);
      out.push_back(StreamWordsAndKeys(o));
      o = {};
      R_BuildBspDrawStreamFromList(&world, list.data(), static_cast<uint32_t>(list.size()), 0, 8192, &o);
      out.push_back(StreamWordsAndKeys(o));
      return out;
    };
    for (int mode = 0; mode < 3; mode++) {
      SCOPED_TRACE(mode);
      Dvar_SetIntByHash(0xDF9A1737, "", mode == 0 ? 0 : 1);
      Dvar_SetBoolByHash(0x24B9687A, "", mode == 2);
      const auto tested = streams(false);
      EXPECT_EQ(streams(true), tested);
      EXPECT_FALSE(tested[0].empty());
    }
  }
}

}  // namespace
