#include "render/frontend/r_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_state_cache.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/draw/r_world_order.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_primary_lights.h"
#include "render/resources/r_buffers.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_drawlist.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/resources/r_material_sort.h"
#include "render/frontend/sorted_material.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

// A loaded graphics-world header over a 4 x 3 room grid, with its run-time arrays.
class WorldLoadTest : public FrontEndDvarTest {
 public:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterFloat(0x8E228A97, "", 8.0f, -1e30f, 1e30f, 0x40);
    grid_ = std::make_unique<CellGridBuilder>(4, 3, 1.0f, 2);
    const GfxCellWorld* w = grid_->World();
    header_.assign(GFX_MAP_HEADER_BYTES, 0);
    Put(0, name_);
    PutU32(96, w->cellCount);
    PutU32(20, w->lookupPlaneCount);
    PutU32(24, w->lookupTreeSize);
    Put(104, w->lookupPlanes);
    Put(112, w->lookupTree);
    Put(144, w->cells);
    rows_.assign(size_t{w->cellCount} * 512, 0);
    Put(120, rows_.data());
    table_.assign(w->cellCount, 0);  // one word a row for 12 cells
    Put(1776, table_.data());
    receiving_.assign(1, 0);
    Put(1784, receiving_.data());
    PutU32(2648, 1);  // 32 dynamic models, a word a cell row
    modelCells_.assign(w->cellCount, 0xFFFFFFFF);
    Put(2664, modelCells_.data());
    for (int slot = 0; slot < 4; slot++) {
      modelVis_[slot].assign(32, 1);
      Put(2680 + 8 * slot, modelVis_[slot].data());
    }
  }
  void TearDown() override {
    R_UnloadWorld();
    FrontEndDvarTest::TearDown();
  }
  template <typename T>
  void Put(uint32_t at, T* p) {
    std::memcpy(header_.data() + at, &p, sizeof(p));
  }
  void PutU32(uint32_t at, uint32_t v) { std::memcpy(header_.data() + at, &v, sizeof(v)); }

  const char* name_ = "grid_map";
  std::unique_ptr<CellGridBuilder> grid_;
  std::vector<uint8_t> header_;
  std::vector<uint32_t> rows_, table_, receiving_, modelCells_;
  std::vector<uint8_t> modelVis_[4];
};

TEST_F(WorldLoadTest, LoadingSetsTheWorldAndUnloadingClearsIt) {
  Dvar* reload = Dvar_FindByHash(0x8E228A97);
  Dvar_ClearModified(reload);
  uint32_t checksum = 7;
  R_LoadWorldFromMap(header_.data(), &checksum);
  EXPECT_EQ(R_GetWorldMap(), header_.data());
  const GfxCellWorld* w = R_GetCellWorld();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cellCount, 12u);
  const float inRoom6[3] = {25, 15, 0};  // room (2, 1)
  EXPECT_EQ(R_CellForPoint(inRoom6), 6);
  EXPECT_TRUE(Dvar_TakeModified(reload));
  // The dynamic-model cell rows are cleared as the world comes in.
  EXPECT_EQ(modelCells_[5], 0u);
  ASSERT_NE(R_GetSceneMapBuffers(), nullptr);
  EXPECT_EQ(R_GetSceneMapBuffers()->dynModelCount, 32u);
  // Entity links land in the map's own rows.
  R_InitSceneBuffers();
  R_LinkEntitySphere(0, 3, inRoom6, 1);
  EXPECT_NE(rows_[6 * 256], 0u);
  EXPECT_TRUE(R_EntityLinkedInCell(0, 3, 6, false));
  R_UnlinkEntity(0, 3);

  R_UnloadWorld();
  EXPECT_EQ(R_GetCellWorld(), nullptr);
  EXPECT_EQ(R_GetSceneMapBuffers(), nullptr);
  EXPECT_EQ(R_GetWorldMap(), nullptr);
  R_UnloadWorld();  // a second unload finds nothing to do
  EXPECT_EQ(R_CellForPoint(inRoom6), -1);
}

// The map's materials leave their constant buffers bound on the immediate context; those buffers
// go with the map's zone, so releasing the world unbinds them there and in the context's cache.
TEST_F(WorldLoadTest, UnloadingTheWorldUnbindsItsMaterialsConstantBuffers) {
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  R_ResetGpuStateCache(immediate);
  GpuBuffer* perObject = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 80, nullptr);
  GpuBuffer* material = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, 64, nullptr);
  R_LoadWorldFromMap(header_.data(), nullptr);
  // As the last frame's draw of the map's surfaces left them.
  immediate->bind.argBuffers[1] = perObject;
  Gpu_SetConstantBuffers(nullptr, GPU_STAGE_VERTEX, 1, 1, &perObject);
  Gpu_SetConstantBuffers(nullptr, GPU_STAGE_PIXEL, 1, 1, &perObject);
  immediate->bind.materialBuffers[3] = material;
  Gpu_SetConstantBuffers(nullptr, GPU_STAGE_PIXEL, R_MATERIAL_CB_SLOT, 1, &material);
  Gpu_ClearRecords();
  R_UnloadWorld();
  EXPECT_EQ(immediate->bind.argBuffers[1], nullptr);
  EXPECT_EQ(immediate->bind.materialBuffers[3], nullptr);
  EXPECT_EQ(Gpu_CountRecords("SetConstantBuffers"), 3) << "the vertex and pixel slot 1 and the pixel slot 3";
  Gpu_ReleaseBuffer(material);
  Gpu_ReleaseBuffer(perObject);
  R_ResetGpuStateCache(immediate);
  Gpu_DestroyDevice();
}

