#include "anim/xanim.h"

XAnimTree* XAnim_CreateTree(XAnim*, XAnimAllocFunc) { return nullptr; }
void XAnim_FreeTree(XAnimTree*, XAnimFreeFunc) {}
