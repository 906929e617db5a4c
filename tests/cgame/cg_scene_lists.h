#pragma once
// An empty scene of local client 0 for the client game's scene tests; the renderer's scene
// buffers are made once per process.

#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"

namespace q7test {

inline void BeginEmptyScene() {
  static const bool s_renderer = [] {
    R_RegisterFrontEndDvars();
    R_InitSceneBuffers();
    R_InitSceneEntityBuffers();
    return true;
  }();
  (void)s_renderer;
  R_ClearScene();
  R_ResetSceneEntityIndices();
  R_BeginScene(0);
}

}  // namespace q7test
