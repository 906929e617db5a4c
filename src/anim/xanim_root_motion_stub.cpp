#include "anim/xanim.h"

// Not built yet: every leaf moves its root in a straight line over its length.
void XAnim_GetNodeDelta(const XAnimSet* anims, int index, float* rotation, float* translation, float time) {
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  rotation[3] = 1.0f;
  const float* t = XAnim_GetStandInTranslation(anims, index);
  for (int i = 0; i < 3; ++i) translation[i] = t ? t[i] * time : 0.0f;
}
