#include "render/resources/r_post_passes.h"

#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/r_code_materials.h"

// Not built yet: no pass draws but the tone map, which copies the scene into the view's other
// target (the passes flip to it after); each one asked for is recorded. No world sun and no
// occlusion queries.
namespace {
struct PostPassStub {
  GfxPostPass log[R_POST_LOG_CAPACITY];
  int count;
};
PostPassStub s_postPasses;
}  // namespace

void R_RunPostPass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData*) {
  if (s_postPasses.count < R_POST_LOG_CAPACITY) s_postPasses.log[s_postPasses.count++] = pass;
  if (pass != R_POST_TONEMAP || !view || !R_HasDeviceMutex()) return;
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view), other = R_GetViewOtherTarget(view);
  if (current >= R_RENDERTARGET_COUNT || other >= R_RENDERTARGET_COUNT) return;
  R_LockDevice();
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  R_MakeTargetCurrent(other);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(current));
  R_DrawFullTargetMaterial(R_GetCodeMaterial("feedbackreplace"));
  R_ReleaseGpuState(0, context.cache);
  R_UnlockDevice();
}

bool R_HasViewOcclusionQuery(const GfxViewInfo*) { return false; }
bool R_WorldHasSun() { return false; }

// Not built yet: no subsurface scattering and no flare; the flare's state is a record nothing
// draws from.
bool R_IsSSSEnabled() { return false; }
GfxSunFlareState* R_GetSunFlareState() {
  static GfxSunFlareState state;
  return &state;
}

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
