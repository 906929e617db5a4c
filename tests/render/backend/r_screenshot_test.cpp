/*
 * Checks the read-back of render targets into CPU memory, the in-place image resampler, the colour
 * lookup strip and the filter for screenshot names. The read-back tests share a fixture that
 * paints the back buffer with a picture whose bytes follow from the coordinates, so an expected
 * pixel can be worked out by hand. They read regions of it plain, or through the variant that
 * leaves room for a header and swaps two channels. The remaining tests need no device: they run
 * one function on a byte vector or a string and compare the result.
 */
#include "render/backend/r_screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_init.h"

namespace {

// The back buffer of the fixture's 1280 x 720 swap chain, filled with a known picture:
// R = x, G = y, B = x + y, A = 200 (low bytes).
class ReadBackTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    GfxWindowTarget* window = R_GetWindowTarget(0);
    window->bufferWidth = 1280;
    window->bufferHeight = 720;
    // Reads are refused while the first flag is false, so it is raised before any test body runs.
    // The flag is not held in the fixture, which is why TearDown lowers it again.
    R_SetDeviceStateForTest(true, false);
    std::vector<uint8_t> texels(1280 * 720 * 4);
    for (uint32_t y = 0; y < 720; y++) {
      for (uint32_t x = 0; x < 1280; x++) {
        // Rows are packed at 1280 * 4 bytes, the pitch handed to the upload: texel (10, 5) starts
        // at byte (5 * 1280 + 10) * 4 = 25640.
        uint8_t* p = &texels[(y * 1280 + x) * 4];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x + y);
        p[3] = 200;
      }
    }
    Gpu_UpdateTexture(nullptr, Gpu_GetSwapChainBuffer(window->swapChain, 0), 0, nullptr, texels.data(), 1280 * 4);
  }
  void TearDown() override {
    R_SetDeviceStateForTest(false, false);
    BackEndPassTest::TearDown();
  }
};

TEST_F(ReadBackTest, TheBackBufferRegionComesBackInReadOrderAndSwapped) {
  uint8_t rgb[3 * 2 * 3];
  ASSERT_TRUE(R_ReadRenderTargetPixels(R_RENDERTARGET_FRAME_BUFFER, 10, 5, 3, 2, 3, rgb));
  // Two rows of three pixels, packed without padding: the second row starts at byte 9 with x 10, y
  // 6 and their sum 16.
  const uint8_t expected[] = {10, 5, 15, 11, 5, 16, 12, 5, 17, 10, 6, 16, 11, 6, 17, 12, 6, 18};
  EXPECT_EQ(0, memcmp(rgb, expected, sizeof(expected)));

  uint8_t rgba[4];
  // The last texel of the target, so the region ends exactly on both edges and is still accepted.
  // Its low bytes are 255, 207 and 206.
  ASSERT_TRUE(R_ReadRenderTargetPixels(R_RENDERTARGET_FRAME_BUFFER, 1279, 719, 1, 1, 4, rgba));
  EXPECT_EQ(rgba[0], static_cast<uint8_t>(1279));
  EXPECT_EQ(rgba[1], static_cast<uint8_t>(719));
  EXPECT_EQ(rgba[2], static_cast<uint8_t>(1279 + 719));
  EXPECT_EQ(rgba[3], 200);

  // After the header, bytes 0 and 2 exchanged; -1 is the whole width.
  uint8_t* swapped = R_ReadPixelsSwapped(R_RENDERTARGET_FRAME_BUFFER, 0, 3, -1, 1, 3, 18, 0);
  // The pixels start after the 18 header bytes, so pixel 7 of the row is at 18 + 21. Pixel 1279
  // can only be there if the width -1 became 1280.
  ASSERT_NE(swapped, nullptr);
  EXPECT_EQ(swapped[18 + 7 * 3 + 0], 10);  // x 7 + y 3
  EXPECT_EQ(swapped[18 + 7 * 3 + 1], 3);
  EXPECT_EQ(swapped[18 + 7 * 3 + 2], 7);
  EXPECT_EQ(swapped[18 + 1279 * 3 + 2], static_cast<uint8_t>(1279));
  // The returned buffer belongs to the caller and is released with free.
  free(swapped);
}

