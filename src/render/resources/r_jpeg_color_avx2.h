#pragma once
// The row colour conversion's AVX2 kernel (r_jpeg_color_avx2.cpp, built for that instruction
// set): callers check the processor first.

#include <cstdint>

// Y, Cb, Cr rows into R, G, B, 255 pixels, 32 at a time, in the same 16.16 arithmetic as the
// SSE2 rows, so that both write the same bits; the pixels done, a multiple of 32.
int Jpeg_YCbCrToRgbaRowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out);
