#include "bgame/bg_dvars.h"

// Not built yet: no shared game-rule variables are registered.
void BG_RegisterSharedDvars() {}
