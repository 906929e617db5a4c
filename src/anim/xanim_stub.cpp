#include "anim/xanim.h"

XAnimTree* XAnim_CreateTree(XAnim*, XAnimAllocFunc) { return nullptr; }
void XAnim_FreeTree(XAnimTree*, XAnimFreeFunc) {}
// Not built yet: no sets exist, so every set has no animations.
const XAnim* XAnim_GetAnims(const XAnimTree*) { return nullptr; }
const char* XAnim_GetAnimName(const XAnim*, uint32_t) { return "no anims"; }
