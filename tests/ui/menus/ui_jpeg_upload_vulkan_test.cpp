// Downloaded JPEG pictures decoded into a menu image's texture on the Vulkan device (lavapipe
// without a GPU): drawn at its size the image shows the picture as libjpeg decodes it, a narrower
// picture sits centred on transparent black, and a picture that does not fit or does not decode
// leaves the old texels in place.

#include "ui/menus/ui_jpeg_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_image.h"
#include "render/resources/r_image_jpeg.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/jpeg_decode.h"
#include "support/jpeg_encode.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::Commands;
using q7test::Rgba;

constexpr uint32_t kWidth = 32, kHeight = 16;
constexpr uint16_t kImageW = 8, kImageH = 4;
constexpr uint8_t kOldTexel = 77;

// A smooth picture (JPEG keeps it within a few steps).
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(60 + 20 * x);
      p[1] = static_cast<uint8_t>(200 - 30 * y);
      p[2] = 120;
    }
  }
  return rgb;
}

std::vector<uint8_t> Jpeg(int w, int h, q7test::JpegForm form = {}) {
  return q7test::EncodeJpeg(Picture(w, h), w, h, form);
}

class UiJpegUploadVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The renderer's settings join the program's: wiping them all would leave the other menu
    // tests' cached settings dangling.
    static const bool mainReady = (Sys_InitMainThread(), true);
    (void)mainReady;
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
    R_RegisterDvars();
    R_CreateDeviceMutex();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    R_InitDynamicBuffers();
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, black));
    q7test::Prepare2DBackEnd(kWidth, kHeight);
    // The menu's image, registered as a zone holds it, every texel the old picture's.
    // A missing image is answered with the database's default, as in a running engine.
    TestRegister(ASSET_TYPE_IMAGE, "$white");
    image_ = static_cast<GfxImage*>(TestRegister(ASSET_TYPE_IMAGE, "iotd_image"));
    std::vector<uint8_t> texels(size_t{kImageW} * kImageH * 4, kOldTexel);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
    image_->format = GPU_FORMAT_R8G8B8A8_UNORM;
    image_->mapType = MAPTYPE_2D;
    image_->width = kImageW;
    image_->height = kImageH;
    image_->depth = 1;
    image_->arrayCount = 1;
    image_->mipCount = 1;
    image_->pixelSize = static_cast<uint32_t>(texels.size());
    const uint8_t* pixels = texels.data();
    R_LoadImageTexture(&pixels, image_);
    ASSERT_NE(R_ImageView(image_), nullptr);
  }
  void TearDown() override {
    if (image_) R_ReleaseTexture(image_);
    R_ReleaseTess2DResources();
    R_ShutdownDynamicBuffers();
    target_.Release();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
  }
  bool Upload(const std::vector<uint8_t>& jpeg, const char* name = "iotd_image") {
    return UI_UploadJpegToImage(name, jpeg.data(), static_cast<uint32_t>(jpeg.size()), scratch_.data(),
                                static_cast<uint32_t>(scratch_.size()));
  }
  // The image drawn at its size at (2, 2) as a menu draws a picture, then the image's texels.
  std::vector<Rgba> Shown() {
    MaterialTextureDef texture = {};
    texture.image = image_;
    Material material = {};
    material.textureCount = 1;
    material.textureTable = &texture;
    const uint8_t white[4] = {255, 255, 255, 255};
    Commands commands;
    commands.Pic(&material, 2, 2, kImageW, kImageH, white);
    R_ExecuteCommandsForCategory(commands.Finish(), nullptr, false);
    const std::vector<uint8_t> pixels = target_.Read();
    std::vector<Rgba> out;
    for (int y = 0; y < kImageH; y++) {
      for (int x = 0; x < kImageW; x++) {
        const uint8_t* p = &pixels[((size_t{2} + y) * kWidth + 2 + x) * 4];
        out.push_back({p[0], p[1], p[2], p[3]});
      }
    }
    return out;
  }
  void ExpectOldPicture() {
    const std::vector<Rgba> shown = Shown();
    for (const Rgba& p : shown) {
      EXPECT_EQ(p.r, kOldTexel);
      EXPECT_EQ(p.g, kOldTexel);
    }
  }

  q7test::OffscreenTarget target_;
  GfxImage* image_ = nullptr;
  std::vector<uint8_t> scratch_ = std::vector<uint8_t>(1 << 20);
};

