/*
 * Moves a visibility value linearly toward its target without overshooting, with separate times
 * for rising and falling.
 */
#include "render/resources/r_occlusion.h"

float R_ApproachVisibility(float current, float target, int32_t frameMsec, int32_t fadeInMsec, int32_t fadeOutMsec) {
  // A negative frame time would move the value away from its target.
  if (frameMsec < 1) frameMsec = 0;
  if (target > current) {
    if (fadeInMsec <= 0) return target;
    const float v = current + static_cast<float>(frameMsec) / static_cast<float>(fadeInMsec);
    return v < target ? v : target;
  }
  if (target < current) {
    if (fadeOutMsec <= 0) return target;
    const float v = current - static_cast<float>(frameMsec) / static_cast<float>(fadeOutMsec);
    return v > target ? v : target;
  }
  return current;
}
