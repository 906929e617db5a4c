#include "vehicles/veh_spawn.h"

// Not built yet: there are no vehicles (no record is ever free); the entity stays plain.
void VEH_SpawnVehicle(GameEntity*, const char*, bool) {}
GameEntity* VEH_GetUsableVehicle(GameEntity*) { return nullptr; }
bool VEH_HasFreeRecord() { return false; }
void VEH_SpawnHelicopter(GameEntity*, GameEntity*, const char*, const char*) {}
