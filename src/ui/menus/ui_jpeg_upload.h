#pragma once
// Downloaded JPEG pictures (the image of the day, player-card pictures) decoded straight into an
// existing menu texture, so that every menu showing that texture shows the new picture.

#include <cstdint>

// Only a two-dimensional 4-byte RGBA image of that name takes a picture, and only one no wider
// and no taller than itself; anything refused leaves the texture as it was, with the reason
// printed. A narrower picture is centred on transparent black.
bool UI_UploadJpegToImage(const char* name, const uint8_t* data, uint32_t size, void* scratch, uint32_t scratchSize);
// The first column the picture is written at: 0 for the image's own aspect ratio, else centred,
// kept inside the image.
int UI_JpegColumnOffset(int imageWidth, int imageHeight, int jpegWidth, int jpegHeight);