// A picture of the image's own size fills it: every pixel as libjpeg decodes the same file.
TEST_F(UiJpegUploadVulkanTest, APictureOfTheImagesSizeIsShownAsDecoded) {
  const std::vector<uint8_t> jpeg = Jpeg(kImageW, kImageH);
  ASSERT_TRUE(Upload(jpeg));
  const q7test::DecodedJpeg want = q7test::DecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_EQ(want.width, kImageW);
  const std::vector<Rgba> shown = Shown();
  for (int y = 0; y < kImageH; y++) {
    for (int x = 0; x < kImageW; x++) {
      const uint8_t* w = &want.rgb[(static_cast<size_t>(y) * kImageW + x) * 3];
      const Rgba& got = shown[static_cast<size_t>(y) * kImageW + x];
      EXPECT_NEAR(got.r, w[0], 2) << x << "," << y;
      EXPECT_NEAR(got.g, w[1], 2) << x << "," << y;
      EXPECT_NEAR(got.b, w[2], 2) << x << "," << y;
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A 4 x 4 picture in the 8 x 4 image starts at column 2; the columns beside it are cleared.
TEST_F(UiJpegUploadVulkanTest, ANarrowerPictureIsCentredOnTransparentBlack) {
  const std::vector<uint8_t> jpeg = Jpeg(4, 4);
  ASSERT_TRUE(Upload(jpeg));
  const q7test::DecodedJpeg want = q7test::DecodeJpeg(jpeg.data(), jpeg.size());
  const std::vector<Rgba> shown = Shown();
  for (int y = 0; y < kImageH; y++) {
    for (int x = 0; x < kImageW; x++) {
      const Rgba& got = shown[static_cast<size_t>(y) * kImageW + x];
      if (x < 2 || x >= 6) {
        EXPECT_EQ(got.r + got.g + got.b, 0) << x << "," << y;
      } else {
        const uint8_t* w = &want.rgb[(static_cast<size_t>(y) * 4 + (x - 2)) * 3];
        EXPECT_NEAR(got.r, w[0], 2) << x << "," << y;
        EXPECT_NEAR(got.g, w[1], 2) << x << "," << y;
      }
    }
  }
}

// Refused pictures change nothing: the old texels stay.
TEST_F(UiJpegUploadVulkanTest, APictureThatDoesNotFitOrDecodeKeepsTheOldOne) {
  std::vector<uint8_t> truncated = Jpeg(kImageW, kImageH);
  truncated.resize(truncated.size() / 2);
  q7test::JpegForm grey;
  grey.grey = true;
  q7test::JpegForm progressive;
  progressive.progressive = true;
  struct Case {
    const char* what;
    std::vector<uint8_t> jpeg;
    const char* name;
  } const cases[] = {
      {"one pixel wider", Jpeg(kImageW + 1, kImageH), "iotd_image"},
      {"one pixel taller", Jpeg(kImageW, kImageH + 1), "iotd_image"},
      {"huge dimensions", Jpeg(4000, 3000, {.quality = 10}), "iotd_image"},
      {"cut in half", truncated, "iotd_image"},
      {"grey", Jpeg(kImageW, kImageH, grey), "iotd_image"},
      {"progressive", Jpeg(kImageW, kImageH, progressive), "iotd_image"},
      {"not a JPEG", std::vector<uint8_t>(200, 0x5A), "iotd_image"},
      {"no such image", Jpeg(kImageW, kImageH), "no_such_image"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Upload(c.jpeg, c.name)) << c.what;
    ExpectOldPicture();
  }
}

// The content of the day hands its picture to the renderer, which passes it to the menus' upload.
TEST_F(UiJpegUploadVulkanTest, TheRenderersJpegImageGoesThroughTheUpload) {
  const std::vector<uint8_t> jpeg = Jpeg(kImageW, kImageH);
  Image_SetJpegUploader(nullptr);
  EXPECT_FALSE(Image_CreateFromJpegData("iotd_image", jpeg.data(), static_cast<uint32_t>(jpeg.size()),
                                        scratch_.data(), static_cast<uint32_t>(scratch_.size())));
  Image_SetJpegUploader(UI_UploadJpegToImage);
  EXPECT_TRUE(Image_CreateFromJpegData("iotd_image", jpeg.data(), static_cast<uint32_t>(jpeg.size()),
                                       scratch_.data(), static_cast<uint32_t>(scratch_.size())));
  EXPECT_NE(Shown()[0].r, kOldTexel);
  Image_SetJpegUploader(nullptr);
}

TEST(UiJpegColumnOffsetTest, CentresInsideTheImage) {
  struct Case {
    int iw, ih, jw, jh, x;
  } const cases[] = {
      {8, 4, 8, 4, 0},    // same size
      {8, 4, 4, 2, 0},    // same aspect ratio
      {8, 4, 4, 4, 2},    // narrower: centred
      {8, 4, 2, 4, 3},
      {8, 4, 8, 2, 0},    // wider aspect of a smaller height: kept at the left edge
      {512, 256, 100, 256, 206},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UI_JpegColumnOffset(c.iw, c.ih, c.jw, c.jh), c.x) << c.iw << "x" << c.ih << " " << c.jw << "x" << c.jh;
  }
}

}  // namespace
