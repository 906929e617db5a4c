#pragma once
// Vehicles and vehicle nodes placed by the map.

struct GameEntity;

// Not built yet: the entity becomes a vehicle of the named type (the second kind when set).
void VEH_SpawnVehicle(GameEntity* ent, const char* vehicleType, bool secondKind);
// Not built yet: the vehicle the player can enter or leave right now, null for none.
GameEntity* VEH_GetUsableVehicle(GameEntity* player);
// Not built yet: whether a vehicle record is free for one more vehicle.
bool VEH_HasFreeRecord();
// Not built yet: the entity becomes a helicopter of the type and model, flown for the owner; a
// type the vehicle table does not know is the drop error
// "Invalid vehicle type.  Can't spawn a helicopter of vehicletype [%s]\n".
void VEH_SpawnHelicopter(GameEntity* ent, GameEntity* owner, const char* vehicleType, const char* model);
