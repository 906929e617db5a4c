#include "cgame/art/cg_level_services.h"

// Not built yet: no sight checks.
void CG_ClearPlayerSightChecks(int) {}
