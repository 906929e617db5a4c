#include "script/scr_animtree.h"

// Not built yet: no animation-tree loader reads the option.
void Scr_SetAnimTreeOption(bool) {}
