// A downloaded JPEG: the decoder reads only the input, stores only inside the image it reported
// and never exceeds its scratch block; placed in a menu image as the upload places it, the
// picture stays inside that image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/resources/r_jpeg_decode.h"
#include "ui/menus/ui_jpeg_upload.h"

namespace {

constexpr int kMaxSide = 256;
constexpr uint32_t kScratchSize = 1u << 20;
constexpr int kMenuWidth = 64, kMenuHeight = 32;

struct Bounds {
  int width, height;
};

int CheckedOffset(int x, int y, int, int, int components, int pitch, void* user1, void*) {
  const auto* b = static_cast<const Bounds*>(user1);
  if (x < 0 || y < 0 || x >= b->width || y >= b->height || components != 4) abort();
  return y * pitch + x * components;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The input in a block of its own size, so that a read past it is seen.
  std::vector<uint8_t> input(data, data + size);
  const int length = static_cast<int>(size);
  int width = 0, height = 0, comps = 0;
  if (!Jpeg_GetInfo(input.data(), length, &width, &height, &comps)) return 0;
  if (width > kMaxSide || height > kMaxSide) return 0;
  static std::vector<uint8_t> scratch(kScratchSize);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  Bounds bounds{width, height};
  Jpeg_SetScratchBlock(scratch.data(), kScratchSize);
  Jpeg_DecodeToCallbacks(input.data(), length, pixels.data(), width, height, 0, 0, 4, width * 4, &bounds, nullptr,
                         CheckedOffset, Jpeg_StoreRgbOpaque);
  if (Jpeg_GetScratchUsedForTest() >= kScratchSize) abort();
  Jpeg_ClearScratchBlock();
  // The whole-row path into a destination of exactly the image's size.
  Jpeg_SetScratchBlock(scratch.data(), kScratchSize);
  Jpeg_DecodeToCallbacks(input.data(), length, pixels.data(), width, height, 0, 0, 4, width * 4, nullptr, nullptr,
                         Jpeg_RowMajorPixelOffset, Jpeg_StoreRgbOpaque);
  Jpeg_ClearScratchBlock();
  // The upload's path: a picture that fits the menu image, at its column, into exactly the
  // image's pixels.
  if (width <= kMenuWidth && height <= kMenuHeight) {
    const int x = UI_JpegColumnOffset(kMenuWidth, kMenuHeight, width, height);
    if (x < 0 || x + width > kMenuWidth) abort();
    std::vector<uint8_t> menu(static_cast<size_t>(kMenuWidth) * kMenuHeight * 4);
    Jpeg_SetScratchBlock(scratch.data(), kScratchSize);
    Jpeg_DecodeToCallbacks(input.data(), length, menu.data(), kMenuWidth, kMenuHeight, x, 0, 4, kMenuWidth * 4,
                           nullptr, nullptr, Jpeg_RowMajorPixelOffset, Jpeg_StoreRgbOpaque);
    Jpeg_ClearScratchBlock();
  }
  return 0;
}
