#pragma once
// What the server's reliable commands ask of the client game's other shares.

#include <cstdint>

#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_clut.h"

// The spawn-visibility point set in use (cg_spawn_visibility.h).
void CG_SelectSpawnVisibilitySet(int localClient, int set);
// Not built yet: the HUD value transition: value over ms from the client-game time.
void CG_StartHudValueTransition(int localClient, int value, int ms);
// The server's first-person weapon flag: on, the view weapon is not drawn (cg_view_weapon.cpp).
void CG_SetFirstPersonWeaponFlag(int localClient, bool on);
// Not built yet: the name of an art volume ("" below 0 or past the volumes).
const char* CG_GetArtVolumeName(int localClient, int index);
// Not built yet: the local controller's leaderboard rows.
void CG_WriteLeaderboardRows(int localClient);
