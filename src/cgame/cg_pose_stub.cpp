#include "cgame/cg_pose.h"

#include <atomic>

#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"

// Not built yet: no pose jobs; a requested model that no cell job reaches is marked posed at once.
void CG_RequestPose(GfxSceneDObj* model, bool notLinked) {
  if (!notLinked) return;
  uint32_t idle = GFX_SKIN_IDLE;
  std::atomic_ref<uint32_t>(model->skinningState).compare_exchange_strong(idle, GFX_SKIN_POSED);
}
