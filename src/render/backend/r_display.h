#pragma once
// The chosen display: the monitor and the full-screen mode the renderer starts in.

#include <cstdint>

struct GfxMonitorRect {
  int32_t left, top, right, bottom;
};

// Not built yet: the chosen full-screen mode's size and the chosen monitor's desktop rectangle.
uint32_t R_GetChosenResolutionWidth();
uint32_t R_GetChosenResolutionHeight();
GfxMonitorRect R_GetChosenMonitorRect();
uint32_t R_GetChosenMonitorWidth();
uint32_t R_GetChosenMonitorHeight();
