#include "render/backend/r_frame_upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"
#include "support/render_recording_fixture.h"

namespace {

std::vector<uint8_t> Contents(GpuBuffer* buffer, uint32_t bytes) {
  GpuMapped mapped = {};
  EXPECT_TRUE(Gpu_MapBuffer(nullptr, buffer, GPU_MAP_READ, &mapped));
  const auto* data = static_cast<const uint8_t*>(mapped.data);
  return std::vector<uint8_t>(data, data + bytes);
}

class FrameUploadTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_ResetGpuStateCache(R_GetImmediateStateCache());
  }
};

// The frame's streamed vertices reach the raw buffer the GPU reads, as far as they were written
// and never past the stream; nothing is copied for an empty or unmapped frame.
TEST_F(FrameUploadTest, FrameVerticesReachTheRawBufferUpToWhatWasWritten) {
  constexpr uint32_t kCapacity = 64;
  const struct {
    const char* name;
    uint32_t used;
    uint8_t skip;
    uint32_t copied;
  } cases[] = {
      {"40 bytes written", 40, 0, 40},
      {"all written", kCapacity, 0, kCapacity},
      {"more counted than it holds", 1000, 0, kCapacity},
      {"nothing written", 0, 0, 0},
      {"not mapped this frame", 40, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t source[kCapacity];
    for (uint32_t i = 0; i < kCapacity; i++) source[i] = static_cast<uint8_t>(i + 1);
    GfxVertexStream stream = {};
    stream.capacity = kCapacity;
    stream.used = c.used;
    stream.buffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, kCapacity, source);
    stream.rawBuffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW, kCapacity, nullptr);
    GfxBackEndData data = {};
    data.dynamicVb = &stream;
    data.skipVertexMapping = c.skip;
    R_CopyFrameVerticesToGpu(&data);
    std::vector<uint8_t> expected(kCapacity, 0);
    memcpy(expected.data(), source, c.copied);
    EXPECT_EQ(Contents(stream.rawBuffer, kCapacity), expected);
    EXPECT_EQ(R_GetDeviceLockCount(), 0u);
    Gpu_ReleaseBuffer(stream.rawBuffer);
    Gpu_ReleaseBuffer(stream.buffer);
  }
}

// Each of the frame's constant blocks goes into a buffer of its own, made once and rewritten
// every frame that counts the block; blocks past the count stay as they were.
TEST_F(FrameUploadTest, ConstantBlocksGoIntoTheirOwnBuffers) {
  GfxSubdivRecord* record = R_GetSubdivRecord(0);
  GfxBackEndData data = {};
  data.subdiv = record;
  for (int i = 0; i < 3; i++) memset(record->blocks[i], 0x10 + i, R_FRAME_CONSTANT_BLOCK_BYTES);
  data.constantBlockCount = 2;
  R_UploadFrameConstantBlocks(&data);
  ASSERT_NE(record->buffers[0], nullptr);
  ASSERT_NE(record->buffers[1], nullptr);
  EXPECT_NE(record->buffers[0], record->buffers[1]);
  EXPECT_EQ(record->buffers[2], nullptr) << "a block past the count";
  EXPECT_EQ(R_GetBufferSize(record->buffers[0]), R_FRAME_CONSTANT_BLOCK_BYTES);
  EXPECT_EQ(Contents(record->buffers[1], R_FRAME_CONSTANT_BLOCK_BYTES),
            std::vector<uint8_t>(R_FRAME_CONSTANT_BLOCK_BYTES, 0x11));

  GpuBuffer* first = record->buffers[0];
  memset(record->blocks[0], 0x7F, R_FRAME_CONSTANT_BLOCK_BYTES);
  memset(record->blocks[1], 0x55, R_FRAME_CONSTANT_BLOCK_BYTES);
  data.constantBlockCount = 1;
  Gpu_ClearRecords();
  R_UploadFrameConstantBlocks(&data);
  EXPECT_EQ(record->buffers[0], first) << "made once";
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 0);
  EXPECT_EQ(Contents(first, R_FRAME_CONSTANT_BLOCK_BYTES), std::vector<uint8_t>(R_FRAME_CONSTANT_BLOCK_BYTES, 0x7F));
  EXPECT_EQ(Contents(record->buffers[1], R_FRAME_CONSTANT_BLOCK_BYTES),
            std::vector<uint8_t>(R_FRAME_CONSTANT_BLOCK_BYTES, 0x11));
  EXPECT_EQ(R_GetDeviceLockCount(), 0u);

  R_ShutdownDynamicBuffers();
  EXPECT_EQ(record->buffers[0], nullptr) << "released with the other dynamic buffers";
}

}  // namespace
