#include "render/resources/r_buffers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "database/db_zonelist.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_zone.h"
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
  R_CreateStructuredBuffer(fields[3], nullptr, 2, "structured");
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

}  // namespace
