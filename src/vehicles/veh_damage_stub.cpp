#include "vehicles/veh_damage.h"

// Not built yet: vehicles take no damage, and are not pushed.
void VEH_DamageEntry(GameEntity*, GameEntity*, GameEntity*, const float*, const float*, int, uint32_t, uint32_t,
                     WeaponValue, bool, uint32_t, uint32_t, int) {}
void VEH_ApplyDamageImpulse(GameEntity*, const float*, const float*, uint32_t, float) {}
void VEH_RadiusPhysicsImpulse(const float*, float, float, bool, float, const float*) {}
