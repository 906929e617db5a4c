#include "render/resources/r_post_passes.h"

#include "render/resources/post/r_post_run.h"

// The pass dispatch runs the screen-space passes and records each pass asked for (the back end
// runs the query, sun and HUD-effect passes itself).
namespace {
struct PostPassLog {
  GfxPostPass log[R_POST_LOG_CAPACITY];
  int count;
};
PostPassLog s_postPasses;
}  // namespace

void R_RunPostPass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData* data) {
  if (s_postPasses.count < R_POST_LOG_CAPACITY) s_postPasses.log[s_postPasses.count++] = pass;
  R_RunScreenSpacePass(pass, view, data);
}

int R_GetPostPassLog(const GfxPostPass** passes) {
  *passes = s_postPasses.log;
  return s_postPasses.count;
}

void R_ClearPostPassLog() { s_postPasses.count = 0; }
