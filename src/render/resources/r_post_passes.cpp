#include "render/resources/r_post_passes.h"

#include "platform/gpu_device.h"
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

// For the per-pass GPU times.
static const char* const kPostPassNames[R_POST_PASS_COUNT] = {
    "model ambient occlusion", "subsurface scattering", "ambient occlusion", "hemisphere occlusion depth",
    "occlusion queries", "sun query", "sun shafts", "HUD effects", "depth-of-field tiles", "motion blur",
    "veil exposure blur", "tonemap", "colour table update", "anti-aliasing", "overlays", "light grid upload",
    "compute"};

void R_RunPostPass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData* data) {
  if (s_postPasses.count < R_POST_LOG_CAPACITY) s_postPasses.log[s_postPasses.count++] = pass;
  if (pass < R_POST_PASS_COUNT) Gpu_MarkPass(kPostPassNames[pass]);
  R_RunScreenSpacePass(pass, view, data);
}

int R_GetPostPassLog(const GfxPostPass** passes) {
  *passes = s_postPasses.log;
  return s_postPasses.count;
}

void R_ClearPostPassLog() { s_postPasses.count = 0; }