TEST_F(ReadBackTest, RegionsOutsideTheTargetAndUnsupportedSizesAreRefused) {
  struct Case {
    // The first two regions start inside but end one past an edge (1279 + 2 = 1281, 719 + 2 =
    // 721). Then come a negative origin, an empty width and two pixel sizes that are not offered
    // for this target.
    int x, y, w, h, bytesPerPixel;
  } cases[] = {
      {1279, 0, 2, 1, 3}, {0, 719, 1, 2, 3}, {-1, 0, 1, 1, 3}, {0, 0, 0, 1, 3}, {0, 0, 1, 1, 2}, {0, 0, 1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " " << c.bytesPerPixel);
    uint8_t out[64] = {};
    EXPECT_FALSE(R_ReadRenderTargetPixels(R_RENDERTARGET_FRAME_BUFFER, c.x, c.y, c.w, c.h, c.bytesPerPixel, out));
  }
  EXPECT_EQ(R_ReadPixelsSwapped(R_RENDERTARGET_FRAME_BUFFER, 1280, 0, 1, 1, 3, 18, 0), nullptr);
  // The region read below is valid in itself, so only the lowered device flag can make the call
  // fail.
  R_SetDeviceStateForTest(false, false);
  uint8_t out[3];
  EXPECT_FALSE(R_ReadRenderTargetPixels(R_RENDERTARGET_FRAME_BUFFER, 0, 0, 1, 1, 3, out));
}

// Half-float texels become B, G, R (, A): as bytes of value x 255 keeping the low 8 bits, or as
// the raw halves.
TEST_F(ReadBackTest, HalfFloatTargetsComeBackAsBgrBytesOrHalves) {
  // The count doubles as "none found", which the assertion after the loop relies on.
  GfxRenderTargetId id = R_RENDERTARGET_COUNT;
  for (uint32_t t = 0; t < R_RENDERTARGET_COUNT; t++) {
    const GfxRenderTarget* rt = R_GetRenderTarget(static_cast<GfxRenderTargetId>(t));
    if (rt->format == GPU_FORMAT_R16G16B16A16_FLOAT && rt->image && rt->image->texture && rt->mipLevel == 0) {
      id = static_cast<GfxRenderTargetId>(t);
      break;
    }
  }
  ASSERT_NE(id, R_RENDERTARGET_COUNT) << "no half-float target";
  const GfxImageResource* image = R_GetRenderTarget(id)->image;
  // R 1.0, G 0.5, B 2.0, A a denormal.
  const uint16_t texel[4] = {0x3C00, 0x3800, 0x4000, 0x0001};
  std::vector<uint16_t> halves(static_cast<size_t>(image->width) * image->height * 4);
  for (size_t i = 0; i < halves.size(); i += 4) memcpy(&halves[i], texel, sizeof(texel));
  // Four halves make 8 bytes per texel, hence the pitch. The whole level is filled, so the texel
  // read does not depend on earlier contents.
  Gpu_UpdateTexture(nullptr, image->texture, 0, nullptr, halves.data(), image->width * 8u);

  uint8_t bytes[4];
  ASSERT_TRUE(R_ReadRenderTargetPixels(id, 0, 0, 1, 1, 4, bytes));
  EXPECT_EQ(bytes[0], 254);  // B: 510 & 0xFF
  EXPECT_EQ(bytes[1], 127);  // G: 127.5
  EXPECT_EQ(bytes[2], 255);  // R
  EXPECT_EQ(bytes[3], 0);    // A: a denormal is 0
  // Six bytes per pixel asks for the raw halves of B, G and R; alpha is dropped.
  uint16_t raw[3];
  ASSERT_TRUE(R_ReadRenderTargetPixels(id, 0, 0, 1, 1, 6, reinterpret_cast<uint8_t*>(raw)));
  EXPECT_EQ(raw[0], 0x4000);
  EXPECT_EQ(raw[1], 0x3800);
  EXPECT_EQ(raw[2], 0x3C00);
}

// One channel value per pixel, as 3-byte pixels.
std::vector<uint8_t> Pixels(const std::vector<uint8_t>& values, size_t capacity) {
  // The capacity is in pixels and may exceed the number of values, which leaves room for the
  // resampler to enlarge in place. It must not be smaller.
  std::vector<uint8_t> out(capacity * 3, 0);
  for (size_t i = 0; i < values.size(); i++) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = values[i];
  return out;
}
std::vector<uint8_t> Channel(const std::vector<uint8_t>& pixels, size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; i++) out.push_back(pixels[i * 3]);
  return out;
}

