// Material constant buffers on the recording device: a buffer per stage with data, the
// transmittance registers zeroed in the GPU copy only, and the switch rebuilding just the pixel
// buffers of the materials that have the constant.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/db_mark.h"
#include "database/db_test_support.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// A material whose pixel shader reads constant `hash` into register 3 of a 64-byte buffer.
struct CbufMaterial {
  Material m = {};
  TechSet set = {};
  alignas(8) uint8_t technique[sizeof(MaterialTechnique) + sizeof(MaterialPass)] = {};
  MaterialShaderArgument arg = {};
  alignas(16) uint8_t constants[32] = {};
  MaterialConstantBufferSet sets[1] = {};
  alignas(16) float pixel[16] = {};
  alignas(16) float vertex[4] = {1, 2, 3, 4};

  CbufMaterial(const char* name, uint32_t hash, uint32_t vertexSize) {
    m.info.name = name;
    for (int i = 0; i < 16; i++) pixel[i] = float(i + 1);
    auto* t = reinterpret_cast<MaterialTechnique*>(technique);
    t->passCount = 1;
    arg.kind = 3;
    arg.stageMask = MATERIAL_ARG_STAGE_PIXEL;
    arg.dest = 3;
    arg.value = hash;
    t->passes[0].argumentCounts[2] = 1;
    t->passes[0].arguments = &arg;
    set.techniques[5] = t;
    m.techniqueSet = &set;
    std::memcpy(constants, &hash, 4);
    m.constantTable = constants;
    m.constantCount = 1;
    std::memset(m.constantBufferIndex, 255, sizeof(m.constantBufferIndex));
    m.constantBufferIndex[5] = 0;
    sets[0].dataSize[0] = vertexSize;
    sets[0].data[0] = reinterpret_cast<const uint8_t*>(vertex);
    sets[0].dataSize[3] = sizeof(pixel);
    sets[0].data[3] = reinterpret_cast<const uint8_t*>(pixel);
    m.constantBufferSets = sets;
    m.constantBufferSetCount = 1;
  }
  void Load() { R_CreateMaterialConstantBuffers(&m.constantBufferSetCount, &m); }
  GpuBuffer* Buffer(int stage) const { return static_cast<GpuBuffer*>(sets[0].buffers[stage]); }
  std::vector<float> PixelGpu() const {
    GpuMapped mapped;
    if (!Buffer(3) || !Gpu_MapBuffer(nullptr, Buffer(3), GPU_MAP_READ, &mapped)) return {};
    const float* f = static_cast<const float*>(mapped.data);
    return std::vector<float>(f, f + 16);
  }
};

CbufMaterial* g_pool[2];
Material* PoolAt(uint32_t i) {
  return i >= R_MATERIAL_OVERRIDE_COUNT && i < R_MATERIAL_OVERRIDE_COUNT + 2 ? &g_pool[i - R_MATERIAL_OVERRIDE_COUNT]->m : nullptr;
}

class MaterialCbufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    g_pool[0] = &lit_;
    g_pool[1] = &plain_;
    R_SetConstantBufferMaterialSource(PoolAt);
  }
  void TearDown() override {
    R_SetTransmittanceEnabled(true);
    R_ReleaseMaterialConstantBuffers(&lit_.m);
    R_ReleaseMaterialConstantBuffers(&plain_.m);
    R_SetConstantBufferMaterialSource(nullptr);
    Gpu_DestroyDevice();
  }

  const uint32_t hash_ = R_HashStringNoCase("transmittanceColor");
  CbufMaterial lit_{"lit", hash_, 0};
  CbufMaterial plain_{"plain", R_HashStringNoCase("colorTint"), 16};
};

