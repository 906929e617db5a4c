#include "fx/fx_update.h"

// Not built yet: bolted effects keep their placement and new elements stay where they were pushed.
void FX_UpdateEffectBolt(EffectSystem*, FxEffect*) {}
void FX_SortNewElems(EffectSystem*, FxEffect*) {}
