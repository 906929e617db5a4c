#include "render/frontend/r_smodel_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_subdiv.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_lod.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

// Material i of the fake table: sort index i + 1; 0 casts with the shared caster material, 1
// with its own, 2 casts nothing.
const char kMaterials[3] = {};
Material* Mat(int i) { return reinterpret_cast<Material*>(const_cast<char*>(&kMaterials[i])); }
int MatIndex(const Material* m) { return static_cast<int>(reinterpret_cast<const char*>(m) - kMaterials); }
uint32_t SortIndex(const Material* m) { return static_cast<uint32_t>(MatIndex(m)) + 1; }
uint8_t Flags(const Material* m) {
  const uint8_t flags[3] = {GFX_MATERIAL_CASTS_SHARED, GFX_MATERIAL_CASTS_OWN, 0};
  return flags[MatIndex(m)];
}

// Camera categories: 0, 3 and 5 (a category without room).
uint8_t DrawList(const Material* m) {
  const uint8_t lists[3] = {0, 3, 5};
  return lists[MatIndex(m)];
}
uint8_t g_sortByte = 50;  // between the sort limits 10 and 200
uint8_t SortByte(const Material*) { return g_sortByte; }
bool HasHeatMap(const Material* m) { return MatIndex(m) == 0; }

constexpr uint32_t kCasterSortIndex = 100;
uint64_t SharedKey() { return uint64_t{kCasterSortIndex} << 26 | 0x7F; }
uint64_t OwnKey() { return uint64_t{SortIndex(Mat(1))} << 26 | 0x7F; }

struct DrawSurf {
  uint64_t key;  // without the instance count
  uint32_t instances;
  std::vector<uint32_t> words;
};
bool operator==(const DrawSurf& a, const DrawSurf& b) {
  return a.key == b.key && a.instances == b.instances && a.words == b.words;
}

// A sub-list's draw surfaces: a key, then one instance word per instance (the count from bits
// 39-42 of the key).
std::vector<DrawSurf> DrawSurfs(const GfxStaticModelListOutput& out) {
  std::vector<DrawSurf> surfs;
  for (uint32_t at = 0; at < out.length;) {
    uint64_t key;
    std::memcpy(&key, out.start + at, 8);
    at += 8;
    const uint32_t n = static_cast<uint32_t>((key >> 39) & 0xF) + 1;
    DrawSurf s = {key & ~(0xFull << 39), n, {}};
    for (uint32_t k = 0; k < n; k++, at += 4) {
      uint32_t w;
      std::memcpy(&w, out.start + at, 4);
      s.words.push_back(w);
    }
    surfs.push_back(s);
  }
  return surfs;
}

// The instance record at a byte offset: its model indices.
std::vector<uint16_t> RecordModels(const GfxStaticModelListOutput& out, uint32_t offset) {
  uint16_t count;
  std::memcpy(&count, out.instanceBase + offset + 8, 2);
  std::vector<uint16_t> models(count);
  std::memcpy(models.data(), out.instanceBase + offset + 10, count * 2u);
  return models;
}

// One model of two levels (at 100 and 1000), each of three surfaces with the three materials;
// every instance lies on the x axis, lit, level 0 at the eye.
class StaticModelPassTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    savedMinLod_ = g_lodSettings.minLod;
    g_lodSettings.minLod = 0;
    saved_ = R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL_SUN, nullptr);
    R_ResetStaticModelFrameData();
    const GfxStaticModelMaterialReader reader = {SortIndex, Flags, DrawList, SortByte, HasHeatMap, 10, 200};
    g_sortByte = 50;
    R_SetStaticModelMaterialReader(&reader);
    surfaces_.resize(3);
    materials_ = {Mat(0), Mat(1), Mat(2)};
    model_ = std::make_unique<XModel>();
    *model_ = {};
    model_->numLods = 2;
    model_->lods[0].dist = 100;
    model_->lods[0].numsurfs = 3;
    model_->lods[0].surfaces = surfaces_.data();
    model_->lods[1].dist = 1000;
    model_->lods[1].numsurfs = 3;
    model_->lods[1].surfaces = surfaces_.data();
    model_->materials = materials_.data();
    lod_ = {};
    lod_.lodScale = 1;
    lod_.fovFactor = lod_.fovFactorClamped = 1;
    view_ = std::make_unique<GfxStaticModelView>();
    *view_ = {};
    view_->lod = &lod_;
    view_->casterSortIndex = kCasterSortIndex;
  }
  void TearDown() override {
    R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL_SUN, saved_);
    R_SetStaticModelWorld(nullptr);
    R_SetStaticModelMaterialReader(nullptr);
    g_lodSettings.minLod = savedMinLod_;
    FrontEndDvarTest::TearDown();
  }
  // n instances; plain kind unless multi is asked for.
  void Place(int n, bool multi = false) {
    insts_.assign(n, {});
    for (GfxStaticModelInst& inst : insts_) {
      inst.origin[0] = 10;
      inst.scale = 1;
      inst.model = model_.get();
      inst.flags = 6;  // scale table entry 1.0
      inst.lightSet = 1;
      inst.firstMultiLevel = multi ? 0 : 1;
    }
    world_ = {insts_.data(), nullptr, static_cast<uint32_t>(n)};
    R_SetStaticModelWorld(&world_);
    bits_.assign((n + 31) / 32, ~0u);
    for (uint32_t*& b : view_->partitionBits) b = bits_.data();
  }
  bool Bit(uint32_t m) const { return bits_[m >> 5] & (0x80000000u >> (m & 31)); }
  const GfxStaticModelListOutput* Sun(int p) const { return view_->lists[24 + p]; }

  int savedMinLod_ = 0;
  GfxWorkerCmdHandler saved_ = nullptr;
  std::vector<XModelSurface> surfaces_;
  std::vector<Material*> materials_;
  std::unique_ptr<XModel> model_;
  std::vector<GfxStaticModelInst> insts_;
  GfxStaticModelWorld world_ = {};
  std::vector<uint32_t> bits_;
  GfxLodParms lod_;
  std::unique_ptr<GfxStaticModelView> view_;
};

TEST_F(StaticModelPassTest, ASunCommandDrawsEachBucketAsOneRecordAndItsCastingSurfaces) {
  Place(3);
  view_->activePartitions = 2;
  R_BindStaticModelWorkerCmds();
  GfxStaticModelView* record = view_.get();
  R_ExecuteWorkerCmd(WRKCMD_ADD_STATICMODEL_SUN, &record);
  for (int p = 0; p < 2; p++) {
    const GfxStaticModelListOutput* out = Sun(p);
    EXPECT_EQ(RecordModels(out[0], 0), (std::vector<uint16_t>{0, 1, 2})) << p;
    const XModelSurface* surfaces;
    std::memcpy(&surfaces, out[0].instanceBase, sizeof(surfaces));
    EXPECT_EQ(surfaces, surfaces_.data());
    // Surface 0 with the shared caster key at once, surface 1 delayed under its own, surface 2
    // not at all; instance words are the record's offset x 4 + the surface.
    EXPECT_EQ(DrawSurfs(out[0]), (std::vector<DrawSurf>{{SharedKey(), 1, {0}}, {OwnKey(), 1, {1}}})) << p;
    for (int k = 1; k < 4; k++) EXPECT_EQ(out[k].length, 0u) << p << k;
  }
  EXPECT_EQ(Sun(2)[0].start, nullptr);  // the third partition is not active
}

