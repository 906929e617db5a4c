/*
 * Turns float colours into bytes; one routine rounds and clamps, and the other two wrap it.
 */
#include "render/frontend/r_colors.h"

#include <cmath>

// Rounded to nearest; out-of-range and NaN channels are clamped.
void ColorToBytesCopy(const float* color, uint8_t* out) {
  for (int i = 0; i < 4; i++) {
    float v = std::floor(color[i] * 255.0f + 0.5f);
    // NaN fails each comparison, so the negated test sends it to 0 along with the negatives; 0.5
    // gives floor(128.0) = 128.
    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
    out[i] = static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
  }
}

void ColorToBytes(const float* color, uint32_t* out) {
  uint8_t bytes[4];
  ColorToBytesCopy(color, bytes);
  *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void R_ConvertColorToBytes(const float* color, uint8_t* out) {
  if (!color) {
    for (int i = 0; i < 4; i++) out[i] = 255;
    return;
  }
  ColorToBytesCopy(color, out);
}
