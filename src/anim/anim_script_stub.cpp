#include "anim/anim_script.h"

// Not built yet: no animation script reads the types.
void BG_ClearPlayerAnimTypes() {}
void BG_AnimScriptAddPlayerAnimType(const char*, int) {}
