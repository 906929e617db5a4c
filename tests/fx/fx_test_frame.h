#pragma once
// The client game's effects calls of one frame for local client 0, seen from a view origin along
// world x with a quarter-turn field of view; the passes they queue stay queued.

#include <cstdint>

#include "fx/fx_frame.h"
#include "render/frontend/r_scene.h"

inline void FxTest_QueueFrame(int32_t time, const float* viewOrigin) {
  FX_ClearFrameLists(0);
  FX_BeginFrame(0, time, viewOrigin, 0.001f);
  FX_QueueGlassJob(0);
  GfxSceneDef scene{};
  scene.viewAxis[0][0] = scene.viewAxis[1][1] = scene.viewAxis[2][2] = 1;
  scene.tanHalfFovX = scene.tanHalfFovY = 1;
  FX_QueuePass2(0, &scene, 0.0f, 0, 0);
  FX_QueuePasses4And5(0);
  FX_QueuePhysicsStep(0);
}
