#pragma once
// Vehicles and vehicle nodes placed by the map.

struct GameEntity;

// Not built yet: a vehicle node from the current spawn variables.
void VEH_SpawnNode();
// Not built yet: the entity becomes a vehicle of the named type (the second kind when set).
void VEH_SpawnVehicle(GameEntity* ent, const char* vehicleType, bool secondKind);
// Not built yet: the vehicle the player can enter or leave right now, null for none.
GameEntity* VEH_GetUsableVehicle(GameEntity* player);
