// The 2-D batch drawn by the Vulkan device (lavapipe without a GPU) into an offscreen target,
// read back and compared with values computed here: pictures from an image's texels and a text
// line from the glyphs FreeType gives for its font, with the validation layers watching.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_standin.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "render/resources/r_vulkan_pass_fixture.h"
#include "support/render_recording_fixture.h"
#include "support/test_fonts.h"

namespace {

using q7test::Commands;
using q7test::Rgba;
using q7test::TestImage;

constexpr uint32_t kWidth = 96, kHeight = 48;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf";

class Tess2DVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    R_InitBuiltinImages();  // the glyphs are drawn from the glyph-cache image
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, black));
    q7test::Prepare2DBackEnd(kWidth, kHeight);
    R_ClearTess2DDrawLog();
  }
  void TearDown() override {
    R_ReleaseTess2DResources();
    R_ShutdownBuiltinImages();
    R_ShutdownDynamicBuffers();
    target_.Release();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  void Run(Commands* commands) {
    R_ExecuteCommandsForCategory(commands->Finish(), nullptr, false);
    pixels_ = target_.Read();
    ASSERT_EQ(pixels_.size(), size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
  Rgba Pixel(int x, int y) const {
    const uint8_t* p = &pixels_[(size_t{static_cast<size_t>(y)} * kWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Colour channels within one step of the expected ones (blending rounds).
  void ExpectPixel(int x, int y, Rgba want) const {
    Rgba got = Pixel(x, y);
    EXPECT_NEAR(got.r, want.r, 1) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 1) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 1) << "at " << x << "," << y;
  }

  q7test::OffscreenTarget target_;
  std::vector<uint8_t> pixels_;
};

// Texel (x, y) of a 4 x 4 picture is its own colour; drawn at its size every pixel is one texel;
// the same picture half transparent over black is half as bright; around them the clear colour
// stays; a material without an image draws its colour alone, and so does one whose image claims
// more texels than it holds (nothing past its data is read).
TEST_F(Tess2DVulkanTest, PicturesShowTheirTexelsTintedAndBlended) {
  TestImage picture(4, 4);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      uint8_t* t = &picture.texels[(y * 4 + x) * 4];
      t[0] = static_cast<uint8_t>(40 + 60 * x);
      t[1] = static_cast<uint8_t>(30 + 70 * y);
      t[2] = static_cast<uint8_t>(200 - 40 * x);
      t[3] = 255;
    }
  }
  Material plain{};
  TestImage lying(2, 2);
  lying.image.width = lying.image.height = 64;
  const uint8_t white[4] = {255, 255, 255, 255};
  const uint8_t half[4] = {255, 255, 255, 128};
  const uint8_t orange[4] = {255, 128, 0, 255};
  Commands commands;
  commands.Pic(&picture.material, 8, 4, 4, 4, white);
  commands.Pic(&picture.material, 20, 4, 4, 4, half);
  commands.Pic(&plain, 40, 10, 6, 3, orange);
  commands.Pic(&lying.material, 60, 20, 3, 3, orange);
  Run(&commands);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      const Rgba t = picture.Texel(x, y);
      ExpectPixel(8 + x, 4 + y, t);
      ExpectPixel(20 + x, 4 + y, {t.r * 128 / 255, t.g * 128 / 255, t.b * 128 / 255, 255});
    }
  }
  for (int y = 10; y < 13; y++) {
    for (int x = 40; x < 46; x++) ExpectPixel(x, y, {255, 128, 0, 255});
  }
  for (int y = 20; y < 23; y++) {
    for (int x = 60; x < 63; x++) ExpectPixel(x, y, {255, 128, 0, 255});
  }
  const int outside[][2] = {{7, 4}, {12, 4}, {8, 3}, {8, 8}, {19, 5}, {24, 5}, {39, 10}, {46, 12}, {40, 13}};
  for (const auto& p : outside) ExpectPixel(p[0], p[1], {0, 0, 0, 255});
}

