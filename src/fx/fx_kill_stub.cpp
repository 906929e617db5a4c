#include "fx/fx_kill.h"

// Not built yet: no effect ever plays.
bool FX_KillEffectsUsingDef(const void*) { return false; }
void FX_FlushKills() {}
