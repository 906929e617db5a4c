#pragma once
// The screen update: rate-limited below the active state, kept from nesting between the main
// thread and the render thread's screen keeper.

#include <cstdint>

constexpr uint32_t CL_SCREEN_UPDATE_MS_EARLY = 16;    // states 0..7
constexpr uint32_t CL_SCREEN_UPDATE_MS_LOADING = 33;  // states 8 and 9

void CL_UpdateScreenBody();
