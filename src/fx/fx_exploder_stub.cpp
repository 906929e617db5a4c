#include "fx/fx_exploder.h"

// Not built yet: effects keep no exploder tag, so none is killed or stopped.
void FX_KillExploderEffects(int, int) {}
void FX_StopExploderEffects(int, int) {}
