// The model lighting atlas and the occluder buffers on the Vulkan device (lavapipe), read back
// through staging copies; any validation message fails.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_mdao.h"
#include "render/backend/r_model_lighting.h"
#include "render/frontend/r_model_light.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 128, kDepth = 4;

class ModelLightingVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    R_InitModelLightingMemory(1);
  }
  void TearDown() override {
    R_ReleaseModelLightingTextures();
    R_ShutdownModelLightingMemory();
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
      Gpu_DestroyDevice();
    }
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // A lighting patch without grid entries (white) plus an ambient colour: the block's colour
  // is white and the ambient, the same in every texel.
  static GfxModelLightingUpdate Update(uint16_t handle, uint16_t half, bool valid = true) {
    GfxModelLightingUpdate u = {};
    u.handle = handle;
    u.valid = valid ? 1 : 0;
    GfxLightGridPatch patch = {};
    patch.key = handle;
    for (float& v : patch.overrideColour) v = Math_HalfToFloat(half) - 1.0f;
    patch.hasOverride = 1;
    std::memcpy(u.sample, &patch, sizeof(patch));
    return u;
  }

  // The whole atlas, 8 bytes a texel, slice by slice.
  static std::vector<uint16_t> ReadAtlas() {
    GpuTextureDesc desc = {kWidth, kHeight, kDepth, 1, 1, GPU_FORMAT_R16G16B16A16_FLOAT, GPU_TEXTURE_STAGING};
    GpuTexture* readback = Gpu_CreateTexture(&desc, nullptr);
    EXPECT_NE(readback, nullptr);
    std::vector<uint16_t> texels(size_t{kWidth} * kHeight * kDepth * 4);
    if (!readback) return texels;
    Gpu_CopyResource(nullptr, readback, R_GetModelLightingTexture());
    GpuMapped mapped = {};
    EXPECT_TRUE(Gpu_MapTexture(readback, 0, GPU_MAP_READ, &mapped));
    for (uint32_t z = 0; z < kDepth; z++)
      for (uint32_t y = 0; y < kHeight; y++)
        std::memcpy(&texels[(size_t{z} * kHeight + y) * kWidth * 4],
                    static_cast<uint8_t*>(mapped.data) + z * mapped.depthPitch + y * mapped.rowPitch, kWidth * 8);
    Gpu_UnmapTexture(readback, 0);
    Gpu_ReleaseTexture(readback);
    return texels;
  }
  static std::vector<float> ReadBuffer(GpuBuffer* source, uint32_t bytes) {
    std::vector<float> out(bytes / 4);
    GpuBuffer* staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, bytes, nullptr);
    EXPECT_NE(staging, nullptr);
    if (!staging) return out;
    Gpu_CopyBufferRegion(nullptr, staging, 0, source, 0, bytes);
    GpuMapped mapped = {};
    EXPECT_TRUE(Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped));
    std::memcpy(out.data(), mapped.data, bytes);
    Gpu_UnmapBuffer(nullptr, staging);
    Gpu_ReleaseBuffer(staging);
    return out;
  }
  static uint16_t Texel(const std::vector<uint16_t>& t, uint32_t x, uint32_t y, uint32_t z) {
    return t[((size_t{z} * kHeight + y) * kWidth + x) * 4];
  }
};

// Three uploads, into the two staging copies in turn: the atlas holds every frame's blocks at
// their handles' places in all four slices (the third copy also takes the rows the second one
// wrote), an update not marked valid writes nothing, and every block nobody wrote reads as zero.
TEST_F(ModelLightingVulkanTest, UploadedBlocksLandAtTheirHandlesPlaces) {
  R_CreateModelLightingTextures();
  ASSERT_NE(R_GetModelLightingTexture(), nullptr);
  const uint16_t one = 0x3C00, two = 0x4000, three = 0x4200, four = 0x4400;
  // Handle 4097: dynamic entry 0 at column 0, row 64; handle 258: column 4, row 4; handle 3:
  // column 8, row 0; handle 7937: column 0, row 124.
  const GfxModelLightingUpdate first[] = {Update(4097, one), Update(258, two), Update(3, three, false),
                                          Update(0, three)};
  R_UploadModelLighting(first, 4);
  const GfxModelLightingUpdate second[] = {Update(1, three)};
  R_UploadModelLighting(second, 1);
  const GfxModelLightingUpdate third[] = {Update(7937, four)};
  R_UploadModelLighting(third, 1);
  const std::vector<uint16_t> atlas = ReadAtlas();
  struct Case {
    uint32_t x, y;
    uint16_t expected;
  } cases[] = {
      {0, 64, one},  {3, 67, one},   {4, 64, 0},  // entry 0's block and its neighbour
      {4, 4, two},   {7, 7, two},    {8, 4, 0},   // block 257
      {0, 0, three}, {3, 3, three},  {0, 4, 0},   // handle 1, from the second frame
      {8, 0, 0},                                  // the update not marked valid
      {0, 124, four}, {3, 127, four}, {1020, 124, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t z = 0; z < kDepth; z++) {
      SCOPED_TRACE(testing::Message() << "texel " << c.x << "," << c.y << "," << z);
      EXPECT_EQ(Texel(atlas, c.x, c.y, z), c.expected);
    }
  }
}

