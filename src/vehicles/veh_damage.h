#pragma once
// What the combat code hands to the vehicles.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// Not built yet: a hit on a vehicle.
void VEH_DamageEntry(GameEntity* vehicle, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                     const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                     bool alt, uint32_t hitLoc, uint32_t partName, int timeOffset);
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
