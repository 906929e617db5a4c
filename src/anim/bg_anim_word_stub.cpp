#include "anim/bg_animscript.h"

// Not built yet: no animation has a network number, so the word stays as it is.
void BG_PackPlayerAnimWord(const PlayerState*, EntityState*) {}
