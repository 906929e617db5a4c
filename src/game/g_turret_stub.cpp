#include "game/g_turret.h"

// Not built yet: there are no turret records; the entity stays as the map placed it.
void G_SpawnTurret(GameEntity*, const char*) {}
