#pragma once
// The graphics device's state and the published video configuration, as the command lists,
// the frame hand-off and the render thread read them.

#include <cstdint>

// Not built yet: the sizes of the published video configuration that the writers read.
struct GfxVidConfig {
  uint32_t renderWidth, renderHeight;
  uint32_t displayWidth, displayHeight;
};

// Not built yet: the published video configuration.
const GfxVidConfig* R_GetVidConfig();
// Not built yet: true when the device exists and is not lost (the back end may draw).
bool R_IsDeviceUsable();
// Not built yet: true when the device was lost.
bool R_IsDeviceLost();
// Not built yet: frames given a present number and frames presented so far.
uint32_t R_GetIssuedPresentCount();
uint32_t R_GetFinishedPresentCount();
// Not built yet: the next present number (counted as issued).
uint32_t R_TakePresentNumber();
// The stand-in's controls, for tests.
void R_SetVidConfigForTest(const GfxVidConfig* config);
void R_SetDeviceStateForTest(bool usable, bool lost);
// Not built yet: true when the spot-shadow render targets exist.
bool R_HaveSpotShadowTargets();
// Not built yet: gives back the device mutex as often as the calling thread holds it.
void R_ReleaseDeviceMutexFully();