TEST_F(StaticModelPassTest, TheHundredAndTwentyEighthModelEmitsItsBucket) {
  Place(129);
  R_AddStaticModelSunPartition(view_.get(), 0);
  const GfxStaticModelListOutput& out = Sun(0)[0];
  EXPECT_EQ(RecordModels(out, 0).size(), 128u);
  const uint32_t second = (128 * 2 + 13) & ~3u;
  EXPECT_EQ(RecordModels(out, second), (std::vector<uint16_t>{128}));
  // Both records' instances share one draw surface per key.
  EXPECT_EQ(DrawSurfs(out), (std::vector<DrawSurf>{{SharedKey(), 2, {0, second * 4}}, {OwnKey(), 2, {1, second * 4 + 1}}}));
}

TEST_F(StaticModelPassTest, AMultiBucketBelowTheSmallestSizeIsDrawnPlain) {
  const struct {
    int models;
    int subList;
  } cases[] = {{1, 0}, {2, 1}};
  for (const auto& c : cases) {
    Place(c.models, true);
    R_AddStaticModelSunPartition(view_.get(), 0);
    for (int k = 0; k < 2; k++) EXPECT_EQ(Sun(0)[k].length > 0, k == c.subList) << c.models << k;
  }
}

TEST_F(StaticModelPassTest, SunPartitionFilters) {
  const struct {
    const char* what;
    uint16_t flags;
    uint16_t lightSet, cullDist;
    bool notDrawn;
    bool drawn, bitKept;
  } cases[] = {
      {"plain", 6, 1, 0, false, true, true},
      {"casts no shadow", 6 | GFX_SMODEL_FLAG_NO_SHADOW, 1, 0, false, false, true},
      {"no light set", 6, 0, 0, false, false, true},
      {"culled", 6, 1, 5, false, false, false},
      {"not drawn", 6, 1, 0, true, false, true},
  };
  for (const auto& c : cases) {
    Place(1);
    insts_[0].flags = c.flags;
    insts_[0].lightSet = c.lightSet;
    insts_[0].cullDist = c.cullDist;
    model_->flags = c.notDrawn ? 0x0002 : 0;
    R_AddStaticModelSunPartition(view_.get(), 0);
    EXPECT_EQ(Sun(0)[0].length > 0, c.drawn) << c.what;
    EXPECT_EQ(Bit(0), c.bitKept) << c.what;
  }
  model_->flags = 0;

  // With the sun cache the cells draw the cacheable models; the active light's caster mask bit
  // (light 2 of three masks: bit 1) decides the others.
  const struct {
    bool cache;
    uint16_t flags;
    uint8_t casterLightMask;
    bool drawn;
  } masks[] = {
      {true, 6, 0x02, false},
      {true, 6 | GFX_SMODEL_FLAG_NEVER_CACHED, 0x02, true},
      {false, 6, 0x01, false},
      {false, 6, 0x02, true},
  };
  for (const auto& c : masks) {
    Place(1);
    view_->useSunCache = c.cache;
    view_->cellCounts[0] = 1;
    view_->perLightData = true;
    view_->activePrimaryLight = 2;
    view_->lightCasterMaskCount = 3;
    insts_[0].flags = c.flags;
    insts_[0].casterLightMask = c.casterLightMask;
    R_AddStaticModelSunPartition(view_.get(), 0);
    EXPECT_EQ(Sun(0)[0].length > 0, c.drawn) << c.cache << " " << c.flags << " " << int(c.casterLightMask);
  }
}

TEST_F(StaticModelPassTest, SpotShadowsDrawTheLightsListAndAFullInstanceWindowDropsTheBucket) {
  Place(3);
  insts_[1].flags |= GFX_SMODEL_FLAG_NO_SHADOW;
  const uint16_t list[] = {2, 7, 1, 0};  // 7 is past the models
  GfxBspLightSurfaces lights[2] = {};
  lights[1].staticModelCount = 4;
  lights[1].staticModels = list;
  GfxBspWorld world = {};
  world.spotLights = lights;
  world.spotLightCount = 2;
  view_->world = &world;
  R_AddStaticModelSpotShadow(view_.get(), 3, 1);
  EXPECT_EQ(RecordModels(view_->lists[31 + 3][0], 0), (std::vector<uint16_t>{2, 0}));

  // A frame that has spent its instance data: the pass's window is short, the bucket dropped.
  R_ResetStaticModelFrameData();
  GfxStaticModelShadowPass spend;
  R_BeginStaticModelShadowPass(&spend, "shadow", 0, GFX_SMODEL_FRAME_INSTANCE_BYTES - 8, 0);
  const int warned = R_GetWarningCount(18);
  *view_->lists[31 + 3] = {};
  R_AddStaticModelSpotShadow(view_.get(), 3, 1);
  EXPECT_EQ(R_GetWarningCount(18), warned + 1);
  EXPECT_EQ(view_->lists[31 + 3][0].length, 0u);
}

// Three of the light's models: 0 is never cached, 1 and 2 are, and project to y 20..30 and
// 70..80 of a 100-texel map.
TEST_F(StaticModelPassTest, CachedSpotShadowsRedrawOnlyTheCacheableModelsTheRecordAsksFor) {
  Place(3);
  insts_[0].flags |= GFX_SMODEL_FLAG_NEVER_CACHED;
  insts_[1].origin[1] = 0.5f;
  insts_[2].origin[1] = -0.5f;
  model_->bounds.halfSize[0] = model_->bounds.halfSize[1] = model_->bounds.halfSize[2] = 0.1f;
  const uint16_t list[] = {0, 1, 2};
  GfxBspLightSurfaces lights[1] = {};
  lights[0].staticModelCount = 3;
  lights[0].staticModels = list;
  GfxBspWorld world = {};
  world.spotLights = lights;
  world.spotLightCount = 1;
  view_->world = &world;
  GfxSpotShadowProjection projection = {};
  projection.origin[0] = 10;
  for (int k = 0; k < 4; k++) projection.viewProjection[k][k] = 1;
  projection.width = projection.height = 100;
  auto dirty = std::make_unique<GfxSpotShadowDirtyRects>();
  view_->spotDirty[1] = dirty.get();
  view_->spotProjection[1] = &projection;
  const struct {
    uint32_t full, partial;
    std::vector<uint16_t> cached;
  } cases[] = {
      {0, 0, {}},
      {1, 0, {1, 2}},
      {0, 1, {1}},  // the rectangle x 40..60, y 15..35 meets model 1 only
  };
  for (const auto& c : cases) {
    dirty->fullRedraw = c.full;
    dirty->partialRedraw = c.partial;
    dirty->rectCount = 1;
    const float rect[4] = {40, 60, 15, 35};
    std::memcpy(dirty->rects[0], rect, sizeof(rect));
    R_ResetStaticModelFrameData();
    R_AddStaticModelSpotShadowCached(view_.get(), 1, 0);
    EXPECT_EQ(RecordModels(view_->lists[31 + 1][0], 0), (std::vector<uint16_t>{0})) << c.full << c.partial;
    const GfxStaticModelListOutput& cache = view_->lists[35 + 1][0];
    EXPECT_EQ(cache.length ? RecordModels(cache, 0) : std::vector<uint16_t>{}, c.cached) << c.full << c.partial;
  }
}

