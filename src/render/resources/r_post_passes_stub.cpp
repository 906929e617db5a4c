#include "render/resources/r_post_passes.h"

#include "render/backend/r_backend_data.h"
#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_sun_flare.h"

// Not built yet: only the query, sun and HUD-effect passes draw; each one asked for is recorded.
namespace {
struct PostPassStub {
  GfxPostPass log[R_POST_LOG_CAPACITY];
  int count;
};
PostPassStub s_postPasses;
}  // namespace

void R_RunPostPass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData*) {
  if (s_postPasses.count < R_POST_LOG_CAPACITY) s_postPasses.log[s_postPasses.count++] = pass;
  if (!view) return;
  switch (pass) {
    case R_POST_OCCLUSION_QUERIES: R_IssueOcclusionQueries(view); break;
    case R_POST_SUN_QUERY: R_DrawSunAndQuery(view->localClient); break;
    case R_POST_SUN_POST: R_UpdateSunFlare(view->localClient); break;
    case R_POST_HUD_EFFECTS: R_DrawHudEffects(view); break;
    default: break;
  }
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
