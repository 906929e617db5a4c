#include "vehicles/veh_spawn.h"

// Not built yet: helicopters and spawners stay plain entities.
void VEH_SpawnHelicopter(GameEntity*, GameEntity*, const char*, const char*) {}
void VEH_SpawnVehicleSpawner(GameEntity*) {}
