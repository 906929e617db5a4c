#pragma once
// Grenades and rockets as other game code launches them.

#include "bgame/bg_state.h"

struct GameEntity;

// Not built yet: a thrown or dropped grenade; none yet.
GameEntity* G_LaunchGrenade(GameEntity* owner, const float* origin, const float* velocity, WeaponValue weapon,
                            bool tumble, int fuseMs, bool dropped);