// A light's two models in one record: the lit set takes every surface under the light's key,
// the caster set the casting ones; a shadowed light writes no lit set.
TEST_F(StaticModelPassTest, DynamicLightsWriteALitSetAndACasterSet) {
  Place(2);
  for (GfxStaticModelInst& inst : insts_) inst.slotByte = 9;
  const uint16_t list[] = {1, 0};
  const uint64_t passKey = 9 | uint64_t{0x1234} << 8 | uint64_t{kCasterSortIndex} << 26;
  auto keyOf = [&](int m) { return (passKey & ~(0x1FFFull << 26)) | uint64_t{SortIndex(Mat(m))} << 26; };
  for (bool shadowed : {false, true}) {
    GfxStaticModelListOutput lit[4] = {}, casters[4] = {};
    const GfxStaticModelLightTarget light = {0x1234, shadowed, true, lit, casters};
    R_AddStaticModelDynLight(view_.get(), &light, list, 2);
    EXPECT_EQ(RecordModels(casters[0], 0), (std::vector<uint16_t>{1, 0})) << shadowed;
    EXPECT_EQ(DrawSurfs(casters[0]), (std::vector<DrawSurf>{{passKey, 1, {0}}, {keyOf(1), 1, {1}}})) << shadowed;
    if (shadowed) {
      EXPECT_EQ(lit[0].start, nullptr);
    } else {
      EXPECT_EQ(DrawSurfs(lit[0]), (std::vector<DrawSurf>{{keyOf(0), 1, {0}}, {keyOf(1), 1, {1}}, {keyOf(2), 1, {2}}}));
    }
  }
}

