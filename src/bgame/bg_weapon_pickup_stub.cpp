#include "bgame/bg_weapon_pickup.h"

// Not built yet: no definition carries either property.
bool BG_WeaponDefRestrictedToPrimarySlots(const WeaponDef*) { return false; }
bool BG_WeaponDefAlwaysPickable(const WeaponDef*) { return false; }
