// Image records and their textures on the recording device: sizes and chains, the map kinds,
// the typeless and sRGB views, the switch that makes nothing, the tally, and zone texels that do
// not fit their record.

#include "render/resources/r_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

class ImageTest : public RecordingDeviceTest {
 protected:
  static GfxImage Named(const char* name) {
    GfxImage image{};
    image.name = name;
    return image;
  }
};

TEST(ImageSizeTest, MipCountsAndChainSizes) {
  EXPECT_EQ(R_ImageMipCount(0, 1, 1, 1), 1u);
  EXPECT_EQ(R_ImageMipCount(0, 1024, 512, 1), 11u);
  EXPECT_EQ(R_ImageMipCount(0, 2048, 4, 1), 12u);
  EXPECT_EQ(R_ImageMipCount(0, 4, 4, 64), 7u);
  EXPECT_EQ(R_ImageMipCount(IMG_FLAG_NOMIPMAPS, 1024, 1024, 1), 1u);
  struct Case {
    uint32_t flags, format, w, h, d, layers, bytes;
  };
  const Case cases[] = {
      {0, 71, 4, 4, 1, 1, 24},                       // three one-block levels of BC1
      {0, 77, 8, 8, 1, 1, 16 * 4 + 16 + 16 + 16},    // BC3: 2 x 2 blocks, then one block per level
      {0, 28, 4, 2, 1, 1, 32 + 8 + 4},               // 4 x 2, 2 x 1, 1 x 1
      {IMG_FLAG_NOMIPMAPS, 61, 3, 1, 1, 1, 4},       // 3 bytes raised to 4
      {IMG_FLAG_MAP_CUBE, 28, 2, 2, 1, 1, 6 * (16 + 4)},
      {IMG_FLAG_MAP_ARRAY, 28, 1, 1, 1, 5, 5 * 4},
      {0, 1, 64, 64, 1, 1, 0},                       // a format without a size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(R_TextureChainMemorySize(c.flags, c.format, c.w, c.h, c.d, c.layers), c.bytes);
  }
  EXPECT_EQ(R_GetCubeSrgbFormat(28), 29u);
  EXPECT_EQ(R_GetCubeSrgbFormat(27), 27u);
  EXPECT_EQ(R_GetSrgbFormat(97), 99u);
  EXPECT_EQ(R_GetLinearFormat(97), 98u);
}

TEST(ImageSizeTest, PicmipShrinksOnlyTheEstimateItNames) {
  GfxImage image{};
  reinterpret_cast<uint8_t*>(&image)[33] = 1;  // picmip of the second estimate
  R_UpdateImageMemorySizes(&image, IMG_FLAG_NOMIPMAPS, 28, 64, 64, 1, 1);
  EXPECT_EQ(R_ImageMemorySize(&image, 0), 64u * 64 * 4);
  EXPECT_EQ(R_ImageMemorySize(&image, 1), 32u * 32 * 4);
  R_UpdateImageMemorySizes(&image, IMG_FLAG_NOMIPMAPS | IMG_FLAG_IGNORE_PICMIP, 28, 64, 64, 1, 1);
  EXPECT_EQ(R_ImageMemorySize(&image, 1), 64u * 64 * 4);
}

TEST(ImageSizeTest, UsageFollowsTheFlagWord) {
  uint32_t usage, bind, cpu;
  R_ImageFlagsToUsage(0, &usage, &bind, &cpu);
  EXPECT_EQ(bind, GPU_TEXTURE_SHADER_RESOURCE);
  R_ImageFlagsToUsage(0xC2000000, &usage, &bind, &cpu);
  EXPECT_EQ(bind, GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_DEPTH_STENCIL);
  R_ImageFlagsToUsage(0x2000000, &usage, &bind, &cpu);
  EXPECT_EQ(bind, GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_UNORDERED_ACCESS);
  R_ImageFlagsToUsage(0x20001000, &usage, &bind, &cpu);
  EXPECT_EQ(bind, GPU_TEXTURE_STAGING);
  EXPECT_EQ(cpu, uint32_t{IMG_FLAG_CPU_WRITE});
}