// A text line in the debug font: every pixel is the glyph's coverage (as FreeType's own renderer
// rasterises it with the font sized to that real height) times the text colour, glyph after glyph
// at the pen's advance, the glyph's top (ascender - bearing) below the line's top at y - height.
TEST_F(Tess2DVulkanTest, ATextLineShowsItsGlyphsCoverage) {
  if (!q7test::RegisterTestFonts()) GTEST_SKIP() << "fonts-firacode is not installed";
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 16);
  const std::string text = "Hi q7";
  const int penX = 10, baseline = 30;
  const uint8_t green[4] = {0, 255, 0, 255};
  Commands commands;
  commands.Text(font, text, penX, baseline, green);
  Run(&commands);

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, kFontFile, 0, &face), 0);
  FT_Size_RequestRec request = {};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = 16 * 64;
  ASSERT_EQ(FT_Request_Size(face, &request), 0);
  const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
  std::vector<int> expected(size_t{kWidth} * kHeight, 0);
  int pen = penX;
  for (char c : text) {
    ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned row = 0; row < b.rows; row++) {
      for (unsigned col = 0; col < b.width; col++) {
        const int x = pen + face->glyph->bitmap_left + static_cast<int>(col);
        const int y = baseline - 16 + ascender - face->glyph->bitmap_top + static_cast<int>(row);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < static_cast<int>(kWidth) && y < static_cast<int>(kHeight));
        expected[y * kWidth + x] = b.buffer[row * b.pitch + col];
      }
    }
    pen += static_cast<int>(face->glyph->advance.x / 64);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  int lit = 0;
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) {
      ExpectPixel(static_cast<int>(x), static_cast<int>(y), {0, expected[y * kWidth + x], 0, 255});
      if (expected[y * kWidth + x] > 128) lit++;
    }
  }
  EXPECT_GT(lit, 20) << "the glyphs have ink";
}

// The back end's frame as the render thread runs it: the window's back buffer bound as the frame
// buffer target, the scene stage's clear, then the frame's command list: the picture lands in the
// back buffer over the clear colour.
TEST(Tess2DFrameVulkanTest, TheFramesListDrawsIntoTheWindowsBackBuffer) {
  constexpr uint32_t kW = 64, kH = 32;
  q7test::PrepareRendererForDevice();
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  GfxWindowTarget* window = q7test::StartVulkanDisplay(kW, kH);
  ASSERT_NE(window->swapChain, nullptr);
  R_SetDeviceStateForTest(true, false);

  TestImage picture(2, 2);
  const uint8_t texels[16] = {250, 10, 10, 255, 10, 250, 10, 255, 10, 10, 250, 255, 250, 250, 250, 255};
  memcpy(picture.texels.data(), texels, sizeof(texels));
  const uint8_t white[4] = {255, 255, 255, 255};
  Commands commands;
  commands.Pic(&picture.material, 30, 10, 2, 2, white);
  GfxBackEndData data = {};
  data.commandList = commands.Finish();
  data.issueFlags = GFX_ISSUE_BEGIN_DONE | GFX_ISSUE_PRESENT;
  data.issued = 1;
  R_RunBackEndFrame(&data);

  GpuTextureDesc stagingDesc = {kW, kH, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
  GpuTexture* staging = Gpu_CreateTexture(&stagingDesc, nullptr);
  ASSERT_NE(staging, nullptr);
  Gpu_CopyResource(nullptr, staging, Gpu_GetSwapChainBuffer(window->swapChain, 0));
  GpuMapped mapped;
  ASSERT_TRUE(Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped));
  auto at = [&](int x, int y) { return static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch + x * 4; };
  for (int i = 0; i < 4; i++) {
    const uint8_t* p = at(30 + i % 2, 10 + i / 2);
    EXPECT_EQ(memcmp(p, &texels[i * 4], 3), 0)
        << "texel " << i << ": " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
  }
  const int around[][2] = {{0, 0}, {29, 10}, {32, 11}, {30, 9}, {31, 12}, {63, 31}};
  for (const auto& a : around) {
    EXPECT_EQ(memcmp(at(a[0], a[1]), R_STANDIN_CLEAR_RGB, 3), 0) << a[0] << "," << a[1];
  }
  Gpu_UnmapTexture(staging, 0);
  Gpu_ReleaseTexture(staging);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  R_SetDeviceStateForTest(false, false);
  q7test::StopSquareVulkanDisplay(window);
}

}  // namespace
