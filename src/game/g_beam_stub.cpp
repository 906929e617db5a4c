#include "game/g_beam.h"

// Not built yet: a beam hits nothing.
void G_FireBeam(GameEntity*, float, const WeaponFireParams*, GameEntity*, bool, int32_t) {}
