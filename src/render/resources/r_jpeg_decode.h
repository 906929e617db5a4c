#pragma once
// Decoding downloaded JPEG images straight into a caller's pixels. Working memory comes from one
// scratch block the caller lends for the decode; libjpeg-turbo does the entropy decoding and the
// inverse transforms.

#include <cstdint>

// Where pixel (x, y) goes: a byte offset from the destination.
using JpegPixelOffsetFn = int (*)(int x, int y, int maxWidth, int maxHeight, int components, int pitch,
                                  void* user1, void* user2);
using JpegStorePixelFn = void (*)(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b);

void Jpeg_SetScratchBlock(void* base, uint32_t size);
void Jpeg_ClearScratchBlock();
// 1 with the frame's size and component count (each output may be null), 0 when refused.
int Jpeg_GetInfo(const uint8_t* data, int length, int* outWidth, int* outHeight, int* outComponents);
// The whole image row by row through the two callbacks; dest on success, null when refused.
uint8_t* Jpeg_DecodeToCallbacks(const uint8_t* data, int length, uint8_t* dest, int maxWidth, int maxHeight,
                                int firstX, int firstY, int components, int pitch, void* user1, void* user2,
                                JpegPixelOffsetFn pixelOffset, JpegStorePixelFn storePixel);
// The callbacks of RGBA rows of pitch bytes (offset y x pitch + x x 4, alpha 255). Given both,
// the decode writes whole rows itself, the same bytes without a call per pixel.
int Jpeg_RowMajorPixelOffset(int x, int y, int maxWidth, int maxHeight, int components, int pitch, void* user1,
                             void* user2);
void Jpeg_StoreRgbOpaque(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b);
// The reason of the last refusal (null before any).
const char* Jpeg_GetLastError();

// Tests: the scratch block's bytes in use.
uint32_t Jpeg_GetScratchUsedForTest();
