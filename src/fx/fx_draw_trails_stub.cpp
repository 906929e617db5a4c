#include "fx/fx_draw_walk.h"

// Not built yet: trail geometry; a trail effect's place in the walk stays empty.
void FX_DrawEffectTrails(FxDrawState*, GfxCodeMesh*, EffectSystem*, FxEffect*, int32_t) {}
