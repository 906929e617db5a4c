#pragma once
// The vehicle fields of an entity, the vehicle builtins and vehicle spawners. Server thread only.

#include <cstdint>

struct GameEntity;
struct Vehicle;

constexpr int VEH_FIELD_COUNT = 8;

// Registers the fields on the entity class, numbered from the vehicle field kind.
void VEH_RegisterFields();
// The field code's calls for an entity with a vehicle record: the row's getter or setter, else
// the read or write by type.
void VEH_GetField(Vehicle* vehicle, int row);
bool VEH_SetField(Vehicle* vehicle, int row);

// A "script_vehicle" with spawn flag 2 becomes a spawner of the named definition.
void VEH_InitSpawner(GameEntity* ent, const char* vehicleTypeName);
// A copy of the spawner as a vehicle, with the targetname (a script string, 0 none) and owner
// (null none); null when the spawner spawned already in this level frame or nothing could spawn.
GameEntity* VEH_SpawnFromSpawner(GameEntity* spawner, uint32_t targetname, GameEntity* owner);

// The method and builtins.
void GScr_VehSpawnFromSpawner(uint32_t entref, uint32_t);
void GScr_VehicleCount();
void GScr_PrecacheVehicle();
void GScr_SpawnVehicle();
void GScr_GetVehicleArray();
void GScr_GetVehicleSpawnerArray();
