#include "anim/dobj.h"
#include "anim/xanim.h"

// Not built yet: no instance has a tree, and no animation moves its root.
const XAnimTree* DObj_GetTree(const DObj*) { return nullptr; }
bool XAnim_IsLooped(const XAnim*, uint32_t) { return false; }
void XAnim_GetNodeDelta(const XAnim*, uint32_t, float* outRotation, float* outTranslation, float) {
  outRotation[0] = outRotation[1] = outRotation[2] = 0.0f;
  outRotation[3] = 1.0f;
  outTranslation[0] = outTranslation[1] = outTranslation[2] = 0.0f;
}
