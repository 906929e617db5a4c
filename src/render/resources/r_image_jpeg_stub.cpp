#include "render/resources/r_image_jpeg.h"

// Not built yet: no downloaded image is made.
bool Image_CreateFromJpegData(const char*, const uint8_t*, uint32_t, void*, uint32_t) { return false; }
