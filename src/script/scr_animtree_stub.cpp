#include "script/scr_animtree.h"

// Not built yet: no animation-tree loader reads the option.
void Scr_SetAnimTreeOption(bool) {}

// Not built yet: no anim trees are built.
const XAnimSet* Scr_GetGameAnimTree(uint32_t) { return nullptr; }
