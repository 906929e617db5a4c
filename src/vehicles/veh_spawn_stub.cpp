#include "vehicles/veh_spawn.h"

// Not built yet: no vehicle is usable; helicopters and spawners stay plain entities.
GameEntity* VEH_GetUsableVehicle(GameEntity*) { return nullptr; }
void VEH_SpawnHelicopter(GameEntity*, GameEntity*, const char*, const char*) {}
void VEH_SpawnVehicleSpawner(GameEntity*) {}
