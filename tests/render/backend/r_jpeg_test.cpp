#include "render/backend/r_jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/expect_error.h"
#include "support/jpeg_decode.h"

namespace {

// Smooth colour ramps: red across, green down, blue constant.
std::vector<uint8_t> Ramp(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = 96;
    }
  }
  return rgb;
}

TEST(JpegWriterTest, AFullHdImageCompressesIntoItsBufferAndDecodesBack) {
  const int w = 1920, h = 1080;
  std::vector<uint8_t> rgb = Ramp(w, h);
  std::vector<uint8_t> buffer(6220800);
  uint32_t size = R_CompressJpeg(90, w, h, rgb.data(), nullptr, buffer.data());
  ASSERT_GT(size, 0u);
  EXPECT_LT(size, buffer.size());
  EXPECT_EQ(R_GetLastJpegSize(), size);
  q7test::DecodedJpeg image = q7test::DecodeJpeg(buffer.data(), size);
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  ASSERT_EQ(image.components, 3);
  // Rows top first and channels in R, G, B order: the decoded ramps run the same way.
  double error = 0;
  for (size_t i = 0; i < rgb.size(); i++) error += std::abs(static_cast<int>(image.rgb[i]) - rgb[i]);
  EXPECT_LT(error / static_cast<double>(rgb.size()), 2.0);
  const uint8_t* bottomRight = &image.rgb[(static_cast<size_t>(h) * w - 1) * 3];
  EXPECT_NEAR(bottomRight[0], 255, 6);
  EXPECT_NEAR(bottomRight[1], 255, 6);
  EXPECT_NEAR(bottomRight[2], 96, 6);
}

TEST(JpegWriterTest, ALowerQualityGivesFewerBytes) {
  std::vector<uint8_t> rgb = Ramp(256, 256);
  for (size_t i = 0; i < rgb.size(); i += 7) rgb[i] ^= 0x55;  // detail that costs bytes
  std::vector<uint8_t> buffer(rgb.size());
  uint32_t at90 = R_CompressJpeg(90, 256, 256, rgb.data(), nullptr, buffer.data());
  uint32_t at80 = R_CompressJpeg(80, 256, 256, rgb.data(), nullptr, buffer.data());
  EXPECT_GT(at80, 0u);
  EXPECT_LT(at80, at90);
}

// An image whose compressed bytes exceed w x h x 3 fails with size 0 and writes no file.
TEST(JpegWriterTest, AnImageLargerThanItsBufferFailsCleanly) {
  std::vector<uint8_t> rgb(2 * 2 * 3, 200);
  std::vector<uint8_t> buffer(rgb.size() + 16, 0xEE);
  EXPECT_EQ(R_CompressJpeg(90, 2, 2, rgb.data(), "screenshots/never.jpg", buffer.data()), 0u);
  EXPECT_EQ(R_GetLastJpegSize(), 0u);
  // Nothing written past the buffer's 12 bytes.
  for (size_t i = rgb.size(); i < buffer.size(); i++) EXPECT_EQ(buffer[i], 0xEE) << i;
}

TEST(JpegWriterTest, ALibraryErrorIsFatal) {
  // Wider than the format allows: libjpeg refuses it when compression starts.
  const int w = 70000;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3, 10);
  Q7_EXPECT_COM_ERROR(R_CompressJpeg(90, w, 1, rgb.data(), nullptr, nullptr), 0, "jpeg internal error");
}

}  // namespace
