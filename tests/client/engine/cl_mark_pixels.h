#pragma once
// The impact mark's colour in a frame the view read back: the bullet impact effect's mark
// (content/zones/src/fx/bullet_impact.json) is a disc of radius 6 in (0.2, 0.6, 1).

#include <cmath>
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

// The least number of pixels of its own colour a mark or sprite of radius r pixels shows where it
// is drawn: an eighth of its disc (up close the mark's texture leaves its colour on a quarter of
// it; its edge blends into what lies under it, and the frame rounds it).
inline int LeastDiscPixels(float r) { return static_cast<int>(std::ceil(0.125f * 3.14159265f * r * r)); }

}  // namespace q7test
