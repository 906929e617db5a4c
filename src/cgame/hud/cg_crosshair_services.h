#pragma once
// What the crosshair asks of the client view and the client game's rules: the used turret's
// weapon, the scope overlay's fraction and night vision.

#include "bgame/bg_state.h"

WeaponValue CG_GetUsedEntityWeapon(int localClientNum, const PlayerState* ps);
float CG_GetAdsOverlayFraction(int localClientNum, const PlayerState* ps);
void CG_SetNightVisionFlag(int localClientNum, bool on);
bool CG_GetNightVisionFlag(int localClientNum);
