#include "cgame/cg_impact_sound.h"

// Not built yet: the client has no impact-sound table, so nothing plays.
void CG_PlayPhysicsImpactSound(const float*, uint32_t, float, int) {}
