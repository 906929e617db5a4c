#include "fx/fx_spawn.h"

// Not built yet: the killcam's weapon effects play nothing.
void FX_PlayKillcamEffect(int, const EffectDef*, int32_t) {}