TEST_F(WorldLoadTest, AWorldWithoutCellsLoadsWithNothingToFlood) {
  std::vector<uint8_t> empty(GFX_MAP_HEADER_BYTES, 0);
  const char* name = "empty_map";
  std::memcpy(empty.data(), &name, sizeof(name));
  R_LoadWorldFromMap(empty.data(), nullptr);
  EXPECT_EQ(R_GetWorldMap(), empty.data());
  EXPECT_EQ(R_GetCellWorld(), nullptr);
  const float anywhere[3] = {25, 15, 0};
  EXPECT_EQ(R_CellForPoint(anywhere), -1);
  // A later world with cells replaces it.
  R_LoadWorldFromMap(header_.data(), nullptr);
  ASSERT_NE(R_GetCellWorld(), nullptr);
  EXPECT_EQ(R_CellForPoint(anywhere), 6);
}

TEST_F(WorldLoadTest, BadMapsAreRefusedWithTheirName) {
  struct Case {
    const char* what;
    void (*spoil)(WorldLoadTest*);
    const char* text;
  } cases[] = {
      {"negative plane count", [](WorldLoadTest* t) { t->PutU32(20, 0xFFFFFFFF); }, "cell lookup plane count"},
      {"no cells", [](WorldLoadTest* t) { t->Put(144, static_cast<GfxCell*>(nullptr)); }, "cells missing"},
      {"no entity rows", [](WorldLoadTest* t) { t->Put(120, static_cast<uint32_t*>(nullptr)); }, "cell entity rows"},
      {"too many cells", [](WorldLoadTest* t) { t->PutU32(96, 1025); }, "too many cells"},
      {"portal past the cells", [](WorldLoadTest* t) { t->grid_->World()->cells[0].portals[0].targetCell = 99; },
       "portal leads past the cells"},
      {"too many lightmaps", [](WorldLoadTest* t) { t->PutU32(176 + 56, 257); }, "more than 256 lightmaps"},
  };
  for (const Case& k : cases) {
    SetUp();
    k.spoil(this);
    Q7_EXPECT_COM_ERROR(R_LoadWorldFromMap(header_.data(), nullptr), ERR_DROP, k.text);
    EXPECT_EQ(R_GetWorldMap(), nullptr) << k.what;
    R_SetCellWorld(nullptr);
    TearDown();
  }
}

// The world's lightmaps are the override's: loading hands them over, unloading takes them back.
TEST_F(WorldLoadTest, TheLoadedWorldsLightmapsTakeTheOverride) {
  Dvar_SetInt(Dvar_FindByHash(0x99BB0904), 4);  // "Visibility Only": the second image goes black
  const GfxImage* own = reinterpret_cast<const GfxImage*>(0x1000);
  GfxLightmapPair pair = {{own, own}};
  PutU32(176 + 56, 1);
  Put(176 + 64, &pair);
  R_LoadWorldFromMap(header_.data(), nullptr);
  R_ApplyLightmapOverride();
  EXPECT_EQ(pair.images[0], own);
  EXPECT_NE(pair.images[1], own);
  R_UnloadWorld();
  pair.images[1] = own;
  Dvar_SetInt(Dvar_FindByHash(0x99BB0904), 0);
  R_ApplyLightmapOverride();
  EXPECT_EQ(pair.images[1], own) << "an unloaded world's lightmaps are left alone";
}

// A 144-byte world light record: bytes, then words from word 2 on.
struct WorldLightRecord {
  uint8_t bytes[144] = {};
  void Word(int w, float v) { std::memcpy(bytes + 4 * w, &v, 4); }
  void WordU(int w, uint32_t v) { std::memcpy(bytes + 4 * w, &v, 4); }
};

float AsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST(WorldPrimaryLightTest, RecordsBecomeRendererLightsWithTheirFalloff) {
  WorldLightRecord r;
  r.bytes[0] = 2;  // spot
  r.bytes[1] = 1;
  r.bytes[2] = 3;
  r.bytes[3] = 7;
  r.bytes[4] = 2;
  for (int w = 2; w <= 13; w++) r.Word(w, static_cast<float>(w));
  r.Word(14, 100.0f);
  r.Word(15, 300.0f);
  r.WordU(16, 0xABCD);
  r.Word(20, 512.0f);
  r.Word(21, 0.5f);
  r.Word(22, 0.75f);
  for (int w = 26; w <= 33; w++) r.WordU(w, 0x100 + w);
  GfxLight l;
  R_ConvertWorldPrimaryLight(r.bytes, &l);
  EXPECT_EQ(l.type, 2);
  EXPECT_EQ(l.entityLists, 1);
  EXPECT_EQ(l.attenuationCurve, 3);
  EXPECT_EQ(l.exponent, 7);
  EXPECT_EQ(l.worldBytes[0], 2);
  EXPECT_EQ(l.color[0], 2.0f);
  EXPECT_EQ(l.dir[2], 7.0f);
  EXPECT_EQ(l.up[0], 8.0f);
  EXPECT_EQ(l.origin[2], 13.0f);
  EXPECT_EQ(l.radius, 512.0f);
  EXPECT_EQ(l.cosOuter, 0.5f);
  EXPECT_EQ(l.cosInner, 0.75f);
  EXPECT_EQ(l.shaderWords[2], 0xABCDu);
  EXPECT_EQ(l.worldShaderWords[0], 0x100u + 26);
  EXPECT_EQ(l.scales[0], AsFloat(0x100 + 30));
  EXPECT_EQ(l.worldWords[1], 0x100u + 33);
  EXPECT_EQ(l.spotShadowIndex, -1);
  EXPECT_EQ(l.def, nullptr) << "no definition named";

  struct Case {
    uint8_t type;
    float first, second;
    float scale, bias;
  };
  const Case cases[] = {
      {2, 100, 300, 1.0f / 200, -0.5f},
      {3, 10, 20, 1.0f / 300, 100.0f / 300},  // omni: squared distances, bias negated
      {2, 50, 50.0005f, 0, 1},                 // no span: no falloff
      {3, 50, 50, 0, -1},
  };
  for (const Case& c : cases) {
    r.bytes[0] = c.type;
    r.Word(14, c.first);
    r.Word(15, c.second);
    R_ConvertWorldPrimaryLight(r.bytes, &l);
    EXPECT_NEAR(AsFloat(l.shaderWords[0]), c.scale, 1e-7f) << int(c.type) << " " << c.first;
    EXPECT_NEAR(AsFloat(l.shaderWords[1]), c.bias, 1e-6f) << int(c.type) << " " << c.first;
  }
}

// The common map's light records with the graphics world's counts: light 0 is the empty head,
// 1 a sun, 2 a spot and 3 an omni light with one volume.
class WorldLightsTest : public WorldLoadTest {
 public:
  void SetUp() override {
    WorldLoadTest::SetUp();
    Scratch_Init();  // the load floods the cells along the sun
    records_.assign(4 * GFX_WORLD_PRIMARY_LIGHT_BYTES, 0);
    const uint8_t types[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; i++) {
      uint8_t* r = &records_[i * GFX_WORLD_PRIMARY_LIGHT_BYTES];
      r[0] = types[i];
      const float radius = 100.0f * i, x = 10.0f * i;
      std::memcpy(r + 4 * 20, &radius, 4);
      std::memcpy(r + 4 * 11, &x, 4);
    }
    records_[3 * GFX_WORLD_PRIMARY_LIGHT_BYTES + 4] = 2;  // lighting state 2 only
    comMap_.assign(40, 0);
    PutComCount(4);
    const uint8_t* data = records_.data();
    std::memcpy(comMap_.data() + 16, &data, sizeof(data));
    PutU32(52, 1);
    PutU32(56, 4);
    volume_ = {};
    volumeLists_.assign(4 * 16, 0);
    const uint32_t one = 1;
    std::memcpy(&volumeLists_[3 * 16], &one, 4);
    const GfxKDop* v = &volume_;
    std::memcpy(&volumeLists_[3 * 16 + 8], &v, sizeof(v));
    Put(1856, volumeLists_.data());
  }
  void PutComCount(uint32_t n) { std::memcpy(comMap_.data() + 12, &n, 4); }
  void Load() {
    R_LoadWorldFromMap(header_.data(), nullptr);
    R_LoadWorldPrimaryLights(header_.data(), comMap_.data());
  }
  std::vector<uint8_t> records_, comMap_, volumeLists_;
  GfxKDop volume_;
};

TEST_F(WorldLightsTest, TheLoadedWorldsLightsReachTheSceneAndTheLightSearches) {
  Load();
  EXPECT_EQ(R_GetSceneWorld()->primaryLightCount, 4u);
  EXPECT_EQ(R_GetSceneWorld()->sunLightCount, 1u);
  const GfxPrimaryLightWorld* w = R_GetWorldPrimaryLights();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->count, 4u);
  EXPECT_EQ(w->sunCount, 1u);
  EXPECT_EQ(w->lightingStates[3], 2);
  EXPECT_EQ(w->volumeCounts[3], 1u);
  EXPECT_EQ(w->volumes[3], &volume_) << "the loaded volumes are used in place";
  EXPECT_EQ(w->lights[2].type, 2);
  EXPECT_EQ(w->lights[3].origin[0], 30.0f);
  EXPECT_TRUE(R_IsPrimaryLightIndex(3));
  std::vector<GfxLight> copy(GFX_MAX_PRIMARY_LIGHTS);
  EXPECT_EQ(R_CopyWorldPrimaryLights(copy.data()), 4u);
  EXPECT_EQ(copy[3].radius, 300.0f);
  ASSERT_NE(R_GetLightGrid(), nullptr);
  EXPECT_EQ(R_GetLightGrid()->primaryLightCount, 4u);
  R_UnloadWorld();
  EXPECT_EQ(R_GetWorldPrimaryLights(), nullptr);
  EXPECT_EQ(R_GetSceneWorld()->primaryLightCount, 0u);
  EXPECT_EQ(R_GetSceneWorld()->sunLightCount, 0u);
  EXPECT_FALSE(R_IsPrimaryLightIndex(1));
}