// Each kind fills its record, makes its texture and default view and tallies the whole chain;
// a cube of 28 is stored and viewed as 29.
TEST_F(ImageTest, EveryMapKindIsMadeViewedAndTallied) {
  struct Case {
    uint32_t flags, w, h, d, layers;
    uint8_t mapType;
    uint32_t viewFormat;
  };
  const Case cases[] = {
      {IMG_FLAG_NOMIPMAPS, 8, 8, 1, 1, MAPTYPE_2D, 28},
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_CUBE, 8, 8, 1, 1, MAPTYPE_CUBE, 29},
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_3D, 8, 8, 4, 1, MAPTYPE_3D, 28},
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_ARRAY, 8, 8, 1, 3, MAPTYPE_2D_ARRAY, 28},
      {IMG_FLAG_NOMIPMAPS | 0x18000, 8, 1, 1, 1, MAPTYPE_1D, 28},  // any other selector: 1-D
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapType);
    GfxImage image = Named("kind");
    const uint64_t before = R_GetImageTextureTally();
    R_InitImage(&image, c.w, c.h, c.d, c.layers, c.flags, 28, "other name", nullptr);
    EXPECT_STREQ(image.name, "kind");  // a name set before stays
    EXPECT_EQ(image.mapType, c.mapType);
    EXPECT_EQ(image.mipCount, 1);
    ASSERT_NE(R_ImageTexture(&image), nullptr);
    ASSERT_NE(R_ImageView(&image), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(Gpu_GetViewFormat(R_ImageView(&image))), c.viewFormat);
    const uint64_t faces = c.mapType == MAPTYPE_CUBE ? 6 : c.layers;
    EXPECT_EQ(R_GetImageTextureTally() - before, uint64_t{c.w} * c.h * c.d * 4 * faces);
    R_ReleaseTexture(&image);
    EXPECT_EQ(R_GetImageTextureTally(), before);
    EXPECT_EQ(R_ImageTexture(&image), nullptr);
    R_ReleaseTexture(&image);  // a second release finds nothing
    EXPECT_EQ(R_GetImageTextureTally(), before);
    EXPECT_EQ(image.width, c.w);  // the record outlives its objects
  }
}

// The creators other than 2-D report nothing when the device refuses: the texture stays null,
// unviewed and untallied. The recording device refuses anything above 1 GiB.
TEST_F(ImageTest, ARefusedCreationLeavesNothingBehind) {
  struct Case {
    uint32_t flags, w, h, d, layers;
  };
  const Case cases[] = {
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_3D, 2048, 2048, 128, 1},
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_ARRAY, 8192, 8192, 1, 8},
      {IMG_FLAG_NOMIPMAPS | IMG_FLAG_MAP_CUBE, 16384, 16384, 1, 1},
      {IMG_FLAG_NOMIPMAPS | 0x38000, 0, 1, 1, 1},  // 1-D of no texels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    GfxImage image = Named("refused");
    const uint64_t before = R_GetImageTextureTally();
    const int views = Gpu_CountRecords("CreateShaderResourceView");
    R_InitImage(&image, c.w, c.h, c.d, c.layers, c.flags, 28, "refused", nullptr);
    EXPECT_EQ(R_ImageTexture(&image), nullptr);
    EXPECT_EQ(R_ImageView(&image), nullptr);
    EXPECT_EQ(R_GetImageTextureTally(), before);
    EXPECT_EQ(Gpu_CountRecords("CreateShaderResourceView"), views);
  }
}

// A refused 2-D texture stops the game, naming the image, its size and format.
using ImageDeathTest = ImageTest;

TEST_F(ImageDeathTest, ARefusedTwoDTextureIsFatalWithItsSizeAndFormat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        GfxImage image = Named("refused_2d");
        R_InitImage(&image, 32768, 16384, 1, 1, IMG_FLAG_NOMIPMAPS, 28, "refused_2d", nullptr);
        exit(0);
      },
      ::testing::ExitedWithCode(255), "Create2DTexture\\( refused_2d, 32768, 16384, 0, 28 \\) failed: 80004005 = ");
}

TEST_F(ImageTest, TheSwitchOffFillsTheRecordOnly) {
  Dvar_SetBool(Dvar_FindByHash(Dvar_HashName("r_textureCreation")), false);
  GfxImage image{};
  const uint64_t before = R_GetImageTextureTally();
  R_InitImage(&image, 1024, 512, 1, 1, 0, 71, "switched_off", nullptr);
  EXPECT_STREQ(image.name, "switched_off");
  EXPECT_EQ(image.mipCount, 11);
  EXPECT_EQ(image.format, 71u);
  EXPECT_EQ(R_ImageTexture(&image), nullptr);
  EXPECT_EQ(R_ImageView(&image), nullptr);
  EXPECT_EQ(R_GetImageTextureTally(), before);
  EXPECT_EQ(Gpu_CountRecords("CreateTexture"), 0);
  Dvar_SetBool(Dvar_FindByHash(Dvar_HashName("r_textureCreation")), true);
}

// Bits 25, 30 and 31: a typeless texture bound for depth, read through the readable format.
TEST_F(ImageTest, ADepthTargetIsTypelessWithAReadableView) {
  GfxImage image{};
  R_InitDepthTargetImage(&image, 64, 32, 0, GPU_FORMAT_D32_FLOAT, "depth");
  ASSERT_NE(R_ImageTexture(&image), nullptr);
  EXPECT_EQ(Gpu_CountRecords("CreateTexture2D 64x32x1 layers=1 mips=1 format=39 bind=0x6"), 1);
  EXPECT_EQ(Gpu_GetViewFormat(R_ImageView(&image)), GPU_FORMAT_R32_FLOAT);
  EXPECT_EQ(image.mipCount, 1);
  R_ReleaseTexture(&image);
}

