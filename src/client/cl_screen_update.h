#pragma once
// The screen update: rate-limited below the active state, kept from nesting between the main
// thread and the render thread's screen keeper.

#include <cstdint>

constexpr uint32_t CL_SCREEN_UPDATE_MS_EARLY = 16;    // states 0..7
constexpr uint32_t CL_SCREEN_UPDATE_MS_LOADING = 33;  // states 8 and 9

void CL_UpdateScreenBody();

// The client-game part of the frame: true when the client game drew. frame: the front end's
// frame is being filled (a device and a command list).
bool CL_DrawFrameContent(int localClient, int flags);
bool CL_DrawFrameContent(int localClient, int flags, bool frame);
bool CL_DrawClientGameFrame(int localClient, int flags);
// What the connection state shows: clears, the cinematic, the loading screen. Main thread only:
// it writes into the frame the main thread fills.
void SCR_DrawScreenField(int localClient, bool clientGameDrew);
// "loading_animation" in the bottom-right corner, 64 virtual units.
void CL_DrawLoadingAnimation();
float CL_GetUIEffectWeight(int localClient);
