#pragma once
// Pick-up properties of a weapon definition that the pick-up rules read.

struct WeaponDef;

// Not built yet: whether the weapon may only be carried as one of the two primary weapons, and
// whether a thrown one can always be picked up.
bool BG_WeaponDefRestrictedToPrimarySlots(const WeaponDef* def);
bool BG_WeaponDefAlwaysPickable(const WeaponDef* def);