// The sRGB and linear views of one texture are exchanged, the second made once.
TEST_F(ImageTest, TheSrgbViewIsMadeOnceAndExchanged) {
  GfxImage image{};
  R_InitImage(&image, 4, 4, 1, 1, IMG_FLAG_NOMIPMAPS | IMG_FLAG_TYPELESS, 28, "colour", nullptr);
  GpuView* linear = R_ImageView(&image);
  ASSERT_NE(linear, nullptr);
  R_SetImageSrgbView(&image, 1);
  GpuView* srgb = R_ImageView(&image);
  EXPECT_EQ(Gpu_GetViewFormat(srgb), GPU_FORMAT_R8G8B8A8_UNORM_SRGB);
  EXPECT_EQ(R_ImageAlternateView(&image), linear);
  const int views = Gpu_CountRecords("CreateShaderResourceView");
  R_SetImageSrgbView(&image, 1);
  R_SetImageSrgbView(&image, 0);
  EXPECT_EQ(R_ImageView(&image), linear);
  R_SetImageSrgbView(&image, 1);
  EXPECT_EQ(R_ImageView(&image), srgb);
  EXPECT_EQ(Gpu_CountRecords("CreateShaderResourceView"), views);
  R_ReleaseTexture(&image);
  EXPECT_EQ(R_ImageAlternateView(&image), nullptr);
}

// A zone image whose record the texels fill becomes a texture whose subresources are those
// texels, face by face and mip by mip.
TEST_F(ImageTest, ALoadedImageTakesItsTexelsFaceByFace) {
  std::vector<uint8_t> texels(6 * (16 + 4 + 1) * 4);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>(i * 7);
  GfxImage image{};
  image.name = "cube";
  image.format = 28;
  image.mapType = MAPTYPE_CUBE;
  image.width = image.height = 4;
  image.depth = 1;
  image.mipCount = 3;
  image.pixelSize = static_cast<uint32_t>(texels.size());
  const uint8_t* pixels = texels.data();
  const uint64_t before = R_GetImageTextureTally();
  R_LoadImageTexture(&pixels, &image);
  ASSERT_NE(R_ImageTexture(&image), nullptr);
  EXPECT_EQ(Gpu_CountRecords("CreateTextureCube 4x4x1 layers=6 mips=3 format=29"), 1);
  EXPECT_EQ(R_GetImageTextureTally() - before, texels.size());
  GpuMapped mapped{};
  ASSERT_TRUE(Gpu_MapTexture(R_ImageTexture(&image), 0, GPU_MAP_READ, &mapped));
  EXPECT_EQ(memcmp(mapped.data, texels.data(), texels.size()), 0);
  Gpu_UnmapTexture(R_ImageTexture(&image), 0);
  R_ReleaseTexture(&image);
}

TEST_F(ImageTest, ZoneTexelsThatDoNotFitTheRecordAreRefused) {
  uint8_t texels[64] = {};
  const uint8_t* pixels = texels;
  struct Case {
    uint32_t format;
    uint8_t mapType;
    uint16_t w, h, d;
    uint8_t mips;
    uint32_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {71, MAPTYPE_2D, 4, 4, 1, 3, 16, "needs 24 bytes"},  // a BC1 chain is 24
      {28, MAPTYPE_2D, 2, 2, 1, 3, 20, "has 3 mips"},       // 2 x 2 has two levels
      {28, 9, 2, 2, 1, 1, 16, "unknown map type"},
      {3, MAPTYPE_2D, 2, 2, 1, 1, 16, "unknown format"},
      {28, MAPTYPE_CUBE, 4, 2, 1, 1, 64, "invalid size"},
      {28, MAPTYPE_2D, 0, 2, 1, 1, 0 + 1, "invalid size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GfxImage image{};
    image.name = "bad_image";
    image.format = c.format;
    image.mapType = c.mapType;
    image.width = c.w;
    image.height = c.h;
    image.depth = c.d;
    image.mipCount = c.mips;
    image.pixelSize = c.bytes;
    Q7_EXPECT_COM_ERROR(R_LoadImageTexture(&pixels, &image), ERR_DROP, c.text);
    EXPECT_EQ(R_ImageTexture(&image), nullptr);
  }
  GfxImage good{};
  good.name = "bc1";
  good.format = 71;
  good.mapType = MAPTYPE_2D;
  good.width = good.height = good.depth = 4;
  good.depth = 1;
  good.mipCount = 3;
  good.pixelSize = 24;
  R_LoadImageTexture(&pixels, &good);
  EXPECT_NE(R_ImageTexture(&good), nullptr);
  R_ReleaseTexture(&good);
}

}  // namespace