// A cell of 64 x 64 texels over x, y in -32..32: the instances' boxes (half size 1) at x 10 fall
// on texels 41..43; model 1 is never cached, model 2 lies at y 20.
TEST_F(StaticModelPassTest, SunCacheCellsDrawTheModelsWhoseLevelChangedOrThatMeetAChangedRectangle) {
  Place(3);
  insts_[1].flags |= GFX_SMODEL_FLAG_NEVER_CACHED;
  insts_[2].origin[1] = 20;
  for (GfxStaticModelInst& inst : insts_) inst.axis[0][0] = inst.axis[1][1] = inst.axis[2][2] = 1;
  model_->bounds.halfSize[0] = model_->bounds.halfSize[1] = model_->bounds.halfSize[2] = 1;
  auto cell = std::make_unique<GfxSunCacheCell>();
  *cell = {};
  cell->rebuild = 1;
  cell->resolution = 64;
  cell->projection[0][0] = cell->projection[1][1] = 1.0f / 32;
  view_->cells[0][0] = cell.get();
  view_->cellBits[0][0] = bits_.data();
  view_->useSunCache = true;
  view_->cellCounts[0] = 1;
  view_->activePartitions = 1;
  R_BindStaticModelWorkerCmds();
  GfxStaticModelView* record = view_.get();
  R_ExecuteWorkerCmd(WRKCMD_ADD_STATICMODEL_SUN, &record);
  ASSERT_EQ(cell->entryCount, 2u);
  const GfxSunCacheCellEntry& e = cell->entries[0];
  EXPECT_EQ(e.model, 0u);
  EXPECT_EQ(e.x0Level, 41 | 0 << 12);    // level 15 until the recheck found 0
  EXPECT_EQ(e.x1Changed, 43 | 0x8000);  // changed
  EXPECT_EQ(e.y0, 31u);
  EXPECT_EQ(e.y1, 33u);
  EXPECT_EQ(cell->entries[1].y0, 11u);
  EXPECT_EQ(cell->entries[1].y1, 13u);
  EXPECT_EQ(cell->dirtyCount, 2u);
  EXPECT_EQ(RecordModels(view_->lists[39][0], 0), (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(RecordModels(Sun(0)[0], 0), (std::vector<uint16_t>{1}));  // the partition keeps the rest

  // Nothing changed: nothing drawn. Model 0 changes level: its rectangle alone.
  const struct {
    float x0;
    std::vector<uint16_t> drawn;
  } frames[] = {{10, {}}, {500, {0}}};
  cell->rebuild = 0;
  for (const auto& f : frames) {
    insts_[0].origin[0] = f.x0;
    R_AddStaticModelSunCell(view_.get(), 0, 0);
    const GfxStaticModelListOutput& out = view_->lists[39][0];
    EXPECT_EQ(out.length ? RecordModels(out, 0) : std::vector<uint16_t>{}, f.drawn) << f.x0;
  }

  // A full cell ends its list.
  Place(GFX_SUN_CELL_MAX_SMODELS + 1);
  view_->cellBits[0][0] = bits_.data();
  const int warned = R_GetWarningCount(21);
  R_BuildSunCacheCell(view_.get(), 0, 0);
  EXPECT_EQ(cell->entryCount, GFX_SUN_CELL_MAX_SMODELS);
  EXPECT_EQ(R_GetWarningCount(21), warned + 1);
}

// The camera key of a material for slot byte 9 and light bits: sort field 0.
uint64_t CameraKey(uint32_t lightBits, int material) {
  return 9 | uint64_t{lightBits} << 8 | uint64_t{SortIndex(Mat(material))} << 26;
}

std::atomic<float> g_streamDistance;
GfxStaticModelStreaming Streaming(const XModel*) { return {&g_streamDistance, 2.0f}; }

class StaticModelCameraTest : public StaticModelPassTest {
 protected:
  void SetUp() override {
    StaticModelPassTest::SetUp();
    saved_ = R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL, nullptr);
  }
  void TearDown() override {
    R_SetWorkerCmdHandler(WRKCMD_ADD_STATICMODEL, saved_);
    StaticModelPassTest::TearDown();
  }
  void PlaceCamera(int n) {
    Place(n);
    for (GfxStaticModelInst& inst : insts_) {
      inst.slotByte = 9;
      inst.lightSet = 4;
    }
    cameraBits_.assign((n + 31) / 32, ~0u);
    view_->cameraBits = cameraBits_.data();
  }
  bool CameraBit(uint32_t m) const { return cameraBits_[m >> 5] & (0x80000000u >> (m & 31)); }
  std::vector<uint32_t> cameraBits_;
  GfxWorkerCmdHandler saved_ = nullptr;
};

// Two instances, the first inside the sun partition: category 0 outside the sun moves to list 1;
// the reference material's surfaces go at once, the others in key order at the end; category 5
// has no room.
TEST_F(StaticModelCameraTest, TheCameraSortsSurfacesByCategoryAndSunAndMarksWhatItDraws) {
  PlaceCamera(2);
  std::vector<uint32_t> sun = {0x80000000u};
  view_->activePartitions = 1;
  view_->partitionBits[0] = sun.data();
  GfxLightSet sets[2] = {};
  std::atomic<uint32_t> used[1] = {0};
  view_->combinedLightSets = sets;
  view_->combinedLightSetCount = 2;
  view_->firstSingleLight = 10;
  view_->lightUseBits = used;
  view_->lightUseCount = 32;
  g_streamDistance = 100.0f;
  view_->modelStreaming = Streaming;
  const int delayedFull = R_GetWarningCount(20);

  R_BindStaticModelWorkerCmds();
  GfxStaticModelView* record = view_.get();
  R_ExecuteWorkerCmd(WRKCMD_ADD_STATICMODEL, &record);
  // The bucket outside the sun (bit 63) first: instance 1 at offset 0, instance 0 at 12.
  EXPECT_EQ(RecordModels(view_->lists[1][0], 0), (std::vector<uint16_t>{1}));
  EXPECT_EQ(RecordModels(view_->lists[0][0], 12), (std::vector<uint16_t>{0}));
  EXPECT_EQ(DrawSurfs(view_->lists[1][0]), (std::vector<DrawSurf>{{CameraKey(4, 0), 1, {0}}}));
  EXPECT_EQ(DrawSurfs(view_->lists[0][0]), (std::vector<DrawSurf>{{CameraKey(4, 0), 1, {48}}}));
  EXPECT_EQ(DrawSurfs(view_->lists[16][0]), (std::vector<DrawSurf>{{CameraKey(4, 1), 2, {1, 49}}}));
  EXPECT_EQ(R_GetWarningCount(20), delayedFull + 2);
  // Light set 4 is past the two combined sets: single light 4 - 2 + 10.
  EXPECT_EQ(used[0].load(), 0x80000000u >> 12);
  // 10 from the eye, bias 2.
  EXPECT_EQ(g_streamDistance.load(), 8.0f);
}

TEST_F(StaticModelCameraTest, DroppedModelsLoseTheirBitsAndOnlyThreeDynamicLightsMark) {
  PlaceCamera(5);
  insts_[0].cullDist = 5;                   // culled at 10
  insts_[1].origin[0] = 5000;               // past the last level
  insts_[2].flags |= 0x0040;                // needs model lighting, which has run out
  insts_[4].slotByte = 2;                   // another pass key: emits 3's bucket first
  view_->allocModelLighting = [](uint32_t) { return false; };
  std::vector<GfxCullBox> boxes(5);
  for (GfxCullBox& b : boxes) b = {{10, 0, 0}, {1, 1, 1}, {}};
  view_->boxes = boxes.data();
  const float behind[1][4] = {{1, 0, 0, -20}};  // x - 20 = 0: the box lies wholly behind it
  GfxStaticModelDynLight lights[4] = {};
  for (GfxStaticModelDynLight& l : lights) l = {{10, 5, 0}, 10, nullptr, 0, 0};
  lights[1].planes = behind;
  lights[1].planeCount = 1;
  lights[2].origin[1] = 15;  // 14 from the box: out of reach
  view_->dynLights = lights;
  view_->dynLightCount = 4;
  const int noLighting = R_GetWarningCount(17);

  R_AddStaticModelCamera(view_.get());
  for (uint32_t m = 0; m < 5; m++) EXPECT_EQ(CameraBit(m), m >= 3) << m;
  EXPECT_EQ(R_GetWarningCount(17), noLighting + 1);
  EXPECT_EQ(RecordModels(view_->lists[1][0], 0), (std::vector<uint16_t>{3}));
  EXPECT_EQ(RecordModels(view_->lists[1][0], 12), (std::vector<uint16_t>{4}));
  // Light 0 marks (bit 15); 1 is behind a plane and 2 out of reach; light 3 has no bit.
  const uint64_t key4 = CameraKey(4 | 1u << 15, 0);
  EXPECT_EQ(DrawSurfs(view_->lists[1][0]), (std::vector<DrawSurf>{{key4, 1, {0}}, {(key4 & ~0xFFull) | 2, 1, {48}}}));
}

// A run of one model's instances, without dynamic lights: each instance still breaks the run on
// its own key, drops on failed model lighting and takes the multi kind by its own first level
// and cache word. Models 0-11 at level 0; 5 has another slot byte; 2's lighting runs out; 8-11
// may be multi, 7 may not (its cache word is not 0), 10 and 11 only with the all-ones word.
TEST_F(StaticModelCameraTest, EveryInstanceOfARunKeepsItsOwnKeyKindAndLighting) {
  PlaceCamera(12);
  std::vector<uint8_t> cache(12 * GFX_SMODEL_CACHE_ENTRY_BYTES, 0);
  const auto setWord = [&](int m, uint32_t word) {
    std::memcpy(&cache[m * GFX_SMODEL_CACHE_ENTRY_BYTES + GFX_SMODEL_CACHE_WORD_AT], &word, sizeof(word));
  };
  world_.cacheEntries = cache.data();
  insts_[2].flags |= 0x0040;
  view_->allocModelLighting = [](uint32_t m) { return m != 2; };
  insts_[5].slotByte = 2;
  for (int m : {7, 8, 9, 10, 11}) insts_[m].firstMultiLevel = 0;
  insts_[7].flags |= GFX_SMODEL_FLAG_MULTI_IF_CLEAR;
  setWord(7, 5);
  for (int m : {10, 11}) {
    insts_[m].flags |= GFX_SMODEL_FLAG_MULTI_IF_SET;
    setWord(m, 0xFFFFFFFFu);
  }
  const int noLighting = R_GetWarningCount(17);

  R_AddStaticModelCamera(view_.get());
  for (uint32_t m = 0; m < 12; m++) EXPECT_EQ(CameraBit(m), m != 2) << m;
  EXPECT_EQ(R_GetWarningCount(17), noLighting + 1);
  // Surface 0 (category 0, outside the sun) names each record once: the plain kind's in sub-list
  // 0, the multi kind's in sub-list 1.
  const auto records = [&](const GfxStaticModelListOutput& out) {
    std::vector<std::pair<uint8_t, std::vector<uint16_t>>> found;
    for (const DrawSurf& d : DrawSurfs(out)) {
      for (uint32_t w : d.words) found.push_back({static_cast<uint8_t>(d.key & 0xFF), RecordModels(out, (w >> 4) << 2)});
    }
    return found;
  };
  using Records = std::vector<std::pair<uint8_t, std::vector<uint16_t>>>;
  EXPECT_EQ(records(view_->lists[1][0]), (Records{{9, {0, 1, 3, 4}}, {2, {5}}, {9, {6, 7}}}));
  EXPECT_EQ(records(view_->lists[1][1]), (Records{{9, {8, 9, 10, 11}}}));
}

// A model sorted by distance: its sort field stays only on category 3's blended surfaces
// between the sort limits; the heat-map view rewrites the light and slot of its materials.
TEST_F(StaticModelCameraTest, SortFieldsOfBlendedSurfacesAndHeatMapKeys) {
  Dvar_RegisterBool(0xA373E220, "", true, 68);
  Dvar_RegisterFloat(0x0006E946, "", 25000.0f, 0.0f, 262144.0f, 0x44);
  model_->flags = 0x0200;
  const uint64_t near = 65253;  // (1 - 10 / 25000) x 65280, truncated
  const struct {
    uint8_t sortByte;
    uint64_t field;
  } cases[] = {{50, near}, {10, 0}, {5, 0}, {200, 0xFFFF}, {250, 0xFFFF}};
  for (const auto& c : cases) {
    PlaceCamera(1);
    g_sortByte = c.sortByte;
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view_.get());
    const uint64_t base = CameraKey(4, 1);
    EXPECT_EQ(DrawSurfs(view_->lists[16][0]), (std::vector<DrawSurf>{{base | c.field << 43, 1, {1}}})) << int(c.sortByte);
    EXPECT_EQ(DrawSurfs(view_->lists[1][0]), (std::vector<DrawSurf>{{CameraKey(4, 0), 1, {0}}})) << "category 0 drops it";
  }
  model_->flags = 0;
  g_sortByte = 50;

  view_->heatMap = true;
  const struct {
    uint32_t lightSet;
    uint8_t slot;
    int warnings;
  } heat[] = {{4, 9, 0}, {0xFF, 0x7F, 1}};
  for (const auto& c : heat) {
    PlaceCamera(1);
    insts_[0].lightSet = static_cast<uint16_t>(c.lightSet);
    insts_[0].slotByte = c.slot;
    const int warned = R_GetWarningCount(93);
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view_.get());
    const uint64_t heatKey = 0x7F | uint64_t{0xFF} << 8 | uint64_t{SortIndex(Mat(0))} << 26;
    EXPECT_EQ(DrawSurfs(view_->lists[1][0]), (std::vector<DrawSurf>{{heatKey, 1, {0}}})) << c.lightSet;
    EXPECT_EQ(R_GetWarningCount(93), warned + c.warnings) << c.lightSet;
    // Material 1 has no heat-map technique: its key keeps the pass's light bits and slot.
    const uint64_t own = c.slot | uint64_t{c.lightSet} << 8 | uint64_t{SortIndex(Mat(1))} << 26;
    EXPECT_EQ(DrawSurfs(view_->lists[16][0]), (std::vector<DrawSurf>{{own, 1, {1}}})) << c.lightSet;
  }
}