TEST_F(ModelLightingVulkanTest, ViewAndDrawLightingValues) {
  R_CreateModelLightingTextures();
  GfxViewModelLighting view = {};
  R_SetViewModelLighting(&view);
  EXPECT_NE(view.atlas, nullptr);
  uint32_t bits = 0;
  std::memcpy(&bits, &view.sampleConstants[0], 4);
  EXPECT_EQ(bits, 0x3AC00000u);
  EXPECT_FLOAT_EQ(view.sampleConstants[1], 1.5f / 128.0f);
  EXPECT_FLOAT_EQ(view.sampleConstants[2], 0.375f);

  GfxDrawLighting draw = {};
  const uint32_t uses = R_GetDrawLightingUses();
  R_SetDrawLightingCoords(4097, &draw);
  const float coords[4] = {2.0f / 1024.0f, 66.0f / 128.0f, 0.5f, 1.0f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(draw.coords[i], coords[i]);
  const uint16_t halfs[4] = {0x3C00, 0xC000, 0x3800, 0x0000};
  R_SetDrawLightingHalfs(halfs, &draw);
  const float values[4] = {1.0f, -2.0f, 0.5f, 0.0f};
  for (int i = 0; i < 4; i++) EXPECT_EQ(draw.halfs[i], values[i]);
  EXPECT_EQ(R_GetDrawLightingUses(), uses + 2);
}

// Each static instance's two constant buffers hold its transposed world matrix and its
// lighting vector; taking a slot rewrites the default-usage one with the slot's atlas place and
// marks the instance for relighting.
TEST_F(ModelLightingVulkanTest, StaticInstanceConstantsFollowTheirSlot) {
  std::vector<GfxStaticModelInstance> instances(3);
  for (GfxStaticModelInstance& inst : instances) {
    inst = {};
    for (int i = 0; i < 3; i++) inst.axis[i][i] = 1.0f;
    inst.scale = 2.0f;
    inst.origin[0] = 10.0f, inst.origin[1] = 20.0f, inst.origin[2] = 30.0f;
  }
  instances[0].flags = GFX_STATIC_LIT_BY_ATLAS;
  instances[1].flags = GFX_STATIC_LIT_BY_ATLAS | GFX_STATIC_LIGHTMAP_COORDS;
  instances[1].lightmapValid = 1;
  const float lightmap[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  std::memcpy(instances[1].lightmap, lightmap, sizeof(lightmap));
  instances[2].flags = GFX_STATIC_PACKED_LIGHTING;
  const uint16_t halves[4] = {0x3C00, 0x4000, 0x3800, 0x0000};
  std::memcpy(instances[2].packedLighting, halves, sizeof(halves));
  R_SetStaticModelInstances(instances.data(), 3);
  R_ResetModelLighting();
  EXPECT_EQ(instances[2].slot, 1) << "not lit through the atlas";
  R_CreateStaticModelConstants();
  ASSERT_TRUE(R_AllocStaticModelLighting(0));
  EXPECT_EQ(instances[0].slot, 2);
  EXPECT_TRUE(R_IsStaticLightingDirty(0));
  EXPECT_FALSE(R_IsStaticLightingDirty(1));

  const float matrix[16] = {2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1};
  struct Case {
    int instance, buffer;
    float lighting[4];
  } cases[] = {
      {0, 0, {6.0f / 1024.0f, 2.0f / 128.0f, 0.5f, 1.0f}},  // slot 2: block 1, column 4
      {1, 0, {1.0f, 2.0f, 3.0f, 4.0f}},
      {1, 1, {1.0f, 2.0f, 3.0f, 4.0f}},
      {2, 1, {1.0f, 2.0f, 0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << c.instance << " buffer " << c.buffer);
    ASSERT_NE(instances[c.instance].constants[c.buffer], nullptr);
    const std::vector<float> block = ReadBuffer(instances[c.instance].constants[c.buffer], 80);
    for (int i = 0; i < 16; i++) EXPECT_EQ(block[i], matrix[i]) << i;
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(block[16 + i], c.lighting[i]) << i;
  }
  R_UpdateDirtyStaticLighting();
  R_ClearStaticLightingDirtyBits();
  EXPECT_FALSE(R_IsStaticLightingDirty(0));
  R_ReleaseStaticModelConstants();
  EXPECT_EQ(instances[0].constants[0], nullptr);
  EXPECT_EQ(R_GetUsedStaticSlots(), 1u);
  R_SetStaticModelInstances(nullptr, 0);
}

// The record's buffers hold the frame's ellipsoids and constants after the upload; the tile
// buffers cover the render size rounded up to whole tiles.
TEST_F(ModelLightingVulkanTest, OccluderBuffersHoldTheUploadedEllipsoids) {
  GfxMdaoOccluders* record = R_GetOccluderData(0);
  R_InitOccluderData(record);
  ASSERT_NE(record->ellipsoidBuffer, nullptr);
  ASSERT_NE(record->boundsBuffer, nullptr);
  ASSERT_NE(record->constantBuffer, nullptr);
  EXPECT_NE(record->ellipsoidView, nullptr);
  EXPECT_NE(record->boundsView, nullptr);
  GfxMdaoView view = {};
  view.occlusionDistance = 1000.0f;
  view.fadeStart = 900.0f;
  view.strength = 0.5f;
  R_ResetMdaoOccluders(record, &view);
  for (uint32_t i = 0; i < 2; i++) {
    for (int k = 0; k < 16; k++) record->ellipsoids[i][k] = float(i * 16 + k);
    for (int k = 0; k < 4; k++) record->ellipsoidBounds[i][k] = float(100 + i * 4 + k);
  }
  record->ellipsoidCount = 2;
  auto frame = std::make_unique<GfxBackEndData>();
  frame->occluders = record;
  R_UploadAmbientOccluders(frame.get());
  EXPECT_EQ(record->ellipsoidCount.load(), 0u) << "the upload consumes the list";

  struct Readback {
    GpuBuffer* source;
    uint32_t bytes;
  } reads[] = {{record->ellipsoidBuffer, 2 * 64}, {record->boundsBuffer, 2 * 16}, {record->constantBuffer, 288}};
  std::vector<float> got[3];
  for (int r = 0; r < 3; r++) {
    GpuBuffer* staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, reads[r].bytes, nullptr);
    ASSERT_NE(staging, nullptr);
    Gpu_CopyBufferRegion(nullptr, staging, 0, reads[r].source, 0, reads[r].bytes);
    GpuMapped mapped = {};
    ASSERT_TRUE(Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped));
    got[r].resize(reads[r].bytes / 4);
    std::memcpy(got[r].data(), mapped.data, reads[r].bytes);
    Gpu_UnmapBuffer(nullptr, staging);
    Gpu_ReleaseBuffer(staging);
  }
  for (int k = 0; k < 32; k++) EXPECT_EQ(got[0][k], float(k));
  for (int k = 0; k < 8; k++) EXPECT_EQ(got[1][k], float(100 + k));
  // The count, then the strength; scale -1 / 100 and bias 1 + 900 / 100 from the fade distances.
  uint32_t count;
  std::memcpy(&count, &got[2][60], 4);
  EXPECT_EQ(count, 2u);
  EXPECT_FLOAT_EQ(got[2][63], 0.5f);
  EXPECT_FLOAT_EQ(got[2][64], -0.01f);
  EXPECT_FLOAT_EQ(got[2][65], 10.0f);

  GfxMdaoTileBuffers tiles = {};
  R_InitTileBuffers(&tiles, 1281, 720);
  EXPECT_EQ(tiles.tileCount, 81u * 45u);
  for (int i = 0; i < 2; i++) {
    EXPECT_NE(tiles.shaderViews[i], nullptr);
    EXPECT_NE(tiles.unorderedViews[i], nullptr);
  }
  R_FreeTileBuffers(&tiles);
  EXPECT_EQ(tiles.buffers[0], nullptr);
  R_FreeOccluderData(record);
  EXPECT_EQ(record->ellipsoidBuffer, nullptr);
}

}  // namespace
