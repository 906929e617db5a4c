#include "vehicles/veh_spawn.h"

// Not built yet: nodes are dropped; helicopters and spawners stay plain
// entities.
void VEH_SpawnNode() {}
void VEH_SpawnHelicopter(GameEntity*, GameEntity*, const char*, const char*) {}
void VEH_SpawnVehicleSpawner(GameEntity*) {}
