#include "render/resources/r_post_passes.h"

// Not built yet: no pass draws here (the back end runs the query, sun and HUD-effect passes
// itself); each one asked for is recorded.
namespace {
struct PostPassStub {
  GfxPostPass log[R_POST_LOG_CAPACITY];
  int count;
};
PostPassStub s_postPasses;
}  // namespace

void R_RunPostPass(GfxPostPass pass, const GfxViewInfo*, const GfxBackEndData*) {
  if (s_postPasses.count < R_POST_LOG_CAPACITY) s_postPasses.log[s_postPasses.count++] = pass;
}

// Not built yet: no subsurface scattering.
bool R_IsSSSEnabled() { return false; }

void R_GetWorldSunDirection(float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = 1.0f;
}

int R_GetPostPassLog(const GfxPostPass** passes) {
  *passes = s_postPasses.log;
  return s_postPasses.count;
}

void R_ClearPostPassLog() { s_postPasses.count = 0; }
