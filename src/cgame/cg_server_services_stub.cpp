#include "cgame/cg_server_services.h"

// Not built yet: no HUD value transition.
void CG_StartHudValueTransition(int, int, int) {}
// Not built yet: no physics water objects.
