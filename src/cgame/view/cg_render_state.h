#pragma once
// What the renderer reads of the client game each frame.

#include <cstdint>

struct CgRenderState {
  uint8_t heatVision;
  uint8_t notMarked;
  uint8_t sunShadowsAllowed;
  uint8_t soundRefresh;
};

// Not built yet: the local client's render state.
const CgRenderState* CG_RenderState(int localClientNum);
// Not built yet: the scene's two model-lighting switches, both needed for the model's lighting
// bits in its render flags.
bool CG_SceneModelLightingSwitchesOn(int localClientNum);
