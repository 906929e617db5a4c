#pragma once
// The frame as the window shows it until the scene passes draw.

#include <cstdint>

// The colour the stand-in frame is cleared to (8-bit exact).
constexpr uint8_t R_STANDIN_CLEAR_RGB[3] = {0x20, 0x60, 0xA0};

// Not built yet: no scene is drawn, so the back buffer is cleared to R_STANDIN_CLEAR_RGB before
// the frame's 2-D commands run.
void R_ClearFrameStandIn();
