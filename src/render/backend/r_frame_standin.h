#pragma once
// The frame as the window shows it until the back end draws.

#include <cstdint>

// The colour the stand-in frame is cleared to (8-bit exact).
constexpr uint8_t R_STANDIN_CLEAR_RGB[3] = {0x20, 0x60, 0xA0};

// Not built yet: nothing draws the frame, so the back buffer is cleared to R_STANDIN_CLEAR_RGB
// before it is presented.
void R_ClearFrameStandIn();
