#include "fx/fx_update.h"

// Not built yet: new elements stay where they were pushed.
void FX_SortNewElems(EffectSystem*, FxEffect*) {}