// Against a brute force over random instances: every model the camera sees that is not culled
// and has a level is in exactly one instance record, found through its surface 0 (category 0,
// drawn at once; level 1 is multi from two models on), in the sun's list when a partition holds
// it and in list 1 otherwise.
TEST_F(StaticModelCameraTest, EverySelectedModelIsInExactlyOneRecordOfItsSunsList) {
  std::mt19937 rng(157);
  for (int round = 0; round < 10; round++) {
    const uint32_t n = 100 + rng() % 900;
    PlaceCamera(static_cast<int>(n));
    std::vector<uint32_t> sun(cameraBits_.size());
    for (uint32_t w = 0; w < sun.size(); w++) {
      cameraBits_[w] = rng();
      sun[w] = rng();
    }
    for (GfxStaticModelInst& inst : insts_) {
      inst.origin[0] = static_cast<float>(rng() % 1200);  // level 0, 1 or none past 1000
      inst.cullDist = rng() % 4 == 0 ? static_cast<uint16_t>(rng() % 1200) : 0;
      inst.slotByte = static_cast<uint8_t>(rng() % 3);
    }
    const std::vector<uint32_t> seenBits = cameraBits_;
    view_->activePartitions = 1;
    view_->partitionBits[0] = sun.data();
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view_.get());
    std::vector<int> found(n, 0), inSun(n, 0);
    for (int list : {0, 1}) {
      for (const GfxStaticModelListOutput& out : view_->lists[list]) {  // plain and multi kinds
        for (const DrawSurf& d : DrawSurfs(out)) {
          for (uint32_t w : d.words) {
            if (w & 15) continue;  // another surface of the record
            for (uint16_t m : RecordModels(out, (w >> 4) << 2)) {
              found[m]++;
              if (list == 0) inSun[m]++;
            }
          }
        }
      }
    }
    for (uint32_t m = 0; m < n; m++) {
      const GfxStaticModelInst& inst = insts_[m];
      const bool seen = seenBits[m >> 5] & (0x80000000u >> (m & 31));
      const bool culled = inst.cullDist != 0 && inst.origin[0] >= inst.cullDist;
      const bool selected = seen && !culled && inst.origin[0] < 1000;
      ASSERT_EQ(found[m], selected ? 1 : 0) << round << " " << m;
      ASSERT_EQ(inSun[m], selected && (sun[m >> 5] & (0x80000000u >> (m & 31))) ? 1 : 0) << round << " " << m;
      ASSERT_EQ(CameraBit(m), selected) << round << " " << m;
    }
  }
}

// The camera pass works out several models' distances together: each model still gets the
// cull, the level and the streaming distance of the one-model rule to the last bit, placed a few
// float steps either side of its level and cull boundaries, with any scale, level-scale entry
// and place in its bit word.
TEST_F(StaticModelCameraTest, EachModelGetsTheOneModelRulesLevelToTheBit) {
  std::mt19937 rng(4711);
  std::vector<XModelSurface> farSurfaces(3);
  model_->lods[1].surfaces = farSurfaces.data();
  lod_.origin[0] = 13.25f;
  lod_.origin[1] = -7.5f;
  lod_.origin[2] = 3.0f;
  lod_.lodScale = 1.37f;
  lod_.lodBias = -3.1f;
  lod_.fovFactor = 0.93f;
  lod_.fovFactorClamped = 1.07f;
  view_->modelStreaming = Streaming;
  const float tableScale[16] = {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f,
                                1.25f, 1.5f,   1.75f, 2.0f, 2.5f,   3.0f,   3.5f, 4.0f};
  for (int round = 0; round < 6; round++) {
    const uint32_t n = 37 + rng() % 300;
    PlaceCamera(static_cast<int>(n));
    for (uint32_t& w : cameraBits_) w = rng();
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), scale(0.3f, 3.0f);
    for (GfxStaticModelInst& inst : insts_) {
      inst.flags = static_cast<uint16_t>(rng() % 16);
      inst.scale = scale(rng);
      // The distance at which a x fovFactor meets a level's end, a few float steps off.
      const float edge = rng() % 2 ? 100.0f : 1000.0f;
      float d = (edge / lod_.fovFactor * (tableScale[inst.flags] * inst.scale) - lod_.lodBias) / lod_.lodScale;
      for (int step = static_cast<int>(rng() % 7) - 3; step != 0; step += step > 0 ? -1 : 1) {
        d = std::nextafter(d, step > 0 ? 1e9f : 0.0f);
      }
      float dir[3] = {unit(rng), unit(rng), unit(rng)};
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      for (int k = 0; k < 3; k++) inst.origin[k] = lod_.origin[k] + dir[k] / len * d;
      // Now and then a cull distance at the model's own.
      inst.cullDist = rng() % 5 == 0 ? static_cast<uint16_t>(lod_.fovFactorClamped * (d * lod_.lodScale + lod_.lodBias)) : 0;
    }
    const std::vector<uint32_t> seen = cameraBits_;
    g_streamDistance = 1e30f;
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view_.get());

    std::vector<int> level(n, -1), records(n, 0);
    for (int list : {0, 1}) {
      for (const GfxStaticModelListOutput& out : view_->lists[list]) {
        for (const DrawSurf& ds : DrawSurfs(out)) {
          for (uint32_t w : ds.words) {
            if (w & 15) continue;
            const uint32_t offset = (w >> 4) << 2;
            const XModelSurface* surfaces;
            std::memcpy(&surfaces, out.instanceBase + offset, sizeof(surfaces));
            for (uint16_t m : RecordModels(out, offset)) {
              records[m]++;
              level[m] = surfaces == farSurfaces.data() ? 1 : 0;
            }
          }
        }
      }
    }
    float lowest = 1e30f;
    for (uint32_t m = 0; m < n; m++) {
      const GfxStaticModelInst& inst = insts_[m];
      if (!(seen[m >> 5] & (0x80000000u >> (m & 31)))) {
        ASSERT_EQ(records[m], 0) << round << " " << m;
        continue;
      }
      const float dx = inst.origin[0] - lod_.origin[0], dy = inst.origin[1] - lod_.origin[1],
                  dz = inst.origin[2] - lod_.origin[2];
      const float D = std::sqrt(dx * dx + dy * dy + dz * dz) * lod_.lodScale + lod_.lodBias;
      lowest = std::min(lowest, (D / (tableScale[inst.flags] * inst.scale) - 2.0f) * lod_.fovFactor);
      const int expected = R_StaticModelLod(&inst, &lod_);
      ASSERT_EQ(records[m], expected >= 0 ? 1 : 0) << round << " " << m;
      if (expected >= 0) {
        ASSERT_EQ(level[m], expected) << round << " " << m;
      }
      ASSERT_EQ(CameraBit(m), expected >= 0) << round << " " << m;
    }
    EXPECT_EQ(g_streamDistance.load(), lowest) << round;
  }
}

