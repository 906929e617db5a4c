#include "cgame/cg_pose.h"

#include <atomic>

#include "anim/dobj_skel.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"

// Not built yet: the client game keeps no poses; the skeleton the instance holds stands for the
// pose, so a requested model is marked posed at once.
void CG_RequestPose(GfxSceneDObj* model, bool notLinked) {
  if (!notLinked) return;
  uint32_t idle = GFX_SKIN_IDLE;
  std::atomic_ref<uint32_t>(model->skinningState).compare_exchange_strong(idle, GFX_SKIN_POSED);
}

// Not built yet: the animation system's skeleton stands for the entity's pose.
const DObjAnimMat* CG_DObjCalcPose(int, DObj* dobj, const uint32_t* bones) {
  DObj_CalcSkel(dobj, bones);
  return DObj_GetSkelMatrices(dobj);
}
