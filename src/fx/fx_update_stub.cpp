#include "fx/fx_update.h"

// Not built yet: effects keep the state their creation gave them and new elements stay where
// they were pushed.
void FX_UpdateEffect(EffectSystem*, FxEffect*, int) {}
void FX_UpdateEffectBolt(EffectSystem*, FxEffect*) {}
void FX_UpdateEffectTrajectory(EffectSystem*, FxEffect*) {}
void FX_SortNewElems(EffectSystem*, FxEffect*) {}
void FX_RunDeferredElemUpdates(EffectSystem* system) { system->newElemCount = 0; }
void FX_EmitAllFiniteLoopingElems(EffectSystem*, FxEffect*) {}
void FX_UpdateEffectElems(EffectSystem*, FxEffect*, int32_t, int32_t, const uint32_t*) {}
