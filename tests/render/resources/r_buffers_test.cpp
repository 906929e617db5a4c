#include "render/resources/r_buffers.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"

#include <cstring>

#include "core/platform/com_error.h"

#include "database/db_zonelist.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_zone.h"
#include "render/resources/r_shaders.h"
#include "support/render_recording_fixture.h"

namespace {

GpuBuffer* Field(const uint8_t* field) {
  GpuBuffer* b;
  memcpy(&b, field, sizeof(b));
  return b;
}

// What a zone's records ask for is made on the device, and given back when the zone unloads.
TEST_F(RecordingDeviceTest, ZoneBuffersLiveUntilTheirZoneUnloads) {
  const uint16_t zone = DB_GetCurrentZoneIndex();
  const uint8_t vertices[64] = {1, 2, 3};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  alignas(8) uint8_t fields[6][8] = {};
  R_CreateVertexBuffer(fields[0], vertices, sizeof(vertices));
  R_CreateIndexBuffer(fields[1], indices, 6);
  R_CreateBufferView(fields[2], Field(fields[0]), sizeof(vertices), "vb0View");
  R_CreateStructuredBufferField(fields[3], nullptr, 2, "structured");
  R_CreateStructuredBufferView(fields[4], fields[3], "structuredView");
  R_CreateVertexBuffer(fields[5], nullptr, 64);  // no data: nothing
  for (int i = 0; i < 5; i++) EXPECT_NE(Field(fields[i]), nullptr) << i;
  EXPECT_EQ(Field(fields[5]), nullptr);
  EXPECT_EQ(R_GetBufferSize(Field(fields[1])), 12u);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 5);
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_IMMUTABLE), 64u + 12u);

  R_ReleaseZoneResources(static_cast<uint16_t>(zone + 1));
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 5) << "another zone's unload keeps them";
  Gpu_ClearRecords();
  R_ReleaseZoneResources(zone);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
  EXPECT_EQ(Gpu_CountRecords("ReleaseView"), 2);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 3);
  for (int usage = 0; usage < R_BUFFER_USAGE_COUNT; usage++) EXPECT_EQ(R_GetBufferMemory(GfxBufferUsage(usage)), 0u);

  // Releasing the device gives back every zone's objects while it still can.
  R_CreateVertexBuffer(fields[0], vertices, sizeof(vertices));
  R_CreateBufferView(fields[2], Field(fields[0]), sizeof(vertices), "vb0View");
  R_ReleaseAllZoneBuffers();
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_IMMUTABLE), 0u);
}

// A blend-shape count whose byte size passes 32 bits makes nothing: a wrapped size would be a
// small buffer the zone's data overruns.
TEST_F(RecordingDeviceTest, AStructuredFieldPastThirtyTwoBitsOfBytesMakesNothing) {
  alignas(8) uint8_t field[8] = {};
  R_CreateStructuredBufferField(field, nullptr, (1u << 27) + 1, "blendShapeVerts");
  EXPECT_EQ(Field(field), nullptr);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
}

// The 32-byte shader header (name, object, byte code, size) a zone record holds.
struct ShaderHeader {
  const char* name;
  void* object;
  const void* byteCode;
  uint32_t byteCodeSize;
  uint32_t pad;
};

