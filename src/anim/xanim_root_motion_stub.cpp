#include "anim/dobj.h"
#include "anim/xanim.h"

// Not built yet: no instance has a tree, and no animation loops.
const XAnimTree* DObj_GetTree(const DObj*) { return nullptr; }
bool XAnim_IsLooped(const XAnim*, uint32_t) { return false; }

void XAnim_GetNodeDelta(const XAnim* anims, int index, float* rotation, float* translation,
                        float time) {
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  rotation[3] = 1.0f;
  const XAnimStandInMotion* m = XAnim_GetStandInMotion(anims, index);
  for (int i = 0; i < 3; ++i) translation[i] = m ? m->translation[i] * time : 0.0f;
}
