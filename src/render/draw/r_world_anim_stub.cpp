// Stand-in, not built yet: no world surface animates.
#include "render/draw/r_world_anim.h"

void R_SetWorldAnimationTime(float, float, const GfxSceneDef*) {}
