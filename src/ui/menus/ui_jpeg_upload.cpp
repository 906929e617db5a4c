#include "ui/menus/ui_jpeg_upload.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/platform/sys_console.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_skip.h"
#include "render/resources/r_code_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_jpeg_decode.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int UI_JPEG_BYTES_PER_PIXEL = 4;

// The staging pixels, kept between uploads (main thread only).
struct UiJpegGlobals {
  std::vector<uint8_t> staging;
};
UiJpegGlobals s_uiJpeg;

bool Refuse(const char* name, const char* reason) {
  char text[256];
  snprintf(text, sizeof(text), "UI_UploadJpegToImage: picture for '%s' refused: %s\n", name ? name : "", reason);
  Sys_Print(text);
  return false;
}

// The image asset of exactly that name: the database answers a missing one with its default.
GfxImage* FindTarget(const char* name) {
  GfxImage* image = R_FindImage(name);
  return image && image->name && strcmp(image->name, name) == 0 ? image : nullptr;
}

bool IsRgba8(uint32_t format) {
  return format == GPU_FORMAT_R8G8B8A8_UNORM || format == GPU_FORMAT_R8G8B8A8_UNORM_SRGB;
}

}  // namespace

int UI_JpegColumnOffset(int imageWidth, int imageHeight, int jpegWidth, int jpegHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || jpegWidth <= 0 || jpegHeight <= 0) return 0;
  const float imageAspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  const float jpegAspect = static_cast<float>(jpegWidth) / static_cast<float>(jpegHeight);
  if (imageAspect == jpegAspect) return 0;
  const int scaled = static_cast<int>(static_cast<float>(jpegHeight) / static_cast<float>(imageHeight) *
                                      static_cast<float>(imageWidth));
  const int offset = (scaled - jpegWidth) / 2;
  // A wider picture of a smaller height would start left of the image, or end past it.
  const int room = imageWidth - jpegWidth;
  return offset < 0 ? 0 : offset > room ? room : offset;
}

bool UI_UploadJpegToImage(const char* name, const uint8_t* data, uint32_t size, void* scratch, uint32_t scratchSize) {
  if (!name || !data || size == 0) return Refuse(name, "no picture");
  GfxImage* image = FindTarget(name);
  if (!image) return Refuse(name, "no such image");
  GpuTexture* texture = R_ImageTexture(image);
  if (!texture || image->mapType != MAPTYPE_2D || !IsRgba8(image->format))
    return Refuse(name, "the image takes no RGBA picture");
  // The header first: a picture larger than the image is refused before anything is allocated.
  int width = 0, height = 0, components = 0;
  if (size > 0x7FFFFFFFu || !Jpeg_GetInfo(data, static_cast<int>(size), &width, &height, &components)) {
    return Refuse(name, Jpeg_GetLastError() ? Jpeg_GetLastError() : "not a JPEG");
  }
  if (width > image->width || height > image->height) return Refuse(name, "larger than the image");
  if (components != 3) return Refuse(name, "not a colour picture");
  const uint32_t pitch = static_cast<uint32_t>(image->width) * UI_JPEG_BYTES_PER_PIXEL;
  std::vector<uint8_t>& staging = s_uiJpeg.staging;
  staging.resize(static_cast<size_t>(pitch) * image->height);
  const int x = UI_JpegColumnOffset(image->width, image->height, width, height);
  // What the picture leaves uncovered is transparent black; a picture of the image's size
  // covers every byte.
  if (width != image->width || height != image->height) std::fill(staging.begin(), staging.end(), 0);
  Jpeg_SetScratchBlock(scratch, scratchSize);
  const bool decoded =
      Jpeg_DecodeToCallbacks(data, static_cast<int>(size), staging.data(), image->width, image->height, x, 0,
                             UI_JPEG_BYTES_PER_PIXEL, static_cast<int>(pitch), nullptr, nullptr,
                             Jpeg_RowMajorPixelOffset, Jpeg_StoreRgbOpaque) != nullptr;
  Jpeg_ClearScratchBlock();
  // A half-decoded picture never reaches the texture: the old one stays.
  if (!decoded) return Refuse(name, Jpeg_GetLastError() ? Jpeg_GetLastError() : "decode failed");
  const bool locked = R_HasDeviceMutex();
  if (locked) R_LockDevice();
  Gpu_UpdateTexture(nullptr, texture, 0, nullptr, staging.data(), pitch);
  if (locked) R_UnlockDevice();
  // The frames after it hold the same commands as the one on screen: without this the back end
  // would take them as unchanged and keep showing the old picture.
  R_ForceFrameDraw();
  return true;
}
