#include "cgame/cg_pose.h"

#include "render/draw/r_skinned_bounds.h"
#include "render/frontend/r_scene_ents.h"

// Not built yet: no pose jobs; a requested model that no cell job reaches is posed at once, on the
// calling thread (its skeleton and posed box), and so is one that a cell job finds visible.
void CG_RequestPose(GfxSceneDObj* model, bool notLinked) {
  if (!notLinked) return;
  int entityNum;
  DObj* dobj;
  R_UpdateSkinnedBounds(model, &entityNum, &dobj, true);
}