// The scene's choice for a view: of the world's visible lights, the spot that wants entity lists
// gets a spot shadow in the frame and its bit in the frame's light mask; the omni light does not.
TEST_F(WorldLightsTest, TheScenesChoiceShadowsTheVisibleSpotLight) {
  records_[2 * GFX_WORLD_PRIMARY_LIGHT_BYTES + 1] = 1;  // the spot wants entity lists
  const float down = -1.0f, wide = 0.5f;
  std::memcpy(&records_[2 * GFX_WORLD_PRIMARY_LIGHT_BYTES + 4 * 7], &down, 4);  // direction z
  std::memcpy(&records_[2 * GFX_WORLD_PRIMARY_LIGHT_BYTES + 4 * 21], &wide, 4);
  Load();
  auto frame = std::make_unique<GfxBackEndData>();
  frame->primaryLightCount = R_CopyWorldPrimaryLights(frame->primaryLights);
  R_BeginSpotShadowFrame(frame.get());
  GfxSceneView view = {};
  view.viewIndex = 0;
  uint32_t* visible = R_GetVisibleLightBits(0);
  std::memset(visible, 0, GFX_PRIMARY_LIGHT_WORDS * 4);
  visible[0] = (1u << 2) | (1u << 3);
  R_ResetShadowSelection(0);
  R_SelectSceneViewShadowedLights(&view, 100, frame.get());
  EXPECT_EQ(frame->spotShadowCount, 1u);
  EXPECT_EQ(frame->primaryLights[2].spotShadowIndex, 0) << "the frame's copy carries its shadow";
  EXPECT_EQ(frame->lightMask[0], 1u << 2);
  R_BeginSpotShadowFrame(nullptr);
  visible[0] = 0;
}

TEST_F(WorldLightsTest, LightCountsTypesAndVolumesTheMapGetsWrongAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(WorldLightsTest*);
    const char* text;
  } cases[] = {
      {"too many", [](WorldLightsTest* t) { t->PutU32(56, 2042); }, "more than 2041 primary lights"},
      {"every light a sun", [](WorldLightsTest* t) { t->PutU32(52, 4); }, "4 sun lights of 4 primary lights"},
      {"suns without lights",
       [](WorldLightsTest* t) {
         t->PutU32(56, 0);
         t->PutComCount(0);
       },
       "1 sun lights of 0 primary lights"},
      {"records short of the count", [](WorldLightsTest* t) { t->PutComCount(3); }, "3 primary light records for 4"},
      {"no records", [](WorldLightsTest* t) { std::memset(t->comMap_.data() + 16, 0, 8); }, "primary lights missing"},
      {"unknown type", [](WorldLightsTest* t) { t->records_[2 * GFX_WORLD_PRIMARY_LIGHT_BYTES] = 4; },
       "primary light 2 has type 4"},
      {"volumes missing", [](WorldLightsTest* t) { std::memset(&t->volumeLists_[3 * 16 + 8], 0, 8); },
       "primary light volumes missing"},
      {"volume planes missing", [](WorldLightsTest* t) { t->volume_.planeCount = 2; },
       "primary light volume planes missing"},
  };
  for (const Case& k : cases) {
    SetUp();
    k.spoil(this);
    R_LoadWorldFromMap(header_.data(), nullptr);
    Q7_EXPECT_COM_ERROR(R_LoadWorldPrimaryLights(header_.data(), comMap_.data()), ERR_DROP, k.text);
    TearDown();
  }
  // No common map: the world must have no lights.
  SetUp();
  R_LoadWorldFromMap(header_.data(), nullptr);
  Q7_EXPECT_COM_ERROR(R_LoadWorldPrimaryLights(header_.data(), nullptr), ERR_DROP, "0 primary light records for 4");
  PutU32(52, 0);
  PutU32(56, 0);
  R_LoadWorldPrimaryLights(header_.data(), nullptr);
  EXPECT_EQ(R_GetWorldPrimaryLights(), nullptr);
  TearDown();
}

// The world asset's release gives back the buffers and views its load made and clears them.
TEST_F(RecordingDeviceTest, WorldResourcesAreReleasedAndTheirFieldsCleared) {
  alignas(8) static uint8_t map[GFX_MAP_HEADER_BYTES];
  std::memset(map, 0, sizeof(map));
  const uint8_t data[64] = {1};
  const uint32_t pairs[][2] = {{320, 328}, {352, 360}, {384, 392}, {416, 424}};
  for (const auto& p : pairs) {
    R_CreateVertexBuffer(map + p[0], data, sizeof(data));
    void* buffer;
    std::memcpy(&buffer, map + p[0], sizeof(buffer));
    R_CreateBufferView(map + p[1], buffer, sizeof(data), "worldView");
  }
  const int made = R_GetZoneGpuObjectCount();
  ASSERT_EQ(made, 8);
  Gpu_ClearRecords();
  R_FreeWorldResources(map);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 4);
  EXPECT_EQ(Gpu_CountRecords("ReleaseView"), 4);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
  const uint8_t zero[GFX_MAP_HEADER_BYTES] = {};
  EXPECT_EQ(std::memcmp(map, zero, sizeof(map)), 0);
  R_FreeWorldResources(map);  // again: nothing left to release
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 4);
}

}  // namespace

