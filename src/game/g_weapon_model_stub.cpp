#include "game/g_weapon_model.h"

// Not built yet: no weapon animations and no temporary instances.
void G_SetupWeaponModelAnims(DObj*, WeaponValue) {}
DObj* G_CreateStandaloneModel(XModel*, WeaponValue) { return nullptr; }
void G_FreeStandaloneModel(DObj*) {}
