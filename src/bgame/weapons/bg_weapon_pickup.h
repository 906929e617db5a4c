#pragma once
// Pick-up properties of a weapon definition that the pick-up rules read.

#include <cstdint>

#include "bgame/bg_state.h"

struct WeaponDef;

// Not built yet: whether the weapon may only be carried as one of the two primary weapons, and
// whether a thrown one can always be picked up.
bool BG_WeaponDefRestrictedToPrimarySlots(const WeaponDef* def);
bool BG_WeaponDefAlwaysPickable(const WeaponDef* def);

// Not built yet: the definition's two drop-ammo values (a map item's rounds lie between them)
// and two clip-fill percentages (how full its clips are), its refusal to be dropped, its
// protection from the dropped-item cleanup, the grenade flag that keeps a pick-up unannounced,
// and its display name.
void BG_GetWeaponDropAmmoRange(WeaponValue weapon, bool alt, int32_t* outMin, int32_t* outMax);
void BG_GetWeaponClipFillRange(WeaponValue weapon, bool alt, int32_t* outMinPercent, int32_t* outMaxPercent);
bool BG_WeaponDefForbidsDrop(WeaponValue weapon);
bool BG_WeaponDefKeepsDroppedItem(WeaponValue weapon);
bool BG_WeaponDefHidesPickupNotice(WeaponValue weapon);
const char* BG_GetWeaponDisplayName(WeaponValue weapon);