// The union of boxes [first, end) of the index list.
GfxCellStaticNode NodeOver(const std::vector<GfxCullBox>& boxes, const std::vector<uint32_t>& order, uint32_t first,
                           uint32_t end) {
  float lo[3], hi[3];
  for (int k = 0; k < 3; k++) lo[k] = 1e30f, hi[k] = -1e30f;
  for (uint32_t i = first; i < end; i++) {
    const GfxCullBox& b = boxes[order[i]];
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], b.centre[k] - b.halfSize[k]);
      hi[k] = std::max(hi[k], b.centre[k] + b.halfSize[k]);
    }
  }
  GfxCellStaticNode node = {};
  for (int k = 0; k < 3; k++) {
    node.centre[k] = 0.5f * (lo[k] + hi[k]);
    node.halfSize[k] = 0.5f * (hi[k] - lo[k]);
  }
  node.staticModelStart = first;
  node.staticModelCount = static_cast<uint16_t>(end - first);
  return node;
}

// A generated world of two cells, the camera in the first: the cell's tree is culled against the
// view's planes, then the camera pass selects and emits. Against a brute force, every model of
// the seen cell whose box lies inside the planes and that has a level at its distance is in
// exactly one instance (through its surface 0, drawn at once in list 1 with no sun), every
// other model in none; the models of the cell the flood did not reach never appear.
TEST_F(StaticModelCameraTest, EveryModelInsideTheFrustumOfASeenCellIsInExactlyOneInstance) {
  std::mt19937 rng(9092);
  constexpr uint32_t kSeen = 700, kUnseen = 300, kLeaf = 16;
  const uint32_t n = kSeen + kUnseen;
  for (int round = 0; round < 8; round++) {
    PlaceCamera(static_cast<int>(n));
    std::uniform_real_distribution<float> at(-1200.0f, 1200.0f), size(1.0f, 40.0f);
    std::vector<GfxCullBox> boxes(n);
    for (uint32_t m = 0; m < n; m++) {
      GfxStaticModelInst& inst = insts_[m];
      inst.origin[0] = at(rng);
      inst.origin[1] = at(rng);
      inst.origin[2] = at(rng) * 0.1f;
      boxes[m] = {};
      for (int k = 0; k < 3; k++) {
        boxes[m].centre[k] = inst.origin[k];
        boxes[m].halfSize[k] = size(rng);
      }
    }
    // Cell 0's models in slabs along x, leaves of 16 under one root; cell 1 one leaf.
    std::vector<uint32_t> order(n);
    for (uint32_t m = 0; m < n; m++) order[m] = m;
    std::sort(order.begin(), order.begin() + kSeen, [&](uint32_t a, uint32_t b) { return boxes[a].centre[0] < boxes[b].centre[0]; });
    std::vector<GfxCellStaticNode> nodes;
    nodes.push_back(NodeOver(boxes, order, 0, kSeen));
    const uint32_t leaves = (kSeen + kLeaf - 1) / kLeaf;
    nodes[0].childOffset = sizeof(GfxCellStaticNode);
    nodes[0].childCount = static_cast<uint16_t>(leaves);
    for (uint32_t l = 0; l < leaves; l++) nodes.push_back(NodeOver(boxes, order, l * kLeaf, std::min(kSeen, (l + 1) * kLeaf)));
    nodes.push_back(NodeOver(boxes, order, kSeen, n));
    std::vector<std::atomic<uint32_t>> bits(cameraBits_.size());
    GfxWorldVisData vis = {};
    vis.staticModelCount = n;
    vis.staticModelIndices = order.data();
    vis.staticModelIndexCount = n;
    vis.staticModelBoxes = boxes.data();
    vis.nodes = nodes.data();
    vis.nodeCount = static_cast<uint32_t>(nodes.size());
    const GfxCellStaticNode* roots[2] = {&nodes[0], &nodes.back()};
    R_SetWorldVisData(&vis, roots, 2);
    CellStaticPassContext* ctx = R_GetCellStaticPassContext();
    *ctx = {};
    ctx->staticModelBits = bits.data();

    // A 90-degree view from the origin along a random yaw, and a near plane 5 ahead.
    const float yaw = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(rng);
    const float f[2] = {std::cos(yaw), std::sin(yaw)}, l[2] = {-f[1], f[0]};
    const float r = 0.70710678f;
    const float planes[3][4] = {{f[0], f[1], 0, -5},
                                {r * (f[0] + l[0]), r * (f[1] + l[1]), 0, 0},
                                {r * (f[0] - l[0]), r * (f[1] - l[1]), 0, 0}};
    PackedPlane packed[3];
    const PackedPlane* list[3];
    for (int p = 0; p < 3; p++) {
      R_PackCullPlane(planes[p], &packed[p]);
      list[p] = &packed[p];
    }
    R_CullCellStaticTree(&nodes[0], list, 3);
    view_->cameraBits = reinterpret_cast<uint32_t*>(bits.data());
    R_ResetStaticModelFrameData();
    R_AddStaticModelCamera(view_.get());

    std::vector<int> found(n, 0);
    for (int sub = 0; sub < 4; sub++) {
      EXPECT_EQ(view_->lists[0][sub].length, 0u) << "no sun partition";
      const GfxStaticModelListOutput& out = view_->lists[1][sub];
      for (const DrawSurf& d : DrawSurfs(out)) {
        for (uint32_t w : d.words) {
          if (w & 15) continue;
          for (uint16_t m : RecordModels(out, (w >> 4) << 2)) found[m]++;
        }
      }
    }
    uint32_t inside = 0;
    for (uint32_t m = 0; m < n; m++) {
      const GfxCullBox& b = boxes[m];
      bool inFrustum = m < kSeen;  // the sort kept cell 0's models among its positions
      for (const auto& p : planes) {
        const float far = p[0] * b.centre[0] + p[1] * b.centre[1] + p[2] * b.centre[2] + p[3] +
                          std::fabs(p[0]) * b.halfSize[0] + std::fabs(p[1]) * b.halfSize[1] +
                          std::fabs(p[2]) * b.halfSize[2];
        inFrustum &= far > 0;
      }
      const float d = std::sqrt(insts_[m].origin[0] * insts_[m].origin[0] + insts_[m].origin[1] * insts_[m].origin[1] +
                                insts_[m].origin[2] * insts_[m].origin[2]);
      const bool selected = inFrustum && d < 1000;
      inside += selected;
      ASSERT_EQ(found[m], selected ? 1 : 0) << "round " << round << " model " << m;
    }
    EXPECT_GT(inside, 20u) << "the view sees a fair share";
    R_SetWorldVisData(nullptr, nullptr, 0);
  }
}

