#pragma once
// What a weapon or ammunition pickup gives back: its sound on the entity and, for the local
// player's own pickups, the weapon offered to the HUD's selection or shown as its notice.

#include <cstdint>

#include "bgame/bg_state.h"

// The definition byte that makes a picked-up weapon a HUD notice instead of a selection.
constexpr int CG_FIELD_PICKUP_NOTICE = 3569;
constexpr uint32_t CG_PICKUP_WEAPON_LAST = 199;
constexpr int CG_HUD_MENU_SET_WEAPON_INFO = 3;

void CG_PickupFeedback(int localClient, int entityNum, int event, WeaponValue weapon, int own);
void CG_WeaponPickupSelect(int localClient, WeaponValue weapon);
// The weapon the new-item notice shows, 0 none; the HUD item that shows it clears it.
WeaponValue CG_GetPickupNotice(int localClient);
void CG_ClearPickupNotice(int localClient);