namespace {

// The world's surfaces from the header: the map's records, bounds and run-time table, the
// loader's GPU buffers, and each cell's static tree (a leaf over both surfaces in cell 0).
class WorldSurfacesTest : public WorldLoadTest {
 public:
  void SetUp() override {
    WorldLoadTest::SetUp();
    surfaces_[0] = {};
    surfaces_[0].triCount = 2;
    surfaces_[1] = surfaces_[0];
    surfaces_[1].firstIndex = 6;
    PutU32(28, 2);
    Put(1864 + 664, surfaces_);
    Put(1864 + 672, boxes_);
    Put(1864 + 720, surfaceTable_);
    Put(176 + 136 + 8, reinterpret_cast<GpuBuffer*>(0x5000));
    Put(176 + 208, reinterpret_cast<GpuBuffer*>(0x6000));
    // The two surfaces' triangles in the world's indices, over its four vertices.
    PutU32(176 + 128, 4);
    PutU32(176 + 192, 12);
    Put(176 + 200, indices_);
    leaf_ = {};
    leaf_.surfaceCount = 2;
    leaf_.surfaces = leafSurfaces_;
    counts_.assign(12, 0);
    counts_[0] = 1;
    lists_.assign(12, nullptr);
    lists_[0] = &leaf_;
    Put(128, counts_.data());
    Put(136, lists_.data());
  }

  GfxPortal& Portal(int cell, int i) { return grid_->World()->cells[cell].portals[i]; }
  // Copies of the lookup planes and tree that the header then names, to spoil.
  std::vector<GfxCellLookupPlane>& SpoilPlanes() {
    const GfxCellWorld* w = grid_->World();
    planes_.assign(w->lookupPlanes, w->lookupPlanes + w->lookupPlaneCount);
    Put(104, planes_.data());
    return planes_;
  }
  std::vector<uint16_t>& SpoilTree() {
    const GfxCellWorld* w = grid_->World();
    tree_.assign(w->lookupTree, w->lookupTree + w->lookupTreeSize);
    Put(112, tree_.data());
    return tree_;
  }
  // A lookup tree of `depth` nodes on plane 0, each with its front a leaf (room 1) and its back
  // the next node; the last node's back is room 2.
  void DeepTree(int depth) {
    tree_.clear();
    const uint16_t node = static_cast<uint16_t>(grid_->World()->cellCount + 1);
    for (int i = 0; i < depth; i++) tree_.insert(tree_.end(), {node, 3, 2});
    tree_.push_back(3);
    Put(112, tree_.data());
    PutU32(24, static_cast<uint32_t>(tree_.size()));
  }
  // Cell 0's static tree as a chain: each node the only child of the one before.
  std::vector<GfxCellStaticNode>& Chain(int length) {
    chain_.assign(length, GfxCellStaticNode{});
    for (int i = 0; i + 1 < length; i++) {
      chain_[i].childOffset = sizeof(GfxCellStaticNode);
      chain_[i].childCount = 1;
    }
    counts_[0] = static_cast<uint32_t>(length);
    lists_[0] = chain_.data();
    return chain_;
  }