// A reactive model takes a slot when the camera or sun partition 0 or 1 sees it and it is
// nearer than its reactive distance (0: any distance); the slot holds its transform.
TEST_F(StaticModelPassTest, ReactiveModelsInViewAndInReachTakeASlotEach) {
  Place(6);
  lod_.lodScale2 = 1;
  const float x[6] = {10, 10, 10, 500, 10, 10};
  const uint16_t reach[6] = {100, 0, 100, 100, 100, 100};
  for (int i = 0; i < 6; i++) {
    insts_[i].origin[0] = x[i];
    insts_[i].reactiveDist = reach[i];
    insts_[i].scale = 1.0f + i;
  }
  // Model 2 does not react; model 3 is beyond its reach; model 4 only sun partition 2 sees;
  // model 5 only sun partition 1 sees.
  const uint32_t reactive[1] = {0xDC000000};  // 0, 1, 3, 4, 5
  std::vector<uint32_t> camera = {0xF0000000}, sun0 = {0}, sun1 = {0x04000000}, sun2 = {0x08000000};
  view_->cameraBits = camera.data();
  view_->partitionBits[0] = sun0.data();
  view_->partitionBits[1] = sun1.data();
  view_->partitionBits[2] = sun2.data();
  view_->reactiveBits = reactive;
  uint16_t slots[6] = {99, 99, 99, 99, 99, 99};
  view_->reactiveSlots = slots;
  const void* record = view_.get();
  R_ReactiveMotionWorkerCmd(&record);
  uint32_t used = 0;
  const GfxReactiveMotionSlot* taken = R_GetReactiveMotionSlots(&used);
  ASSERT_EQ(used, 3u);
  const uint16_t expected[6] = {0, 1, 99, 99, 99, 2};
  for (int i = 0; i < 6; i++) EXPECT_EQ(slots[i], expected[i]) << i;
  EXPECT_EQ(taken[2].scale, 6.0f);
  EXPECT_EQ(taken[0].origin[0], 10.0f);
}

TEST(ReactiveMotionSlotTest, AFullFrameGivesSlotZeroWithItsWarning) {
  std::atomic<uint32_t> counter{GFX_REACTIVE_MOTION_SLOTS - 1};
  const int before = R_GetWarningCount(R_WARN_MAX_REACTIVE_MOTION);
  EXPECT_EQ(R_AllocReactiveMotionSlot(&counter), GFX_REACTIVE_MOTION_SLOTS - 1);
  EXPECT_EQ(R_AllocReactiveMotionSlot(&counter), 0u);
  EXPECT_EQ(R_AllocReactiveMotionSlot(&counter), 0u);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_REACTIVE_MOTION), before + 2);
  EXPECT_EQ(counter.load(), GFX_REACTIVE_MOTION_SLOTS);
}

}  // namespace

namespace {

// Subdivided buckets: surface 0 of the model carries one level of subdivision tables, whose
// regular patches need factors; the other surfaces have none.
class StaticModelSubdivTest : public StaticModelCameraTest {
 protected:
  void SetUp() override {
    StaticModelCameraTest::SetUp();
    level_ = {};
    level_.outputStart = 8;
    level_.outputVertexCount = 26;
    level_.faceCount = 24;
    data_ = {};
    data_.levels = &level_;
    surfaces_[0].subdivCount = 1;
    surfaces_[0].subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    std::memset(window_, 0xCD, sizeof(window_));
    data = {kCasterSortIndex, window_, 4, sizeof(window_)};
  }
  GfxSubdivLevel level_;
  GfxSubdivData data_;
  alignas(8) uint8_t window_[64];
  GfxStaticModelInstanceData data;
};

struct SubdivRecordCase {
  const char* what;
  uint32_t patches;   // of surface 0's level
  uint32_t capacity;  // of the window
  uint32_t surfaces;  // of the level
  uint32_t result;
};

// The record the draws decode: surface array, models, their level bytes and per surface its
// factor offset; refused without room, without a compute list for the patches' factors, or with
// more surfaces than an instance word can number.
TEST_F(StaticModelSubdivTest, SubdividedRecordsHoldTheModelsLevelsAndOffsetsTheDrawsDecode) {
  Place(3);
  const SubdivRecordCase cases[] = {
      {"no patches", 0, 64, 3, 2},
      {"exactly the record's room: 4 + (2 x 3 + 13 + 3 x 4) & ~3", 0, 4 + 28, 3, 2},
      {"a byte short", 0, 4 + 27, 3, 0},
      {"patches but no frame's compute list", 5, 64, 3, 0},
      {"17 surfaces", 0, 64, 17, 0},
  };
  const uint16_t models[2] = {2, 0};
  const uint8_t levels[2] = {0, 2};
  for (const SubdivRecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    level_.regularPatchCount = c.patches;
    data.used = 4;
    data.capacity = c.capacity;
    surfaces_.resize(std::max<size_t>(c.surfaces, 3));
    model_->lods[1].surfaces = surfaces_.data();
    surfaces_[0].subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    surfaces_[0].subdivCount = 1;
    model_->lods[0].surfaces = surfaces_.data();
    model_->lods[0].numsurfs = static_cast<uint16_t>(c.surfaces);
    uint32_t offset = 99;
    EXPECT_EQ(R_BuildStaticModelSubdivRecord(model_.get(), 0, models, levels, 2, &data, &offset), c.result);
    if (!c.result) {
      EXPECT_EQ(data.used, 4u);
      continue;
    }
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(data.used, 4u + 28u);
    for (uint32_t s = 0; s < 3; s++) {
      GfxStaticModelWord word;
      R_DecodeStaticModelWord(window_, (offset / 4) << 4 | s, true, &word);
      EXPECT_EQ(word.surface, &surfaces_[s]);
      ASSERT_EQ(word.modelCount, 2u);
      EXPECT_EQ(std::vector<uint16_t>(word.models, word.models + 2), (std::vector<uint16_t>{2, 0}));
      EXPECT_EQ(std::vector<uint8_t>(word.levels, word.levels + 2), (std::vector<uint8_t>{0, 2}));
      EXPECT_EQ(word.subdivOffset, 0u);
    }
  }
  surfaces_.resize(3);
  model_->lods[0].surfaces = model_->lods[1].surfaces = surfaces_.data();
  model_->lods[0].numsurfs = 3;
}

// A subdivided bucket in the camera pass: the surface with tables goes to sub-lists 3 (its
// patches) and 2 (its faces) of its category, the surface without them to sub-list 0; a
// refused record drops the bucket with warning 18.
TEST_F(StaticModelSubdivTest, TheCameraSendsSubdividedSurfacesToTheirTwoSubListsAndTheRestToThePlainOne) {
  Place(1);
  for (uint32_t window : {64u, 8u}) {
    SCOPED_TRACE(window);
    auto pass = std::make_unique<GfxStaticModelCameraPass>();
    pass->view = view_.get();
    pass->data = {kCasterSortIndex, window_, 0, window};
    std::vector<uint8_t> surfs(GFX_SMODEL_CAMERA_CATEGORIES * GFX_SMODEL_CATEGORY_SUBLISTS * 256);
    for (int c = 0; c < GFX_SMODEL_CAMERA_CATEGORIES; c++) {
      for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
        const size_t at = (size_t{static_cast<uint32_t>(c)} * GFX_SMODEL_CATEGORY_SUBLISTS + k) * 256;
        R_InitStaticModelSubList(&pass->subs[c][k], surfs.data() + at, 256, pass->delayed + at / 16, 16);
      }
    }
    pass->buckets.mask = 0;
    std::memset(pass->buckets.counts, 0, sizeof(pass->buckets.counts));
    // Level 0, the subdivided kind, in the sun: bucket 0 x 8 + 2 x 2 + 1.
    const int bucket = 5;
    pass->buckets.counts[bucket] = 1;
    pass->buckets.models[bucket][0] = 0;
    pass->buckets.levels[bucket][0] = 1;
    pass->buckets.mask = 1ull << (63 - bucket);
    pass->passKey = 9 | uint64_t{4} << 8;
    pass->model = model_.get();
    pass->referenceSortIndex = SortIndex(Mat(0));
    const int refused = R_GetWarningCount(18);

    R_EmitStaticModelsCamera(pass.get(), pass->buckets.mask);
    R_FlushDelayedStaticModelSurfs(pass->subs[3], GFX_SMODEL_CATEGORY_SUBLISTS);
    GfxStaticModelListOutput out[4][GFX_SMODEL_CATEGORY_SUBLISTS];
    for (int c : {0, 3}) {
      for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
        R_CloseStaticModelSubList(&pass->subs[c][k], window_, &out[c][k]);
      }
    }
    if (window < 28) {
      EXPECT_EQ(R_GetWarningCount(18), refused + 1);
      for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) EXPECT_EQ(out[0][k].length, 0u);
      continue;
    }
    EXPECT_EQ(R_GetWarningCount(18), refused);
    const std::vector<DrawSurf> faces = {{CameraKey(4, 0), 1, {0}}};
    EXPECT_EQ(DrawSurfs(out[0][3]), faces);
    EXPECT_EQ(DrawSurfs(out[0][2]), faces);
    EXPECT_TRUE(DrawSurfs(out[0][0]).empty());
    EXPECT_EQ(DrawSurfs(out[3][0]), (std::vector<DrawSurf>{{CameraKey(4, 1), 1, {1}}}));
    EXPECT_TRUE(DrawSurfs(out[3][2]).empty());
    GfxStaticModelWord word;
    R_DecodeStaticModelWord(window_, 0, true, &word);
    ASSERT_EQ(word.modelCount, 1u);
    EXPECT_EQ(word.levels[0], 1);
  }
}

