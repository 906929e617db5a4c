// Zone images made into textures by the Vulkan device (lavapipe without a GPU) with the
// validation layers watching: every map type in the block-compressed and plain formats uploads
// its whole chain, and 2-D images drawn at their size show their texels as decoded here.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::Commands;
using q7test::Rgba;

constexpr uint32_t kWidth = 32, kHeight = 16;

class ImageVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, black));
    q7test::Prepare2DBackEnd(kWidth, kHeight);
  }
  void TearDown() override {
    R_ReleaseTess2DResources();
    R_ShutdownDynamicBuffers();
    target_.Release();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // The record a zone holds for these texels, made into its texture.
  static void Load(GfxImage* image, const std::vector<uint8_t>& texels, uint32_t format, uint8_t mapType,
                   uint16_t w, uint16_t h, uint16_t d, uint16_t layers, uint8_t mips) {
    *image = {};
    image->name = "zone_image";
    image->format = format;
    image->mapType = mapType;
    image->width = w;
    image->height = h;
    image->depth = d;
    image->arrayCount = layers;
    image->mipCount = mips;
    image->pixelSize = static_cast<uint32_t>(texels.size());
    const uint8_t* pixels = texels.data();
    R_LoadImageTexture(&pixels, image);
  }

  q7test::OffscreenTarget target_;
};

// 5:6:5 to 8 bits per channel, as the block format defines the end points.
Rgba Expand565(uint16_t c) {
  const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2), 255};
}

// The four colours of an opaque BC1 block (first end point above the second) and texel (x, y).
Rgba DecodeBc1(const uint8_t* block, int x, int y) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8), c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
  const Rgba a = Expand565(c0), b = Expand565(c1);
  const int index = (block[4 + y] >> (2 * x)) & 3;
  auto mix = [](uint8_t p, uint8_t q, int wp, int wq) { return static_cast<uint8_t>((p * wp + q * wq) / 3); };
  switch (index) {
    case 0: return a;
    case 1: return b;
    case 2: return {mix(a.r, b.r, 2, 1), mix(a.g, b.g, 2, 1), mix(a.b, b.b, 2, 1), 255};
    default: return {mix(a.r, b.r, 1, 2), mix(a.g, b.g, 1, 2), mix(a.b, b.b, 1, 2), 255};
  }
}

TEST_F(ImageVulkanTest, EveryMapTypeUploadsItsChainInEachFormat) {
  const uint32_t formats[] = {GPU_FORMAT_BC1_UNORM, GPU_FORMAT_BC3_UNORM, GPU_FORMAT_BC7_UNORM,
                              GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_R11G11B10_FLOAT};
  struct Shape {
    uint8_t mapType;
    uint16_t w, h, d, layers;
  };
  const Shape shapes[] = {{MAPTYPE_1D, 16, 1, 1, 1},  {MAPTYPE_2D, 16, 8, 1, 1},     {MAPTYPE_3D, 8, 8, 4, 1},
                          {MAPTYPE_CUBE, 8, 8, 1, 1}, {MAPTYPE_2D_ARRAY, 8, 8, 1, 3}};
  for (uint32_t format : formats) {
    for (const Shape& s : shapes) {
      const bool blocks = Gpu_FormatBlockBytes(static_cast<GpuFormat>(format)) != 0;
      if (blocks && (s.mapType == MAPTYPE_1D || s.mapType == MAPTYPE_3D)) continue;  // 2-D kinds only
      SCOPED_TRACE(testing::Message() << "format " << format << " map type " << int{s.mapType});
      GfxImage image;
      const uint8_t mips = static_cast<uint8_t>(R_ImageMipCount(0, s.w, s.h, s.mapType == MAPTYPE_3D ? s.d : 1));
      uint64_t bytes = 0;
      for (uint32_t m = 0; m < mips; m++) {
        bytes += R_SurfaceMemorySize(format, s.w >> m ? s.w >> m : 1, s.h >> m ? s.h >> m : 1,
                                     s.mapType == MAPTYPE_3D && s.d >> m ? s.d >> m : 1);
      }
      bytes *= s.mapType == MAPTYPE_CUBE ? 6 : s.layers;
      std::vector<uint8_t> texels(bytes);
      for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>(i * 13 + 1);
      const uint64_t before = R_GetImageTextureTally();
      Load(&image, texels, format, s.mapType, s.w, s.h, s.d, s.layers, mips);
      EXPECT_NE(R_ImageTexture(&image), nullptr);
      EXPECT_NE(R_ImageView(&image), nullptr);
      EXPECT_EQ(R_GetImageTextureTally() - before, bytes);
      R_ReleaseTexture(&image);
      EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    }
  }
}

// Drawn at its size, every pixel is one texel of the top level: RGBA8 texels as they are, BC1
// blocks as decoded above (the interpolated colours within the rounding the format allows).
TEST_F(ImageVulkanTest, TwoDImagesShowTheirDecodedTexels) {
  std::vector<uint8_t> rgba(4 * 4 * 4 + 2 * 2 * 4 + 4);
  for (int i = 0; i < 16; i++) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(20 + 15 * i);
    rgba[i * 4 + 1] = static_cast<uint8_t>(250 - 12 * i);
    rgba[i * 4 + 2] = static_cast<uint8_t>(i * 16 % 256);
    rgba[i * 4 + 3] = 255;
  }
  // Two blocks side by side: an 8 x 4 image of one level.
  const uint8_t bc1[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1,
                           0xE0, 0xFF, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  GfxImage plain, packed;
  Load(&plain, rgba, GPU_FORMAT_R8G8B8A8_UNORM, MAPTYPE_2D, 4, 4, 1, 1, 3);
  Load(&packed, std::vector<uint8_t>(bc1, bc1 + 16), GPU_FORMAT_BC1_UNORM, MAPTYPE_2D, 8, 4, 1, 1, 1);
  ASSERT_NE(R_ImageView(&plain), nullptr);
  ASSERT_NE(R_ImageView(&packed), nullptr);
  MaterialTextureDef textures[2] = {};
  textures[0].image = &plain;
  textures[1].image = &packed;
  Material materials[2] = {};
  for (int i = 0; i < 2; i++) {
    materials[i].textureCount = 1;
    materials[i].textureTable = &textures[i];
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  Commands commands;
  commands.Pic(&materials[0], 2, 2, 4, 4, white);
  commands.Pic(&materials[1], 10, 2, 8, 4, white);
  R_ExecuteCommandsForCategory(commands.Finish(), nullptr, false);
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  auto at = [&pixels](int x, int y) {
    const uint8_t* p = &pixels[(size_t{static_cast<size_t>(y)} * kWidth + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      const uint8_t* t = &rgba[(y * 4 + x) * 4];
      const Rgba got = at(2 + x, 2 + y);
      EXPECT_NEAR(got.r, t[0], 1) << x << "," << y;
      EXPECT_NEAR(got.g, t[1], 1) << x << "," << y;
      EXPECT_NEAR(got.b, t[2], 1) << x << "," << y;
    }
  }
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 8; x++) {
      const Rgba want = DecodeBc1(bc1 + 8 * (x / 4), x % 4, y);
      const Rgba got = at(10 + x, 2 + y);
      EXPECT_NEAR(got.r, want.r, 3) << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 3) << x << "," << y;
      EXPECT_NEAR(got.b, want.b, 3) << x << "," << y;
    }
  }
  R_ReleaseTexture(&plain);
  R_ReleaseTexture(&packed);
}

}  // namespace
