#pragma once
// Builtins over missiles: launching from scripts, the owner, detonation, and the guidance target and flight mode of
// rockets.

#include <cstdint>

#include "bgame/bg_state.h"

void GScr_GetMissileOwner();
// (switch): a non-zero switch credits self's related entity with what the missile does.
void GScr_MissileSetCreditOwner(uint32_t entref, uint32_t);
void GScr_Detonate(uint32_t entref, uint32_t);
// What a detonated missile was, read before it detonated: the detonation may free it.
struct GScrDetonatedMissile {
  float origin[3];
  WeaponValue weapon;
  uint8_t alternate;
  uint16_t number;
};
// Detonate's checks and detonation; false (after the error) when self is refused.
bool GScr_DetonateSelf(uint32_t entref, GScrDetonatedMissile* out);
void GScr_MissileSetTargetEntity(uint32_t entref, uint32_t);
void GScr_MissileSetTargetPosition(uint32_t entref, uint32_t);
void GScr_MissileClearTarget(uint32_t entref, uint32_t);
void GScr_MissileSetFlightModeA(uint32_t entref, uint32_t);
void GScr_MissileSetFlightModeB(uint32_t entref, uint32_t);
void GScr_LaunchWeaponProjectile();