TEST_F(MaterialCbufTest, StagesWithDataGetTheirOwnBuffer) {
  lit_.Load();
  plain_.Load();
  EXPECT_EQ(lit_.Buffer(0), nullptr);  // vertex size 0
  EXPECT_NE(lit_.Buffer(3), nullptr);
  EXPECT_NE(plain_.Buffer(0), nullptr);
  EXPECT_EQ(plain_.Buffer(1), nullptr);
  EXPECT_EQ(lit_.PixelGpu(), std::vector<float>(lit_.pixel, lit_.pixel + 16));
  R_ReleaseMaterialConstantBuffers(&plain_.m);
  EXPECT_EQ(plain_.Buffer(0), nullptr);
  EXPECT_EQ(plain_.Buffer(3), nullptr);
}

TEST_F(MaterialCbufTest, TransmittanceOffZeroesTheRegisterInTheGpuCopyOnly) {
  const auto zeroed = [](const CbufMaterial& c) {
    std::vector<float> v(c.pixel, c.pixel + 16);
    std::fill(v.begin() + 12, v.end(), 0.0f);  // register 3: bytes 48-63
    return v;
  };
  // Loaded while off.
  R_SetTransmittanceEnabled(false);
  lit_.Load();
  plain_.Load();
  EXPECT_EQ(lit_.PixelGpu(), zeroed(lit_));
  EXPECT_FLOAT_EQ(lit_.pixel[12], 13.0f);  // the zone's contents keep their values
  GpuBuffer* const plainPixel = plain_.Buffer(3);

  // Switched on: rebuilt from the contents; a material without the constant is never touched.
  R_SetTransmittanceEnabled(true);
  EXPECT_EQ(lit_.PixelGpu(), std::vector<float>(lit_.pixel, lit_.pixel + 16));
  EXPECT_EQ(plain_.Buffer(3), plainPixel);

  R_SetTransmittanceEnabled(false);
  EXPECT_EQ(lit_.PixelGpu(), zeroed(lit_));
  // The same state again does nothing.
  Gpu_ClearRecords();
  R_SetTransmittanceEnabled(false);
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 0);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 0);
}

// A device restart keeps the loaded materials: before the device goes each one lets go of its
// buffers and clears the fields, so that its unload on the new device releases nothing, even a
// new object at a freed one's address.
TEST_F(MaterialCbufTest, ADeviceRestartLeavesNoMaterialHoldingABuffer) {
  lit_.Load();
  plain_.Load();
  const int held = R_GetZoneGpuObjectCount();
  Gpu_ClearRecords();
  R_ReleaseAllMaterialConstantBuffers();
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 3);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), held - 3);
  for (int stage = 0; stage < 4; stage++) {
    EXPECT_EQ(lit_.Buffer(stage), nullptr) << stage;
    EXPECT_EQ(plain_.Buffer(stage), nullptr) << stage;
  }
  R_ReleaseAllZoneBuffers();
  Gpu_DestroyDevice();
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));

  // On the new device another material loads (its buffer may take a freed address); the kept
  // materials unload when their zone is loaded again.
  CbufMaterial next{"next", R_HashStringNoCase("colorTint"), 16};
  next.Load();
  GpuBuffer* const nextVertex = next.Buffer(0);
  ASSERT_NE(nextVertex, nullptr);
  Gpu_ClearRecords();
  R_ReleaseMaterialConstantBuffers(&lit_.m);
  R_ReleaseMaterialConstantBuffers(&plain_.m);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 0);
  EXPECT_EQ(next.Buffer(0), nextVertex);
  R_ReleaseMaterialConstantBuffers(&next.m);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 2);
}

// Materials loaded from zones into the asset database's pool, their sets in the zone's memory:
// a zone that unloads takes its materials off every later walk over the loaded materials, even
// though the freed pool slots still hold the pointers into the zone's memory.
class MaterialCbufZoneTest : public DatabaseTest {
 protected:
  static constexpr uint32_t kMapZoneFlags = 0x4;

