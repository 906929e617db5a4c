#include "cgame/weapons/cg_turret_sounds.h"

// Not built yet: the script mover linked to the local player's turret is not moved.
void CG_UpdateTurretLinkedEntity(int, const PlayerState*, ClientEntity*, ClientEntity*) {}
