#include "cgame/cg_pose.h"

#include "anim/dobj_skel.h"

// Not built yet: the animation system's skeleton stands for the entity's pose.
const DObjAnimMat* CG_DObjCalcPose(int, DObj* dobj, const uint32_t* bones) {
  DObj_CalcSkel(dobj, bones);
  return DObj_GetSkelMatrices(dobj);
}
