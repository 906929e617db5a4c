/*
 * Forwards a downloaded JPEG to the most recently set upload function, and answers false while
 * none is set or when that function reports failure.
 */
#include "render/resources/r_image_jpeg.h"

namespace {

struct ImageJpegGlobals {
  ImageJpegUploadFn upload;
};
ImageJpegGlobals s_imageJpeg;

}  // namespace

bool Image_CreateFromJpegData(const char* name, const uint8_t* data, uint32_t size, void* decodeBuffer,
                              uint32_t decodeSize) {
  return s_imageJpeg.upload && s_imageJpeg.upload(name, data, size, decodeBuffer, decodeSize);
}

void Image_SetJpegUploader(ImageJpegUploadFn upload) { s_imageJpeg.upload = upload; }
