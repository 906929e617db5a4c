#pragma once
// Weapon items.

#include "game/g_records.h"

// Not built yet: turns a map entity into a weapon item of that weapon.
void G_SpawnWeaponItem(GameEntity* ent, WeaponValue weapon);
