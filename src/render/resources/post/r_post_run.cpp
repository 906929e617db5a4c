#include "render/resources/post/r_post_run.h"

#include "render/backend/r_backend_data.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_motion_blur.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_sss.h"

bool R_RunScreenSpacePass(GfxPostPass pass, const GfxViewInfo* constView, const GfxBackEndData*) {
  // The scene sequence hands its own view over: the passes flip its scene targets.
  GfxViewInfo* view = const_cast<GfxViewInfo*>(constView);
  if (!view) return false;
  switch (pass) {
    case R_POST_AO:
      R_PostOpaqueEffects(view);
      return true;
    case R_POST_SSS:
      R_SubsurfaceScattering(view);
      return true;
    case R_POST_MOTION_BLUR:  // the caller flips the scene
      R_MotionBlur(view, R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY, R_GetViewCurrentTarget(view),
                   R_GetViewOtherTarget(view), true);
      return true;
    default:
      return false;
  }
}

void R_InitScreenSpacePasses() {
  R_RegisterOcclusionSettings();
  R_RegisterHBAOSettings();
  R_RegisterSSSSettings();
  R_CreateHBAOContext();
}

void R_ShutdownScreenSpacePasses() { R_ReleaseHBAOContext(); }
