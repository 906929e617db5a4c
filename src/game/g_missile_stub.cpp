#include "game/g_missile.h"

// Not built yet: no grenade entity is made.
GameEntity* G_LaunchGrenade(GameEntity*, const float*, const float*, WeaponValue, bool, int, bool) { return nullptr; }