  // The zone's memory for one material: its set table and a pixel stage of one register.
  struct ZoneBlock {
    alignas(16) MaterialConstantBufferSet sets[1] = {};
    alignas(16) float pixel[4] = {1, 1, 1, 1};
  };

  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  }
  void TearDown() override {
    R_ReleaseAllZoneBuffers();
    Gpu_DestroyDevice();
    DatabaseTest::TearDown();
  }

  // Registers the material as the zone loader does and creates its buffers in the pool's copy.
  static Material* LoadMaterial(uint16_t zone, const char* name, ZoneBlock* block) {
    BeginZone(zone, name, kMapZoneFlags);
    block->sets[0].dataSize[3] = sizeof(block->pixel);
    block->sets[0].data[3] = reinterpret_cast<const uint8_t*>(block->pixel);
    TestAsset asset(ASSET_TYPE_MATERIAL, name);
    auto* m = reinterpret_cast<Material*>(asset.bytes);
    std::memset(m->constantBufferIndex, 255, sizeof(m->constantBufferIndex));
    m->constantBufferSets = block->sets;
    m->constantBufferSetCount = 1;
    XAssetHeader slot = asset.header();
    DB_AddXAsset(ASSET_TYPE_MATERIAL, &slot);
    auto* loaded = static_cast<Material*>(slot);
    R_CreateMaterialConstantBuffers(&loaded->constantBufferSetCount, loaded);
    return loaded;
  }
  static void UnloadZone(uint16_t zone) {
    DB_LockRegistryWrite();
    DB_UnloadZoneAssets(&zone, 1, false);
    DB_UnlockRegistryWrite();
  }
};

TEST_F(MaterialCbufZoneTest, AnUnloadedZonesMaterialsAreNotReleasedAgainWithTheDevice) {
  ZoneBlock common;
  LoadMaterial(1, "common_mat", &common);
  auto map = std::make_unique<ZoneBlock>();
  LoadMaterial(2, "map_mat", map.get());
  ASSERT_NE(common.sets[0].buffers[3], nullptr);
  ASSERT_NE(map->sets[0].buffers[3], nullptr);

  Gpu_ClearRecords();
  UnloadZone(2);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
  EXPECT_EQ(map->sets[0].buffers[3], nullptr);

  // The map's memory goes to other data, as the next zone's load would reuse it.
  std::memset(static_cast<void*>(map.get()), 0xCD, sizeof(ZoneBlock));
  const ZoneBlock reused = *map;

  // The device's release lets go of the loaded material's buffer only.
  Gpu_ClearRecords();
  R_ReleaseAllMaterialConstantBuffers();
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
  EXPECT_EQ(common.sets[0].buffers[3], nullptr);
  EXPECT_EQ(std::memcmp(map.get(), &reused, sizeof(ZoneBlock)), 0) << "the unloaded zone's memory was written";
  UnloadZone(1);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
}

// A device made anew while a zone stays loaded: its materials' buffers are made again from the
// zone's contents and go with that zone, not with whichever zone loaded last.
TEST_F(MaterialCbufZoneTest, AKeptZonesMaterialsGetTheirBuffersAgainOnANewDevice) {
  ZoneBlock code;
  Material* kept = LoadMaterial(1, "code_mat", &code);
  auto map = std::make_unique<ZoneBlock>();
  LoadMaterial(2, "map_mat", map.get());
  R_ReleaseAllMaterialConstantBuffers();
  ASSERT_EQ(code.sets[0].buffers[3], nullptr);

  Gpu_ClearRecords();
  R_RecreateAllMaterialConstantBuffers();
  EXPECT_NE(code.sets[0].buffers[3], nullptr);
  EXPECT_NE(map->sets[0].buffers[3], nullptr);
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 2);
  EXPECT_EQ(kept->constantBufferSets, code.sets);

  // The map's unload takes only its own.
  Gpu_ClearRecords();
  UnloadZone(2);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
  EXPECT_NE(code.sets[0].buffers[3], nullptr);
  UnloadZone(1);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 2);
}

}  // namespace
