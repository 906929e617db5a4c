#include "vehicles/veh_damage.h"

// Not built yet: vehicles take no damage, are not pushed and protect nobody.
void VEH_DamageEntry(GameEntity*, GameEntity*, GameEntity*, const float*, const float*, int, uint32_t, uint32_t,
                     WeaponValue, bool, uint32_t, uint32_t, int) {}
void VEH_ApplyDamageImpulse(GameEntity*, const float*, const float*, uint32_t, float) {}
bool VEH_ProtectsRiders(const GameEntity*) { return false; }
void VEH_RadiusPhysicsImpulse(const float*, float, float, bool, float, const float*) {}
