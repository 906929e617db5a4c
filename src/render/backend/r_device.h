#pragma once
// The graphics device's state and the published video configuration, as the command lists,
// the frame hand-off and the render thread read them.

#include <cstddef>
#include <cstdint>

// The video configuration the renderer publishes after each start and mode change.
struct GfxVidConfig {
  uint32_t renderWidth, renderHeight;
  uint32_t sceneWidth, sceneHeight;
  uint32_t displayWidth, displayHeight;
  uint32_t featureFlags;
  uint16_t spotShadowSize, sunShadowSize;
  uint32_t windowMode;
  uint32_t aspectMode;
  float aspectRatio;
  float renderAspect;  // renderWidth / renderHeight
  float pixelAspect;   // displayHeight * aspectRatio / displayWidth
};
static_assert(sizeof(GfxVidConfig) == 52);
static_assert(offsetof(GfxVidConfig, spotShadowSize) == 28);
static_assert(offsetof(GfxVidConfig, pixelAspect) == 48);

// The published video configuration.
const GfxVidConfig* R_GetVidConfig();
// True when the device exists and is not lost (the back end may draw).
bool R_IsDeviceUsable();
// True while a present's lost device is being reset.
bool R_IsDeviceLost();
// The resets of a lost device finished so far: a list recorded before the last one is stale.
uint32_t R_GetDeviceResetCount();
// A worker's work that records on the device (a draw list, a buffer fill) runs inside these:
// begin is false, and nothing is to be recorded, while the device is lost; a reset waits for
// the work already begun to end before it releases anything.
bool R_BeginDeviceWork();
void R_EndDeviceWork();
// Holds the device work for a scope (an error unwinding through it ends the work too).
class RDeviceWorkScope {
 public:
  RDeviceWorkScope() : begun_(R_BeginDeviceWork()) {}
  ~RDeviceWorkScope() {
    if (begun_) R_EndDeviceWork();
  }
  RDeviceWorkScope(const RDeviceWorkScope&) = delete;
  RDeviceWorkScope& operator=(const RDeviceWorkScope&) = delete;
  bool Begun() const { return begun_; }

 private:
  bool begun_;
};
// Forgets the immediate context's cached shader-resource bindings and commits the pending ones,
// while the renderer runs on a usable device. The caller holds the device lock.
void R_ResyncGpuState();
// After a present lost the device: the run-time images and the renderer's own images and
// targets go and are made again; loaded images keep their textures. The lost flag is up while
// it runs.
bool R_ResetLostDevice();
// Tests: the device's created and lost bytes.
void R_SetDeviceStateForTest(bool usable, bool lost);
// Not built yet: true when the spot-shadow render targets exist.
bool R_HaveSpotShadowTargets();
