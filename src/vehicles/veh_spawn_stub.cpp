#include "vehicles/veh_spawn.h"

// Not built yet: helicopters stay plain entities.
void VEH_SpawnHelicopter(GameEntity*, GameEntity*, const char*, const char*) {}
