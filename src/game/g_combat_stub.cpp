#include "game/g_combat.h"

// Not built yet: explosions do not reach scriptables.
void G_ScriptableRadiusDamage(GameEntity*, GameEntity*, WeaponValue, bool, const float*, float, float, float, float,
                              const float*) {}
