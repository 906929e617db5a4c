#include "cgame/view/cg_render_state.h"

// Not built yet: no heat vision, and the sun's shadows are allowed, as the client game's
// defaults leave them.
const CgRenderState* CG_RenderState(int) {
  static const CgRenderState state = {0, 0, 1, 0};
  return &state;
}

// Not built yet: the scene has no model-lighting switches, so both count as off.
bool CG_SceneModelLightingSwitchesOn(int) { return false; }
