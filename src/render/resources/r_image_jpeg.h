#pragma once
// Images made from JPEG files that the online services download.

#include <cstdint>

// Creates or replaces the named image from the JPEG bytes, decoding in the lent buffer.
bool Image_CreateFromJpegData(const char* name, const uint8_t* data, uint32_t size, void* decodeBuffer,
                              uint32_t decodeSize);
