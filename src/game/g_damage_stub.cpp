#include "game/g_damage.h"

// Not built yet: nothing takes damage, nothing is in range and nobody is flashed.
void G_DamageEntity(GameEntity*, GameEntity*, GameEntity*, const float*, const float*, int, uint32_t, uint32_t,
                    WeaponValue, bool, uint32_t, uint16_t, uint32_t, int) {}
void G_ApplyRadiusDamage(const float*, GameEntity*, GameEntity*, float, float, float, float, const float*,
                         GameEntity*, uint32_t, WeaponValue, uint8_t, uint32_t) {}
bool G_EntityWithinDistance(const float*, float, const GameEntity*) { return false; }
void G_FlashRadius(const float*, float, float, GameEntity*, GameEntity*, int) {}
