#pragma once
// Images made from JPEG files that the online services download.

#include <cstdint>

// Decodes a downloaded JPEG into the named image's texture; true when the picture was decoded.
using ImageJpegUploadFn = bool (*)(const char* name, const uint8_t* data, uint32_t size, void* scratch,
                                   uint32_t scratchSize);

// Replaces the named image's picture with the JPEG bytes, decoding in the lent buffer, through
// the menus' upload (which owns where downloaded pictures go); false without one.
bool Image_CreateFromJpegData(const char* name, const uint8_t* data, uint32_t size, void* decodeBuffer,
                              uint32_t decodeSize);
void Image_SetJpegUploader(ImageJpegUploadFn upload);