  GfxWorldSurface surfaces_[2];
  const uint16_t indices_[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
  std::vector<GfxCellLookupPlane> planes_;
  std::vector<uint16_t> tree_;
  std::vector<GfxCellStaticNode> chain_;
  GfxCullBox boxes_[2] = {};
  GfxDrawSurf surfaceTable_[2] = {};
  GfxCellStaticNode leaf_;
  const uint16_t leafSurfaces_[2] = {0, 1};
  std::vector<uint32_t> counts_;
  std::vector<const GfxCellStaticNode*> lists_;
};

TEST_F(WorldSurfacesTest, LoadingHandsTheSurfacesToTheDrawsTheStreamsAndTheCellsAndUnloadingTakesThemBack) {
  R_LoadWorldFromMap(header_.data(), nullptr);
  const GfxDrawWorld* draw = R_GetDrawWorld();
  ASSERT_NE(draw, nullptr);
  ASSERT_EQ(draw->surfaceCount, 2u);
  EXPECT_EQ(draw->surfaces[1].firstIndex, 6u);
  EXPECT_EQ(draw->vertexBuffer, reinterpret_cast<GpuBuffer*>(0x5000));
  EXPECT_EQ(draw->indexBuffer, reinterpret_cast<GpuBuffer*>(0x6000));
  const GfxBspWorld* bsp = R_GetBspWorld();
  ASSERT_NE(bsp, nullptr);
  EXPECT_EQ(bsp->surfaces[1].firstIndex, 6u);
  EXPECT_EQ(bsp->ranges[GFX_BSP_RANGE_A][1], 2u);
  // Surfaces without a material name no sorted material: their runs are skipped.
  EXPECT_EQ(surfaceTable_[1].fields >> 50 & 0x1FFF, R_SORTED_MATERIAL_LIMIT);
  ASSERT_NE(R_GetWorldVisData(), nullptr);
  // The loader's copy of the cell's tree.
  const auto* tree = static_cast<const GfxCellStaticNode*>(R_GetCellWorld()->cellStatic[0]);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->surfaceCount, 2u);
  EXPECT_EQ(tree->surfaces[0], 0u);
  EXPECT_EQ(tree->surfaces[1], 1u);
  EXPECT_EQ(R_GetCellWorld()->cellStatic[1], nullptr);
  R_UnloadWorld();
  EXPECT_EQ(R_GetDrawWorld(), nullptr);
  EXPECT_EQ(R_GetBspWorld(), nullptr);
  EXPECT_EQ(R_GetWorldVisData(), nullptr);
}

TEST_F(WorldSurfacesTest, SurfaceCountsAndArraysTheMapGetsWrongAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(WorldSurfacesTest*);
    const char* text;
  } cases[] = {
      {"past the limit", [](WorldSurfacesTest* t) { t->PutU32(28, GFX_MAX_WORLD_SURFACES + 1); }, "more than 65536 world surfaces"},
      {"no bounds", [](WorldSurfacesTest* t) { t->Put(1864 + 672, static_cast<GfxCullBox*>(nullptr)); }, "world surface bounds missing"},
      {"a tree the count names is missing", [](WorldSurfacesTest* t) { t->lists_[0] = nullptr; }, "cell static tree missing"},
      {"more nodes than the trees' array", [](WorldSurfacesTest* t) {
         t->counts_[1] = 32768;
         t->lists_[1] = &t->leaf_;
       }, "more than 32768 static tree nodes (cell 1)"},
      {"a node's surface list is missing", [](WorldSurfacesTest* t) { t->leaf_.surfaces = nullptr; },
       "cell static node surfaces missing (2 entries)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.spoil(this);
    Q7_EXPECT_COM_ERROR(R_LoadWorldFromMap(header_.data(), nullptr), ERR_DROP, k.text);
    R_UnloadWorld();
    EXPECT_EQ(R_GetDrawWorld(), nullptr) << "nothing keeps pointing into a refused map";
    TearDown();
  }
}


// Each record of the map that the flood or the tree pass cannot walk refuses the whole map, with
// the map's name and the record that is wrong.
TEST_F(WorldSurfacesTest, RecordsTheFloodOrTheTreePassCannotWalkRefuseTheMapByNameAndRecord) {
  struct Case {
    const char* what;
    void (*spoil)(WorldSurfacesTest*);
    const char* text;
  } cases[] = {
      {"portal target at the cell count", [](WorldSurfacesTest* t) { t->Portal(0, 1).targetCell = 12; },
       "portal leads past the cells (0, 1)"},
      {"two-point winding", [](WorldSurfacesTest* t) { t->Portal(5, 0).vertexCount = 2; }, "portal winding count (5, 0)"},
      {"winding past the hull", [](WorldSurfacesTest* t) { t->Portal(5, 2).vertexCount = 65; },
       "portal winding count (5, 2)"},
      {"NaN portal plane", [](WorldSurfacesTest* t) { t->Portal(2, 0).plane[3] = NAN; },
       "portal plane is not a plane (2, 0)"},
      {"zero portal plane", [](WorldSurfacesTest* t) { t->Portal(2, 0).plane[0] = 0; },
       "portal plane is not a plane (2, 0)"},
      {"left-handed portal frame", [](WorldSurfacesTest* t) { t->Portal(3, 0).axisU[1] *= -1; },
       "portal frame is left-handed (3, 0)"},
      {"NaN lookup plane", [](WorldSurfacesTest* t) { t->SpoilPlanes()[2].dist = NAN; },
       "cell lookup plane is not a plane (2, 0)"},
      {"zero lookup plane", [](WorldSurfacesTest* t) { t->SpoilPlanes()[4].normal[1] = 0; },
       "cell lookup plane is not a plane (4, 0)"},
      {"back link onto its own node", [](WorldSurfacesTest* t) { t->SpoilTree()[1] = 0; },
       "cell lookup back link does not follow the front subtree (0, 0)"},
      {"back link behind its node", [](WorldSurfacesTest* t) { t->SpoilTree()[3] = 0xFFFF; },
       "cell lookup back link does not follow the front subtree (2, 65535)"},
      {"lookup tree too deep", [](WorldSurfacesTest* t) { t->DeepTree(1025); }, "cell lookup tree too deep (3072, 1024)"},
      {"static tree child behind its node", [](WorldSurfacesTest* t) { t->Chain(3)[1].childOffset = -48; },
       "cell static node 1 has its children behind it"},
      {"static tree child on its node", [](WorldSurfacesTest* t) { t->Chain(3)[1].childOffset = 0; },
       "cell static node 1 has its children behind it"},
      {"static tree too deep", [](WorldSurfacesTest* t) { t->Chain(66); }, "cell static tree deeper than 64 at node 65"},
      {"static tree children past the array", [](WorldSurfacesTest* t) {
         GfxCellStaticNode& last = t->Chain(3)[2];
         last.childOffset = sizeof(GfxCellStaticNode);
         last.childCount = 2;
       },
       "cell static node 2 has children past the tree"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.spoil(this);
    const std::string text = std::string("map grid_map: ") + k.text;
    Q7_EXPECT_COM_ERROR(R_LoadWorldFromMap(header_.data(), nullptr), ERR_DROP, text.c_str());
    EXPECT_EQ(R_GetCellWorld(), nullptr);
    EXPECT_EQ(R_GetWorldVisData(), nullptr);
    TearDown();
  }
  // The same builders' maps, unspoiled, load.
  SetUp();
  DeepTree(1024);
  Chain(65);
  R_LoadWorldFromMap(header_.data(), nullptr);
  EXPECT_NE(R_GetCellWorld(), nullptr);
  EXPECT_NE(R_GetWorldVisData(), nullptr);
}

// A world whose surfaces arrive out of material order: each surface is told apart by its first
// index (100 x its place in the map) and its box. Cell 0's tree is a root over two leaves, cell
// 1's a leaf.
class WorldSurfaceOrderTest : public WorldSurfacesTest {
 public:
  static constexpr uint32_t kCount = 6;
  void SetUp() override {
    WorldSurfacesTest::SetUp();
    // Sorted indices 3, 1, 3, none, 0, 1.
    const Material* materials[kCount] = {&m3_.material, &m1_.material, &m3_.material, nullptr, &m0_.material,
                                         &m1_.material};
    for (uint32_t k = 0; k < kCount; k++) {
      order_[k] = {};
      order_[k].firstIndex = 100 * k;
      order_[k].reserved1 = 7000 + k;
      order_[k].material = materials[k];
      orderBoxes_[k] = {};
      orderBoxes_[k].centre[0] = static_cast<float>(k);
    }
    PutU32(28, kCount);
    Put(1864 + 664, order_);
    Put(1864 + 672, orderBoxes_);
    Put(1864 + 720, orderTable_);
    nodes_[0] = {};
    nodes_[0].childOffset = sizeof(GfxCellStaticNode);
    nodes_[0].childCount = 2;
    nodes_[1] = nodes_[2] = nodes_[3] = {};
    const uint16_t* lists[4] = {rootList_, leafA_, leafB_, leafC_};
    const uint16_t sizes[4] = {4, 2, 2, 2};
    for (int n = 0; n < 4; n++) {
      nodes_[n].surfaces = lists[n];
      nodes_[n].surfaceCount = sizes[n];
    }
    counts_[0] = 3;
    lists_[0] = &nodes_[0];
    counts_[1] = 1;
    lists_[1] = &nodes_[3];
  }
  // The map's place of the surface now at j.
  uint32_t FirstPlace(uint32_t j) const { return R_GetDrawWorld()->surfaces[j].firstIndex / 100; }
  // What each node of the cell's tree names, as the map's places.
  std::vector<uint32_t> Named(int cell, int node) const {
    const auto* n = static_cast<const GfxCellStaticNode*>(R_GetCellWorld()->cellStatic[cell]) + node;
    std::vector<uint32_t> out;
    for (int k = 0; k < n->surfaceCount; k++) out.push_back(FirstPlace(n->surfaces[k]));
    return out;
  }

  SortedMaterial m0_{0}, m1_{1}, m3_{3};
  GfxWorldSurface order_[kCount];
  GfxCullBox orderBoxes_[kCount];
  GfxDrawSurf orderTable_[kCount] = {};
  GfxCellStaticNode nodes_[4];
  const uint16_t rootList_[4] = {0, 1, 2, 3};
  const uint16_t leafA_[2] = {0, 2};
  const uint16_t leafB_[2] = {1, 3};
  const uint16_t leafC_[2] = {5, 4};
};

TEST_F(WorldSurfaceOrderTest, TheFrameStartPutsANewWorldInMaterialOrderAndTheTreesStillNameTheSameSurfaces) {
  for (int load = 0; load < 2; load++) {
    SCOPED_TRACE(load ? "the same map loaded again" : "first load");
    R_LoadWorldFromMap(header_.data(), nullptr);
    ASSERT_TRUE(R_IsWorldRefreshPending());
    // While the database loads, the material order it may change is not taken.
    Sys_ResetDatabaseIdle();
    R_BeginFrame();
    EXPECT_TRUE(R_IsWorldRefreshPending());
    EXPECT_EQ(FirstPlace(0), 0u) << "the map's order until then";
    Sys_DatabaseThreadIdle(false);
    R_BeginFrame();
    EXPECT_FALSE(R_IsWorldRefreshPending());

    // Ascending sorted index, equal ones in the map's order, no material last.
    const uint32_t expected[kCount] = {4, 1, 5, 0, 2, 3};
    const GfxDrawWorld* draw = R_GetDrawWorld();
    const GfxBspWorld* bsp = R_GetBspWorld();
    for (uint32_t j = 0; j < kCount; j++) {
      SCOPED_TRACE(j);
      EXPECT_EQ(FirstPlace(j), expected[j]);
      EXPECT_EQ(draw->surfaces[j].reserved1, 7000 + expected[j]) << "the record whole";
      EXPECT_EQ(draw->surfaceBoxes[j].centre[0], static_cast<float>(expected[j])) << "bounds move along";
      EXPECT_EQ(R_GetWorldVisData()->surfaceBoxes[j].centre[0], static_cast<float>(expected[j]));
      EXPECT_EQ(bsp->surfaces[j].firstIndex, 100 * expected[j]);
      EXPECT_EQ(bsp->surfaces[j].material, order_[expected[j]].material);
      EXPECT_EQ(bsp->materialKeys[j][0], orderTable_[j].fields) << "keys and the surface table follow";
      EXPECT_EQ(bsp->sortArray[j].surfaceIndex, j);
      EXPECT_EQ(bsp->sortArray[j].distanceKey, 0u);
    }
    EXPECT_EQ(orderTable_[0].fields >> 50, 0u);
    EXPECT_EQ(orderTable_[kCount - 1].fields >> 50, R_SORTED_MATERIAL_LIMIT);

    EXPECT_EQ(Named(0, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Named(0, 1), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(Named(0, 2), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Named(1, 0), (std::vector<uint32_t>{5, 4}));
    // The map's own records and lists stay as loaded.
    EXPECT_EQ(order_[0].firstIndex, 0u);
    EXPECT_EQ(order_[0].reserved1, 7000u);
    EXPECT_EQ(leafC_[0], 5u);
    R_UnloadWorld();
    EXPECT_FALSE(R_IsWorldRefreshPending());
  }
}

// The material of sorted index 3 asks for tessellation (type 1 in its high word, with stray bits
// where a surface keeps its light set); the others do not. Each surface's key keeps its
// material's high word, tessellation type and all, with the surface's light set (none: 0) in
// bits 6-23, after the first order and again after a new material sort.
TEST_F(WorldSurfaceOrderTest, EachSurfacesKeyKeepsItsMaterialsTessellationTypeThroughEveryRefresh) {
  const uint64_t tessellated = uint64_t{5} << 30 | 0x3C0 | 1, plain = uint64_t{5} << 30 | 0x8;
  std::memcpy(reinterpret_cast<uint8_t*>(&m3_.material) + 24, &tessellated, sizeof(tessellated));
  std::memcpy(reinterpret_cast<uint8_t*>(&m1_.material) + 24, &plain, sizeof(plain));
  R_LoadWorldFromMap(header_.data(), nullptr);
  Sys_DatabaseThreadIdle(false);
  auto expectKeys = [this](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(R_IsWorldRefreshPending());
    const GfxBspWorld* bsp = R_GetBspWorld();
    for (uint32_t j = 0; j < kCount; j++) {
      SCOPED_TRACE(j);
      const Material* m = order_[FirstPlace(j)].material;
      const uint64_t high = m == &m3_.material ? uint64_t{5} << 30 | 1 : m == &m1_.material ? plain : 0;
      EXPECT_EQ(bsp->materialKeys[j][1], high);
      EXPECT_EQ(bsp->materialKeys[j][0], orderTable_[j].fields);
    }
  };
  R_BeginFrame();
  expectKeys("the first order");
  SortedMaterial swapped0{3}, swapped3{0};
  std::memcpy(reinterpret_cast<uint8_t*>(&m0_.material) + 16, reinterpret_cast<uint8_t*>(&swapped0.material) + 16, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&m3_.material) + 16, reinterpret_cast<uint8_t*>(&swapped3.material) + 16, 8);
  R_MaterialSortDirty();
  Sys_DatabaseThreadIdle(false);
  R_BeginFrame();
  expectKeys("a new material sort");
  R_UnloadWorld();
}

// A zone with materials loaded while the map runs gives the materials new sorted indices: the
// next frame start puts the surfaces in the new order, equal ones as they stood.
TEST_F(WorldSurfaceOrderTest, ANewMaterialSortPutsTheRunningWorldInTheNewOrder) {
  R_LoadWorldFromMap(header_.data(), nullptr);
  Sys_DatabaseThreadIdle(false);
  R_BeginFrame();
  ASSERT_EQ(FirstPlace(0), 4u);
  Sys_DatabaseThreadIdle(false);
  R_BeginFrame();
  EXPECT_FALSE(R_IsWorldRefreshPending()) << "no new sort, no new order";

  // Sorted indices now 0, 1, 0, none, 3, 1.
  SortedMaterial swapped0{3}, swapped3{0};
  std::memcpy(reinterpret_cast<uint8_t*>(&m0_.material) + 16, reinterpret_cast<uint8_t*>(&swapped0.material) + 16, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&m3_.material) + 16, reinterpret_cast<uint8_t*>(&swapped3.material) + 16, 8);
  R_MaterialSortDirty();
  Sys_DatabaseThreadIdle(false);
  R_BeginFrame();
  EXPECT_FALSE(R_IsWorldRefreshPending());
  const uint32_t expected[kCount] = {0, 2, 1, 5, 4, 3};
  const GfxBspWorld* bsp = R_GetBspWorld();
  for (uint32_t j = 0; j < kCount; j++) {
    SCOPED_TRACE(j);
    EXPECT_EQ(FirstPlace(j), expected[j]);
    EXPECT_EQ(R_GetDrawWorld()->surfaceBoxes[j].centre[0], static_cast<float>(expected[j]));
    EXPECT_EQ(bsp->surfaces[j].firstIndex, 100 * expected[j]);
    EXPECT_EQ(bsp->materialKeys[j][0] >> 50, R_GetMaterialSortedIndex(order_[expected[j]].material) +
                                                 (order_[expected[j]].material ? 0 : R_SORTED_MATERIAL_LIMIT));
  }
  EXPECT_EQ(Named(0, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Named(0, 1), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(Named(0, 2), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(Named(1, 0), (std::vector<uint32_t>{5, 4}));
  R_UnloadWorld();
}

}  // namespace
