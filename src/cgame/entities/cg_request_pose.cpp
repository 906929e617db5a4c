#include "cgame/entities/cg_pose.h"

#include "render/draw/r_skinned_bounds.h"
#include "render/frontend/r_scene_ents.h"

// A model that no cell job reaches is posed here and now, on the calling thread: its skeleton
// and posed box, once a frame; a thread that finds another computing it waits for that one.
void CG_RequestPose(GfxSceneDObj* model, bool notLinked) {
  if (!notLinked || !model) return;
  int entityNum;
  DObj* dobj;
  R_UpdateSkinnedBounds(model, &entityNum, &dobj, true);
}
