#include "fx/fx_effect_def.h"

// Not built yet: no effect definition exists.
const FxEffectDef* FX_FindEffectDef(const char*) { return nullptr; }