// Zone shaders are made only from SPIR-V modules, and live until their zone unloads; any other
// bytes are refused before the driver sees them, and the load drops with the shader named.
TEST_F(RecordingDeviceTest, ZoneShadersAreSpirvModulesKeptUntilTheirZoneUnloads) {
  const uint16_t zone = DB_GetCurrentZoneIndex();
  const uint32_t module[6] = {0x07230203, 0x00010000, 0, 8, 0, 0};
  ShaderHeader vs = {"vs", reinterpret_cast<void*>(1), module, sizeof(module), 0};
  ShaderHeader ps = {"ps", nullptr, module, sizeof(module), 0};
  R_CreateVertexShaderObject(&vs.byteCode, &vs);
  R_CreatePixelShaderObject(&ps.byteCode, &ps);
  EXPECT_NE(vs.object, nullptr);
  EXPECT_NE(ps.object, nullptr);
  EXPECT_NE(vs.object, ps.object);
  EXPECT_EQ(Gpu_CountRecords("CreateShader stage=0 size=24"), 1);
  EXPECT_EQ(Gpu_CountRecords("CreateShader stage=3 size=24"), 1);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 2);

  const uint8_t dxbc[24] = {'D', 'X', 'B', 'C'};
  const struct {
    const char* what;
    const void* code;
    uint32_t size;
  } refused[] = {
      {"another format", dxbc, sizeof(dxbc)},
      {"a size that is not whole words", module, 22},
      {"shorter than the module header", module, 16},
  };
  for (const auto& c : refused) {
    ShaderHeader bad = {"bad", reinterpret_cast<void*>(1), c.code, c.size, 0};
    Gpu_ClearRecords();
    bool dropped = false;
    {
      ComErrorJumpPoint jumpPoint;
      try {
        R_CreatePixelShaderObject(&bad.byteCode, &bad);
      } catch (const ComErrorJump&) {
        dropped = true;
        EXPECT_NE(strstr(Com_GetErrorText(), "pixel shader"), nullptr) << Com_GetErrorText();
        Com_ResetErrorState();
      }
    }
    EXPECT_TRUE(dropped) << c.what;
    EXPECT_EQ(bad.object, nullptr) << c.what;
    EXPECT_EQ(Gpu_CountRecords("CreateShader"), 0) << c.what;
  }
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 2);

  // No byte code leaves the object null without an error.
  ShaderHeader empty = {"empty", reinterpret_cast<void*>(1), nullptr, 0, 0};
  R_CreatePixelShaderObject(&empty.byteCode, &empty);
  EXPECT_EQ(empty.object, nullptr);

  // A reference by name to another zone's shader carries no bytes and makes nothing.
  ShaderHeader elsewhere = {",vs_elsewhere", reinterpret_cast<void*>(1), nullptr, 0, 0};
  R_CreateVertexShaderObject(&elsewhere.byteCode, &elsewhere);
  EXPECT_EQ(elsewhere.object, nullptr);
  EXPECT_EQ(Gpu_CountRecords("CreateShader"), 0);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 2);

  Gpu_ClearRecords();
  R_ReleaseZoneResources(zone);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 2);
}

// With the GPU-resource setting off only compute shaders get objects; an asset's release takes
// its object from the zone's list, so neither a second release nor the zone's unload releases
// it again.
TEST_F(RecordingDeviceTest, ShaderObjectsFollowTheResourceSettingAndGoOnce) {
  const uint16_t zone = DB_GetCurrentZoneIndex();
  const uint32_t module[6] = {0x07230203, 0x00010000, 0, 8, 0, 0};
  Dvar* allowed = Dvar_FindByHash(Dvar_HashName("r_gpuAssetResources"));
  ASSERT_NE(allowed, nullptr);
  Dvar_SetBool(allowed, false);
  ShaderHeader shaders[5] = {};
  void (*const create[5])(const void*, void*) = {R_CreateVertexShaderObject, R_CreateHullShaderObject,
                                                 R_CreateDomainShaderObject, R_CreatePixelShaderObject,
                                                 R_CreateComputeShaderObject};
  for (int i = 0; i < 5; i++) {
    shaders[i] = {"s", reinterpret_cast<void*>(1), module, sizeof(module), 0};
    create[i](&shaders[i].byteCode, &shaders[i]);
    EXPECT_EQ(shaders[i].object != nullptr, i == 4) << i;
  }
  Dvar_SetBool(allowed, true);
  create[0](&shaders[0].byteCode, &shaders[0]);
  ASSERT_NE(shaders[0].object, nullptr);
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 2);

  Gpu_ClearRecords();
  R_ReleaseShaderObject(&shaders[4]);
  EXPECT_EQ(shaders[4].object, nullptr);
  R_ReleaseShaderObject(&shaders[4]);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 1);
  R_ReleaseZoneResources(zone);
  EXPECT_EQ(Gpu_CountRecords("ReleaseShader"), 2);  // the vertex shader alone
  EXPECT_EQ(R_GetZoneGpuObjectCount(), 0);
}

}  // namespace
