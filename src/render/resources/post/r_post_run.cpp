#include "render/resources/post/r_post_run.h"

#include "render/backend/r_backend_data.h"
#include "render/resources/post/r_occlusion.h"

bool R_RunScreenSpacePass(GfxPostPass pass, const GfxViewInfo* constView, const GfxBackEndData*) {
  // The scene sequence hands its own view over: the passes flip its scene targets.
  GfxViewInfo* view = const_cast<GfxViewInfo*>(constView);
  if (!view) return false;
  switch (pass) {
    case R_POST_AO:
      R_PostOpaqueEffects(view);
      return true;
    default:
      return false;
  }
}

void R_InitScreenSpacePasses() {
  R_RegisterOcclusionSettings();
  R_RegisterHBAOSettings();
  R_CreateHBAOContext();
}

void R_ShutdownScreenSpacePasses() { R_ReleaseHBAOContext(); }
