#include <atomic>
#include <cstring>

#include "fx/fx_line_lights.h"

namespace {
FxLineLight s_lineLights[FX_LINE_LIGHT_LIMIT];
std::atomic<int> s_lineLightCount{0};
}  // namespace

// Any thread may add while the effects' jobs run: the slot is taken atomically. Cleared with
// the frame's beams.
void FX_AddLineLight(const float* start, const float* end, const float* color, float radius, float alpha,
                     const Material* light) {
  const int slot = s_lineLightCount.fetch_add(1);
  if (slot >= FX_LINE_LIGHT_LIMIT) {
    s_lineLightCount.store(FX_LINE_LIGHT_LIMIT);
    return;
  }
  FxLineLight& l = s_lineLights[slot];
  std::memcpy(l.start, start, sizeof(l.start));
  std::memcpy(l.end, end, sizeof(l.end));
  std::memcpy(l.color, color, sizeof(l.color));
  l.radius = radius;
  l.alpha = alpha;
  l.light = light;
}
void FX_ClearLineLights() { s_lineLightCount.store(0); }
int FX_GetLineLightCount() {
  const int n = s_lineLightCount.load();
  return n < FX_LINE_LIGHT_LIMIT ? n : FX_LINE_LIGHT_LIMIT;
}
const FxLineLight* FX_GetLineLights() { return s_lineLights; }
