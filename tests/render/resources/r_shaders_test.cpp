// Shader assets of a zone that stays loaded while the device goes and comes back: each is made
// again on the new device from byte code of its own, also where the zone held that byte code only
// while it loaded.

#include "render/resources/r_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_mark.h"
#include "database/db_test_support.h"
#include "platform/gpu_device.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t kModule[6] = {0x07230203, 0x00010000, 0, 8, 0, 0};

struct ShaderKind {
  uint32_t type;
  void (*create)(const void*, void*);
  int stage;  // the device layer's stage number in its record
};
const ShaderKind kKinds[] = {
    {ASSET_TYPE_COMPUTESHADER, R_CreateComputeShaderObject, 4}, {ASSET_TYPE_VERTEXSHADER, R_CreateVertexShaderObject, 0},
    {ASSET_TYPE_HULLSHADER, R_CreateHullShaderObject, 1},       {ASSET_TYPE_DOMAINSHADER, R_CreateDomainShaderObject, 2},
    {ASSET_TYPE_PIXELSHADER, R_CreatePixelShaderObject, 3},
};

class ShaderRestoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    R_RegisterShaderObjectDvars();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  }
  void TearDown() override {
    R_ReleaseAllZoneBuffers();
    Gpu_DestroyDevice();
    DatabaseTest::TearDown();
  }

  // As the zone loader does: the hook on the header being read, then the header's copy into the
  // pool. Vertex byte code stays in the zone's memory; the other kinds' lies in a block the load
  // frees afterwards (here filled with other bytes, as the next zone's load would).
  static ShaderAsset* LoadShader(const ShaderKind& kind, const char* name, std::vector<uint32_t>* block) {
    *block = std::vector<uint32_t>(std::begin(kModule), std::end(kModule));
    TestAsset asset(kind.type, name);
    auto* header = reinterpret_cast<ShaderAsset*>(asset.bytes);
    header->program.byteCode = reinterpret_cast<const uint8_t*>(block->data());
    header->program.byteCodeSize = sizeof(kModule);
    kind.create(&header->program.byteCode, header);
    XAssetHeader slot = asset.header();
    DB_AddXAsset(kind.type, &slot);
    if (kind.type != ASSET_TYPE_VERTEXSHADER) std::fill(block->begin(), block->end(), 0xCDCDCDCDu);
    return static_cast<ShaderAsset*>(slot);
  }
  static void UnloadZone(uint16_t zone) {
    DB_LockRegistryWrite();
    DB_UnloadZoneAssets(&zone, 1, false);
    DB_UnlockRegistryWrite();
  }
};

TEST_F(ShaderRestoreTest, EveryKindIsMadeAgainAfterTheDeviceFromItsOwnByteCode) {
  const uint16_t zone = BeginZone(1, "code_post_gfx_mp", 0x1);
  std::vector<uint32_t> blocks[5];
  static const char* const kNames[5] = {"cs_kept", "vs_kept", "hs_kept", "ds_kept", "ps_kept"};
  ShaderAsset* loaded[5];
  for (int k = 0; k < 5; k++) loaded[k] = LoadShader(kKinds[k], kNames[k], &blocks[k]);
  for (int k = 0; k < 5; k++) ASSERT_NE(loaded[k]->shader, nullptr) << k;

  R_ReleaseShaderObjects();
  for (int k = 0; k < 5; k++) EXPECT_EQ(loaded[k]->shader, nullptr) << k;
  Gpu_ClearRecords();
  R_RecreateShaderObjects();
  for (int k = 0; k < 5; k++) {
    EXPECT_NE(loaded[k]->shader, nullptr) << k;
    const std::string record = "CreateShader stage=" + std::to_string(kKinds[k].stage) + " size=24";
    EXPECT_EQ(Gpu_CountRecords(record.c_str()), 1) << record;
  }
  // A second restore makes them from the same bytes again and copies nothing more.
  const int copies = R_GetKeptShaderByteCodeCount();
  R_ReleaseShaderObjects();
  R_RecreateShaderObjects();
  for (int k = 0; k < 5; k++) EXPECT_NE(loaded[k]->shader, nullptr) << k;
  EXPECT_EQ(R_GetKeptShaderByteCodeCount(), copies);

  // The zone's unload takes the objects and the copies with it.
  Gpu_ClearRecords();
  UnloadZone(zone);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 5);
  EXPECT_EQ(R_GetKeptShaderByteCodeCount(), 0);
}

// The objects a restore makes go with their assets' zones: another zone loaded since then takes
// none of them at its unload.
TEST_F(ShaderRestoreTest, ARestoredShaderGoesWithItsOwnZone) {
  const uint16_t code = BeginZone(1, "code_post_gfx_mp", 0x1);
  std::vector<uint32_t> blocks[2];
  ShaderAsset* pixel = LoadShader(kKinds[4], "ps_code", &blocks[0]);
  const uint16_t map = BeginZone(2, "mp_testmap", 0x4);
  ShaderAsset* mapPixel = LoadShader(kKinds[4], "ps_map", &blocks[1]);
  R_ReleaseShaderObjects();
  R_RecreateShaderObjects();
  ASSERT_NE(pixel->shader, nullptr);
  ASSERT_NE(mapPixel->shader, nullptr);

  Gpu_ClearRecords();
  UnloadZone(map);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 1);
  EXPECT_NE(pixel->shader, nullptr);
  UnloadZone(code);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 2);
}

// Loaded with the GPU-resource setting off, a pixel shader has no object, also after a restore;
// once the setting is on, the next restore makes it from the bytes its zone no longer holds.
TEST_F(ShaderRestoreTest, ARestoreWithTheSettingTurnedOnMakesWhatTheLoadHeldBack) {
  Dvar* allowed = Dvar_FindByHash(Dvar_HashName("r_gpuAssetResources"));
  ASSERT_NE(allowed, nullptr);
  Dvar_SetBool(allowed, false);
  const uint16_t zone = BeginZone(1, "code_post_gfx_mp", 0x1);
  std::vector<uint32_t> block;
  ShaderAsset* pixel = LoadShader(kKinds[4], "ps_held_back", &block);
  EXPECT_EQ(pixel->shader, nullptr);
  R_ReleaseShaderObjects();
  R_RecreateShaderObjects();
  EXPECT_EQ(pixel->shader, nullptr);

  Dvar_SetBool(allowed, true);
  R_ReleaseShaderObjects();
  R_RecreateShaderObjects();
  EXPECT_NE(pixel->shader, nullptr);
  UnloadZone(zone);
  EXPECT_EQ(R_GetKeptShaderByteCodeCount(), 0);
}

}  // namespace
