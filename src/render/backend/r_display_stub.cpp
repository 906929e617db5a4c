#include "render/backend/r_display.h"

// Not built yet: one 1920x1080 monitor at the desktop's origin, in its native mode.
uint32_t R_GetChosenResolutionWidth() { return 1920; }
uint32_t R_GetChosenResolutionHeight() { return 1080; }
GfxMonitorRect R_GetChosenMonitorRect() { return {0, 0, 1920, 1080}; }
uint32_t R_GetChosenMonitorWidth() { return 1920; }
uint32_t R_GetChosenMonitorHeight() { return 1080; }
