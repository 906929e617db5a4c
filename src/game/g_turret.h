#pragma once
// Turrets placed by the map.

#include "game/g_records.h"

// Not built yet: sets up the turret record of the entity for the named weapon.
void G_SpawnTurret(GameEntity* ent, const char* weaponName);
