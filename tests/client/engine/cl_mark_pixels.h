#pragma once
// The impact mark's colour in a frame the view read back: the bullet impact effect's mark
// (content/zones/src/fx/bullet_impact.json) is a disc of radius 6 in (0.2, 0.6, 1).

#include <cstddef>

#include "cl_scene_floor.h"

namespace q7test {

constexpr float kImpactMarkRadius = 6.0f;

inline bool IsMarkColour(const Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return b > 0.5f && g > 1.8f * r && b > 1.3f * g;
}

// The mark colour's pixels within r of (x, y).
inline int MarkPixelsAround(const Frame& f, int x, int y, int r) {
  int n = 0;
  for (int py = y - r; py <= y + r; py++) {
    for (int px = x - r; px <= x + r; px++) {
      if (px >= 0 && py >= 0 && px < f.width && py < f.height) n += IsMarkColour(f, size_t(py) * f.width + px);
    }
  }
  return n;
}

}  // namespace q7test
