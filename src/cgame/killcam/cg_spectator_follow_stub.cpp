#include "cgame/predict/cg_spectator_input.h"

// Not built yet: the client game keeps no follow request, so there is none to clear.
void CG_ClearFollowRequest(int) {}
