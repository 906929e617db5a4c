#include "render/draw/r_world_anim.h"

// Not built yet: no world surface animates.
void R_SetWorldAnimationTime(float, float, const GfxSceneDef*) {}
