#include "render/resources/r_zone_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_zone.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

// A zone's renderer-state record as its load hands it over, on the recording device.
class ZoneStateTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    q7test::PrepareRendererForDevice();
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    R_InitRasterizerStates();
    R_InitConstantBuffers();
  }
  void TearDown() override {
    for (uint16_t zone : {7, 8, 9}) R_ReleaseZoneStateSet(zone);
    R_ReleaseAllZoneStateSets();
    R_ShutdownConstantBuffers();
    R_ShutdownStateObjects();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }
  // Table 1's and 2's objects and the per-primitive and stable buffers of one zone.
  void LoadStates(uint16_t zone, uint32_t perPrimitive, uint32_t stable) {
    BeginZone(zone, zone == 7 ? "code_post_gfx_mp" : "ui_mp", 0x1);
    static const uint32_t kDepth[2][2] = {{0x0C, 0}, {0x03, 0x0101}};
    static const uint32_t kBlend[6] = {0x0F162165, 0, 0, 0x0F000000, 0, 0};
    R_CreateZoneStateTable1(depth_[zone % 2], kDepth, 2);
    R_CreateZoneStateTable2(blend_[zone % 2], kBlend, 2);
    // The sizes stay where the zone's record keeps them while it is loaded.
    sizes_[zone % 2][0] = perPrimitive;
    sizes_[zone % 2][1] = stable;
    R_CreateZoneStateObjects(0, buffers_[zone % 2][0], &sizes_[zone % 2][0], 1);
    R_CreateZoneStateObjects(2, buffers_[zone % 2][1], &sizes_[zone % 2][1], 1);
  }
  static GpuBuffer* Buffer(int kind, uint16_t set) {
    int count = 0;
    GpuBuffer* const* buffers = R_GetConstantBufferSet(kind, set, &count);
    return count == 1 ? buffers[0] : nullptr;
  }

  GpuState* depth_[2][2] = {};
  GpuState* blend_[2][2] = {};
  GpuBuffer* buffers_[2][2][1] = {};
  uint32_t sizes_[2][2] = {};
};

// The objects land in the zone's slots and in the sets of its index, which its materials' state
// entries and passes name; buffers of one size are shared between zones; the zone's unload
// releases its own and leaves the other's.
TEST_F(ZoneStateTest, StatesAreMadeUnderTheZonesIndexAndGoWithIt) {
  LoadStates(7, 80, 100);
  for (uint8_t i = 0; i < 2; i++) {
    EXPECT_NE(depth_[1][i], nullptr);
    EXPECT_EQ(R_GetDepthStencilSetObject(7, i), depth_[1][i]);
    EXPECT_EQ(R_GetBlendSetObject(7, i), blend_[1][i]);
  }
  EXPECT_NE(blend_[1][0], blend_[1][1]);
  EXPECT_EQ(R_GetDepthStencilSetObject(7, 2), nullptr);
  ASSERT_NE(Buffer(0, 7), nullptr);
  EXPECT_EQ(R_GetBufferSize(Buffer(0, 7)), 80u);
  EXPECT_EQ(R_GetBufferSize(Buffer(2, 7)), 112u) << "a 100-byte constant buffer is made 112";
  EXPECT_EQ(Buffer(1, 7), nullptr);

  LoadStates(8, 80, 48);
  EXPECT_EQ(Buffer(0, 8), Buffer(0, 7)) << "one buffer of the size for both zones";
  EXPECT_EQ(R_GetBufferReferences(Buffer(0, 8)), 2u);

  R_ReleaseZoneResources(7);
  EXPECT_EQ(R_GetDepthStencilSetObject(7, 0), nullptr);
  EXPECT_EQ(R_GetBlendSetObject(7, 0), nullptr);
  EXPECT_EQ(Buffer(0, 7), nullptr);
  EXPECT_EQ(Buffer(2, 7), nullptr);
  ASSERT_NE(Buffer(0, 8), nullptr);
  EXPECT_EQ(R_GetBufferReferences(Buffer(0, 8)), 1u);
  EXPECT_NE(R_GetBlendSetObject(8, 1), nullptr);
}

// The device's release takes every zone's objects; a new device makes them again for the zones
// still loaded, from what they handed over, into their slots and sets, and not for a zone that
// unloaded meanwhile.
TEST_F(ZoneStateTest, ANewDeviceMakesTheStatesOfTheZonesThatStayed) {
  LoadStates(7, 80, 100);
  LoadStates(8, 80, 48);
  R_ReleaseAllZoneStateSets();
  for (uint16_t zone : {7, 8}) {
    EXPECT_EQ(R_GetBlendSetObject(zone, 0), nullptr);
    EXPECT_EQ(Buffer(0, zone), nullptr);
  }
  R_ReleaseZoneResources(7);
  std::memset(depth_, 0, sizeof(depth_));
  std::memset(blend_, 0, sizeof(blend_));
  R_RecreateZoneStateSets();
  for (uint8_t i = 0; i < 2; i++) {
    EXPECT_NE(depth_[0][i], nullptr);
    EXPECT_EQ(R_GetDepthStencilSetObject(8, i), depth_[0][i]);
    EXPECT_EQ(R_GetBlendSetObject(8, i), blend_[0][i]);
  }
  EXPECT_NE(blend_[0][0], blend_[0][1]);
  ASSERT_NE(Buffer(0, 8), nullptr);
  EXPECT_EQ(R_GetBufferSize(Buffer(0, 8)), 80u);
  EXPECT_EQ(R_GetBufferSize(Buffer(2, 8)), 48u);
  EXPECT_EQ(depth_[1][0], nullptr) << "zone 7 unloaded while the device was away";
  EXPECT_EQ(R_GetBlendSetObject(7, 0), nullptr);
  EXPECT_EQ(Buffer(0, 7), nullptr);
}

// A size from the zone past what a constant buffer holds drops the load and makes nothing;
// outside a zone's load (index 0, the renderer's own set) nothing is made either.
TEST_F(ZoneStateTest, OversizedBuffersAndTheRenderersOwnSetAreRefused) {
  BeginZone(9, "mp_testmap", 0x4);
  GpuBuffer* slot[1] = {};
  const uint32_t size = R_MAX_ZONE_CONSTANT_BUFFER_BYTES + 16;
  Q7_EXPECT_COM_ERROR(R_CreateZoneStateObjects(1, slot, &size, 1), ERR_DROP, "above the limit of 65536");
  EXPECT_EQ(slot[0], nullptr);
  EXPECT_EQ(Buffer(1, 9), nullptr);

  g_dbLoad.currentZone = 0;
  const uint32_t blend[3] = {0x0F162165, 0, 0};
  GpuState* made[1] = {};
  R_CreateZoneStateTable2(made, blend, 1);
  EXPECT_EQ(made[0], nullptr);
}

}  // namespace
