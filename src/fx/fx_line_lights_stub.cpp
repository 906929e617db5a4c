#include <atomic>

#include "fx/fx_line_lights.h"

namespace {
std::atomic<int> s_lineLightCount{0};
}  // namespace

// Not built yet: the frame's line lights are only counted (cleared with the frame's beams).
void FX_AddLineLight(const float*, const float*, const float*, float, float, const Material*) {
  int n = s_lineLightCount.load();
  while (n < FX_LINE_LIGHT_LIMIT && !s_lineLightCount.compare_exchange_weak(n, n + 1)) {
  }
}
int FX_GetLineLightCount() { return s_lineLightCount.load(); }
void FX_ClearLineLights() { s_lineLightCount.store(0); }
