#pragma once
// A published video configuration of a scene size and feature-off bits, as the window start
// leaves it, for tests of what reads the configuration.

#include <cstdint>

#include "render/backend/r_window.h"

namespace q7test {

inline void PublishSceneConfig(uint32_t width, uint32_t height, uint32_t featureFlags = 0) {
  GfxWindowParms window = {};
  window.sceneWidth = width;
  window.sceneHeight = height;
  window.featureFlags = featureFlags;
  R_PublishVidConfig(&window);
}

}  // namespace q7test
