#pragma once
// How a vehicle meets other entities: damage handed to the scripts and finished by them, what a
// moving vehicle touches, carries, pushes and crushes, the missiles it shoots down, and the bones
// its turret and body turn. Server thread only.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

constexpr uint32_t VEH_TOUCH_MASK = 0x2002081;
constexpr uint32_t VEH_FLIGHT_MASK = 0x2081;
constexpr uint32_t VEH_TURRET_AIM_MASK = 0x280E091;
constexpr uint32_t VEH_DEFAULT_PUSH_MASK = 0x811;
constexpr int VEH_MAX_TOUCHED = 2048;
constexpr int VEH_PUSH_STEP_UPS = 10;
constexpr float VEH_PUSH_STEP_HEIGHT = 18.0f;
constexpr int VEH_CRUSH_DAMAGE = 999999;
constexpr float VEH_TOUCH_MIN_DOT = 0.8f;
constexpr float VEH_TURRET_RANGE = 10240.0f;
constexpr float VEH_TURRET_TURNING = 2.0f;  // degrees from the wanted angle still turning
constexpr float VEH_TURRET_ON_TARGET = 1.0f;

// Whether the definition's filter drops the hit (means of death outside 1..16 always).
bool VEH_RejectDamage(const GameEntity* ent, uint32_t meansOfDeath, uint32_t damageFlags, WeaponValue weapon, bool alt);
// Every hit on an entity with a vehicle: the filter, then the game's vehicle damage callback with
// its twelve values; the scripts decide and finish the damage. number, index and name (a script
// string, 0 none) are the hit's trailing values.
void VEH_DamageCallback(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                        const float* point, int damage, uint32_t damageFlags, uint32_t meansOfDeath,
                        WeaponValue weapon, bool alt, uint32_t hitLoc, int number, int index, uint32_t name);
// Damage the scripts decided on: health, the "damage" notify, then pain or death.
void VEH_FinishDamage(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                      const float* point, int damage, uint32_t damageFlags, uint32_t meansOfDeath, WeaponValue weapon,
                      bool alt, uint32_t hitLoc, uint32_t partName);
// The vehicle's touch handler: running over players, agents and script movers.
void VEH_Touch(GameEntity* vehicleEnt, GameEntity* other, int touched);
void VEH_PushEntity(GameEntity* vehicleEnt, GameEntity* other, const float* moveDelta, const float* angleDelta);
// Moves other with the vehicle's step; false when it stays stuck in the vehicle.
bool VEH_MoveEntityWith(GameEntity* other, GameEntity* vehicleEnt, const float* moveDelta, const float* angleDelta);
void VEH_CarryMissile(GameEntity* vehicleEnt, GameEntity* missile);
// Called for every moving missile before its step's trace: true when a vehicle shot it down
// (it has detonated and may be gone).
bool VEH_InterceptMissile(GameEntity* missile, const float* prevPos, const float* newPos);
// The pain and death slots of the vehicles' handler row: a grenade or a projectile shakes the
// body; death first puts the occupant out.
void VEH_Pain(GameEntity* ent, GameEntity* attacker, int damage, const float* point);
void VEH_Die(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
             WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset);
// The vehicle's bone controller: the body's pitch and roll, the turret's yaw and the barrel's pitch.
void VEH_BoneController(const GameEntity* ent, int* partBits);

// Not built yet: pushes the vehicle's physics body.
void VEH_ApplyDamageImpulse(GameEntity* vehicle, const float* point, const float* dir, uint32_t meansOfDeath,
                            float strength);
// Whether the vehicle's riders take no damage: driven by a player, its definition protecting
// the driver.
bool VEH_ProtectsRiders(const GameEntity* vehicle);
// Not built yet: pushes the physics of every vehicle within the radius of an explosion; flat
// pushes sideways only (a cylinder), a direction given replaces the one from the origin.
void VEH_RadiusPhysicsImpulse(const float* origin, float innerRadius, float outerRadius, bool flat, float scale,
                              const float* dirOverride);
