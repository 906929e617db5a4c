#pragma once
// Colour conversion shared by the 2-D command writers and the UI.

#include <cstdint>

// Four bytes floor(c * 255 + 0.5) clamped to 0..255, in the colour's own order.
void ColorToBytesCopy(const float* color, uint8_t* out);
// The same four bytes packed into one word, red in the lowest byte.
void ColorToBytes(const float* color, uint32_t* out);
// As ColorToBytesCopy; null gives opaque white.
void R_ConvertColorToBytes(const float* color, uint8_t* out);
