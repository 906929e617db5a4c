/*
 * Fills in a blank element and blends its colour or font scale from a start to a target value;
 * both getters share one time fraction, whose negative value means the animation is over.
 */
#include "bgame/bg_hud_elem.h"

#include <algorithm>
#include <cstring>

void HudElem_SetDefaults(HudElem* elem) {
  std::memset(elem, 0, sizeof(*elem));
  elem->type = 1;
  elem->targetEntNum = HUDELEM_ENTITY_NONE;
  elem->hideInsideEntNum = HUDELEM_ENTITY_NONE;
  elem->color = HUDELEM_COLOR_WHITE;
}

namespace {

// Elapsed over duration while the animation runs (clamped at its start), or -1 once it is over.
float HudElem_AnimFraction(int start, int duration, int time) {
  const int64_t elapsed = static_cast<int64_t>(time) - start;
  // A duration below 1 counts as over, which also keeps zero out of the division.
  if (duration < 1 || elapsed >= duration) return -1.0f;
  return static_cast<float>(std::max<int64_t>(elapsed, 0)) / static_cast<float>(duration);
}

}  // namespace

int32_t HudElem_GetCurrentColor(const HudElem* elem, int time) {
  const float f = HudElem_AnimFraction(elem->fadeStartTime, elem->fadeTime, time);
  if (f < 0.0f) return elem->color;
  uint8_t from[4], to[4], out[4];
  std::memcpy(from, &elem->fromColor, 4);
  std::memcpy(to, &elem->color, 4);
  for (int i = 0; i < 4; i++) {
    // Each byte blends on its own and truncates: 255 to 0 at fraction 0.25 gives 191.25, stored as
    // 191.
    out[i] = static_cast<uint8_t>(static_cast<int>(from[i] + (to[i] - from[i]) * f));
  }
  int32_t color;
  std::memcpy(&color, out, 4);
  return color;
}

float HudElem_GetCurrentFontScale(const HudElem* elem, int time) {
  const float f = HudElem_AnimFraction(elem->fontScaleStartTime, elem->fontScaleTime, time);
  if (f < 0.0f) return elem->fontScale;
  return elem->fromFontScale + (elem->fontScale - elem->fromFontScale) * f;
}
