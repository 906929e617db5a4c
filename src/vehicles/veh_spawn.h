#pragma once
// Turning a game entity into a script vehicle and back: the slot, model, tags, physics vehicle
// and collision of a vehicle; the map's vehicle and vehicle-node entities.

#include <cstdint>

struct GameEntity;
struct Vehicle;

// Entity flag of an entity some vehicle may aim at.
constexpr uint32_t VEH_TARGETED_ENTITY_FLAG = 0x400;

// The entity becomes a vehicle of the named definition, ridden for owner (a player, or null);
// deferCollmap leaves its collmap to the end of the level start. With every slot taken the
// entity is left as it is.
void VEH_SpawnVehicle(GameEntity* ent, const char* defName, GameEntity* owner, int deferCollmap);
// Model set-up with the "defaultvehicle" fall-back for a missing model or a wrong wheel count.
void VEH_CheckModel(GameEntity* ent, int defIndex);
void VEH_ResolveTags(Vehicle* vehicle);
void VEH_InitMoveState(Vehicle* vehicle);
void VEH_CreatePhysics(Vehicle* vehicle);
// The number of leading wheel tags the entity's model has.
int VEH_CountWheelTags(GameEntity* ent);
// The model-space position of wheel tag wheel; a missing tag is a drop error.
void VEH_GetWheelTagPos(GameEntity* ent, int wheel, float* out);
int VEH_SetEntityTransform(GameEntity* ent, const float* origin, const float* angles);
void VEH_FreeVehicle(GameEntity* ent);
int VEH_HasFreeSlot();
// The entity is being released: vehicles aiming at it drop it as their target.
void VEH_DropTurretTarget(GameEntity* ent);

// The vehicle the player sits in when it can be used again to get out, null for none.
GameEntity* VEH_GetUsableVehicle(GameEntity* player);
// The entity becomes a helicopter of the type and model, flown for the owner; a definition of
// another type is a drop error.
void VEH_SpawnHelicopter(GameEntity* ent, GameEntity* owner, const char* vehicleType, const char* model);