// Each result is the overlap-weighted mean, rounded to nearest: (200 + 255) / 2 = 227.5 gives 228,
// and 3 to 2 gives (2 * 0 + 90) / 3 = 30 and (90 + 2 * 180) / 3 = 150.
TEST(ResampleImageTest, ShrinkingAveragesByOverlapAndRounds) {
  struct Case {
    const char* what;
    int srcW, srcH, dstW, dstH;
    std::vector<uint8_t> src, expected;
  } cases[] = {
      {"4 to 2", 4, 1, 2, 1, {0, 100, 200, 255}, {50, 228}},
      // Six units: each source sample covers two, each destination three.
      {"3 to 2", 3, 1, 2, 1, {0, 90, 180}, {30, 150}},
      {"a column 3 to 2", 1, 3, 1, 2, {0, 90, 180}, {30, 150}},
      // Rows first (each pair of columns), then columns (each pair of rows).
      {"4 x 4 to 2 x 2", 4, 4, 2, 2, {0, 20, 40, 60, 20, 40, 60, 80, 100, 120, 140, 160, 120, 140, 160, 180},
       {20, 60, 120, 160}},
      {"equal sizes unchanged", 2, 2, 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pixels = Pixels(c.src, c.src.size());
    R_ResampleImage(c.srcW, c.srcH, c.dstW, c.dstH, 3, pixels.data());
    EXPECT_EQ(Channel(pixels, c.expected.size()), c.expected);
  }
}

// Enlarging mixes neighbours: the ends keep their values and a ramp stays a ramp.
TEST(ResampleImageTest, EnlargingKeepsTheEndsAndTheOrder) {
  // Only four pixels are filled; the buffer has to hold the 16 of the result as well, because
  // source and destination are the same memory.
  std::vector<uint8_t> pixels = Pixels({0, 80, 160, 240}, 64);
  R_ResampleImage(4, 1, 16, 1, 3, pixels.data());
  std::vector<uint8_t> row = Channel(pixels, 16);
  EXPECT_EQ(row.front(), 0);
  EXPECT_EQ(row.back(), 240);
  for (size_t i = 1; i < row.size(); i++) EXPECT_LE(row[i - 1], row[i]) << i;
  // Every channel alike, the fourth byte of 4-byte pixels untouched.
  std::vector<uint8_t> rgba = {10, 20, 30, 7, 50, 60, 70, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  R_ResampleImage(2, 1, 4, 1, 4, rgba.data());
  EXPECT_EQ(rgba[0], 10);
  EXPECT_EQ(rgba[12 + 2], 70);
  EXPECT_EQ(rgba[3], 7);
}

TEST(ColorLookupStripTest, TheCubeFillsTheTopLeftCornerOnly) {
  const int width = 1100, height = 40;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x11);
  R_WriteColorLookupStrip(pixels.data(), width, 3);
  // Blue selects one of 32 tiles side by side, red is the column within the tile and green the
  // row. A level n becomes n * 255 / 31 rounded, so 5 gives 41 and 16 gives 132.
  auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; };
  struct Case {
    int r, g, b;
    uint8_t expectB, expectG, expectR;
  } cases[] = {
      {0, 0, 0, 0, 0, 0}, {5, 0, 31, 255, 0, 41}, {31, 31, 31, 255, 255, 255}, {1, 16, 2, 16, 132, 8},
  };
  for (const Case& c : cases) {
    const uint8_t* p = at(32 * c.b + c.r, c.g);
    EXPECT_EQ(p[0], c.expectB) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(p[1], c.expectG);
    EXPECT_EQ(p[2], c.expectR);
  }
  // The strip is 32 * 32 = 1024 pixels wide and 32 high, so these are the first pixels to its
  // right and below it.
  EXPECT_EQ(at(1024, 0)[0], 0x11);
  EXPECT_EQ(at(0, 32)[0], 0x11);
  // A screen narrower than the strip keeps its pixels.
  std::vector<uint8_t> narrow(1000 * 32 * 3, 0x22);
  R_WriteColorLookupStrip(narrow.data(), 1000, 3);
  EXPECT_EQ(narrow[3 * 999], 0x22);
}

TEST(ScreenshotNameTest, NamesThatLeaveTheFolderAreRefused) {
  // A single dot is accepted, while two in a row, a double colon, either slash and the empty name
  // are refused.
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"shot", true}, {"my.map_01", true}, {"", false},       {"../evil", false},
      {"a..b", false}, {"c::d", false},     {"sub/x", false}, {"sub\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(R_IsSafeScreenshotName(c.name), c.safe) << c.name;
}

}  // namespace
