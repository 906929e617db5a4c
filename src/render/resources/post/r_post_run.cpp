#include "render/resources/post/r_post_run.h"

#include "render/backend/r_backend_data.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_ambient_shadows.h"
#include "render/resources/post/r_anti_alias.h"
#include "render/resources/post/r_dof.h"
#include "render/resources/post/r_hemiao.h"
#include "render/resources/post/r_motion_blur.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_sss.h"

bool R_RunScreenSpacePass(GfxPostPass pass, const GfxViewInfo* constView, const GfxBackEndData* data) {
  // The scene sequence hands its own view over: the passes flip its scene targets.
  GfxViewInfo* view = const_cast<GfxViewInfo*>(constView);
  if (!view) return false;
  switch (pass) {
    case R_POST_MODEL_AO:  // consumes the frame's occlusion volumes, as the view's flips its targets
      R_AmbientShadows(const_cast<GfxBackEndData*>(data), R_BackEndContext(), view);
      return true;
    case R_POST_AO:
      R_PostOpaqueEffects(view);
      return true;
    case R_POST_HEMI_AO_FLOAT_Z:
      R_HemiAOPrepareDepth(R_BackEndContext(), view);
      return true;
    case R_POST_DOF_TILES:
      R_DepthOfField(view);
      return true;
    case R_POST_SSS:
      R_SubsurfaceScattering(view);
      return true;
    case R_POST_MOTION_BLUR:  // the caller flips the scene
      R_MotionBlur(view, R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY, R_GetViewCurrentTarget(view),
                   R_GetViewOtherTarget(view), true);
      return true;
    case R_POST_ANTI_ALIAS: {
      // From the view's LDR scene into the frame buffer when the sizes match, else into the other
      // LDR target; the filmic modes filter through the other LDR target back into the first.
      const GfxRenderTargetId source = R_RENDERTARGET_LDR_SCENE_PINGPONG_1;
      uint16_t sw = 0, sh = 0, fw = 0, fh = 0;
      R_GetRenderTargetSize(source, &sw, &sh);
      R_GetRenderTargetSize(R_RENDERTARGET_FRAME_BUFFER, &fw, &fh);
      const bool toFrameBuffer = view->sampleCount < 2 && sw == fw && sh == fh;
      const bool filmic = view->antiAliasMode == R_AA_FILMIC_SMAA_1X || view->antiAliasMode == R_AA_FILMIC_SMAA_T2X;
      const GfxRenderTargetId destination = toFrameBuffer ? R_RENDERTARGET_FRAME_BUFFER
                                            : filmic      ? source
                                                          : R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
      R_AntiAlias(view, source, R_RENDERTARGET_LDR_SCENE_PINGPONG_0, destination);
      return true;
    }
    default:
      return false;
  }
}

void R_InitScreenSpacePasses() {
  R_RegisterSSSSettings();
  R_RegisterDOFSettings();
  R_CreateAmbientShadowResources();
  R_CreateHemiAOResources();
  R_CreateHBAOContext();
}

void R_ShutdownScreenSpacePasses() {
  R_ReleaseAmbientShadowResources();
  R_ReleaseHemiAOResources();
  R_ReleaseHBAOContext();
}