// Which surface of the model carries the subdivision tables: 0 casts with the shared caster
// material, 1 with its own (surface 2 casts nothing).
struct SubdivCasterCase {
  int tables;
  std::vector<DrawSurf> patches, faces, plain;  // sub-lists 3, 2 and 0
};

uint64_t MaterialCasterKey(int material) { return uint64_t{SortIndex(Mat(material))} << 26 | 0x7F; }

// A subdivided bucket in a shadow pass: the surface with tables is delayed into sub-list 3
// under its material's key and drawn from sub-list 2 as any caster is; the other caster goes to
// sub-list 0.
TEST_F(StaticModelSubdivTest, ShadowPassesSendSubdividedCastersToTheirTwoSubListsAndTheRestToThePlainOne) {
  Place(1);
  const SubdivCasterCase cases[] = {
      {0, {{MaterialCasterKey(0), 1, {0}}}, {{SharedKey(), 1, {0}}}, {{OwnKey(), 1, {1}}}},
      {1, {{OwnKey(), 1, {1}}}, {{OwnKey(), 1, {1}}}, {{SharedKey(), 1, {0}}}},
  };
  for (const SubdivCasterCase& c : cases) {
    SCOPED_TRACE(c.tables);
    for (XModelSurface& surface : surfaces_) surface = {};
    surfaces_[c.tables].subdivCount = 1;
    surfaces_[c.tables].subdiv = reinterpret_cast<XModelSubdivData*>(&data_);
    R_ResetStaticModelFrameData();
    auto pass = std::make_unique<GfxStaticModelShadowPass>();
    R_BeginStaticModelShadowPass(pass.get(), "shadow", kCasterSortIndex, 16384, 1024);
    // Level 0, the subdivided kind: bucket 0 x 4 + 2, its model at level byte 1.
    EXPECT_EQ(R_AddStaticModelToBucket(&pass->buckets, 0, 0, 2), 2);
    pass->model = model_.get();
    GfxStaticModelListOutput out[GFX_SMODEL_CATEGORY_SUBLISTS];
    R_EndStaticModelShadowPass(pass.get(), out);
    EXPECT_EQ(DrawSurfs(out[3]), c.patches);
    EXPECT_EQ(DrawSurfs(out[2]), c.faces);
    EXPECT_EQ(DrawSurfs(out[0]), c.plain);
    EXPECT_TRUE(DrawSurfs(out[1]).empty());
    GfxStaticModelWord word;
    R_DecodeStaticModelWord(out[2].instanceBase, 0, true, &word);
    ASSERT_EQ(word.modelCount, 1u);
    EXPECT_EQ(word.levels[0], 1);
  }
}

// A subdivided bucket lit by a dynamic spot light with a shadow: the lit set sends the surface
// with tables to sub-lists 3 and 2 as the camera does, the caster set as the shadow passes do
// (a shared caster under the pass key).
TEST_F(StaticModelSubdivTest, DynamicLightsSendSubdividedSurfacesToBothSetsSubLists) {
  Place(1);
  auto pass = std::make_unique<GfxStaticModelDynLightPass>();
  GfxStaticModelListOutput lit[4] = {}, casters[4] = {};
  const GfxStaticModelLightTarget light = {0x1234, false, true, lit, casters};
  pass->light = &light;
  pass->data = {kCasterSortIndex, window_, 0, sizeof(window_)};
  std::vector<uint8_t> surfs(2 * GFX_SMODEL_CATEGORY_SUBLISTS * 256);
  for (int k = 0; k < 2 * GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
    GfxStaticModelSubList* sub = k < 4 ? &pass->lit[k] : &pass->casters[k - 4];
    R_InitStaticModelSubList(sub, surfs.data() + k * 256, 256, pass->delayed[k], GFX_SMODEL_SUBLIST_DELAYED);
  }
  pass->buckets.mask = 0;
  std::memset(pass->buckets.counts, 0, sizeof(pass->buckets.counts));
  ASSERT_EQ(R_AddStaticModelToBucket(&pass->buckets, 0, 0, 1), 2);
  pass->model = model_.get();
  pass->referenceSortIndex = SortIndex(Mat(0));
  const uint64_t passKey = 9 | uint64_t{0x1234} << 8 | uint64_t{kCasterSortIndex} << 26;
  pass->passKey = passKey;
  auto keyOf = [&](int m) { return (passKey & ~(0x1FFFull << 26)) | uint64_t{SortIndex(Mat(m))} << 26; };
  R_EmitStaticModelsDynLight(pass.get(), pass->buckets.mask);
  R_FlushDelayedStaticModelSurfs(pass->lit, GFX_SMODEL_CATEGORY_SUBLISTS);
  R_FlushDelayedStaticModelSurfs(pass->casters, GFX_SMODEL_CATEGORY_SUBLISTS);
  GfxStaticModelListOutput out[2][GFX_SMODEL_CATEGORY_SUBLISTS];
  for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
    R_CloseStaticModelSubList(&pass->lit[k], window_, &out[0][k]);
    R_CloseStaticModelSubList(&pass->casters[k], window_, &out[1][k]);
  }
  const std::vector<DrawSurf> litFaces = {{keyOf(0), 1, {0}}};
  EXPECT_EQ(DrawSurfs(out[0][3]), litFaces);
  EXPECT_EQ(DrawSurfs(out[0][2]), litFaces);
  EXPECT_EQ(DrawSurfs(out[0][0]), (std::vector<DrawSurf>{{keyOf(1), 1, {1}}, {keyOf(2), 1, {2}}}));
  EXPECT_EQ(DrawSurfs(out[1][3]), litFaces);
  EXPECT_EQ(DrawSurfs(out[1][2]), (std::vector<DrawSurf>{{passKey, 1, {0}}}));
  EXPECT_EQ(DrawSurfs(out[1][0]), (std::vector<DrawSurf>{{keyOf(1), 1, {1}}}));
  for (int set = 0; set < 2; set++) EXPECT_TRUE(DrawSurfs(out[set][1]).empty()) << set;
}

}  // namespace
