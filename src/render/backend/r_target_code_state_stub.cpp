#include "render/backend/r_state_cache.h"

// Not built yet: the code state keeps no view mode, viewport or suites; every suite is empty.
void R_CodeStateNoteTargetBound(GfxCodeState*) {}
bool R_CodeStateTakeSuiteRebind(GfxCodeState*) { return false; }
const uint16_t* R_CodeStateGetSuite(const GfxCodeState*, uint32_t) {
  static const uint16_t kEmpty[R_SUITE_SIZE] = {R_RENDERTARGET_NONE, R_RENDERTARGET_NONE, R_RENDERTARGET_NONE};
  return kEmpty;
}
void R_CodeStateSetTargetSize(GfxCodeState*, bool, uint16_t, uint16_t, float) {}
int R_CodeStateGetDepthStencilOverride(const GfxCodeState*) { return 0; }
