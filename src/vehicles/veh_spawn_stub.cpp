#include "vehicles/veh_spawn.h"

// Not built yet: there are no vehicles; nodes are dropped and the entity stays plain.
void VEH_SpawnNode() {}
void VEH_SpawnVehicle(GameEntity*, const char*, bool) {}
GameEntity* VEH_GetUsableVehicle(GameEntity*) { return nullptr; }
