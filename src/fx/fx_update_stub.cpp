#include "fx/fx_update.h"

// Not built yet: bolted effects keep their placement, new elements stay where they were pushed
// and deferred element updates are dropped.
void FX_UpdateEffectBolt(EffectSystem*, FxEffect*) {}
void FX_SortNewElems(EffectSystem*, FxEffect*) {}
void FX_RunDeferredElemUpdates(EffectSystem* system) { system->newElemCount = 0; }
