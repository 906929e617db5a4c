#pragma once
// Builtins over missiles: launching from scripts, the owner, detonation, and the guidance target and flight mode of
// rockets.

#include <cstdint>

void GScr_GetMissileOwner();
void GScr_Detonate(uint32_t entref, uint32_t);
void GScr_MissileSetTargetEntity(uint32_t entref, uint32_t);
void GScr_MissileSetTargetPosition(uint32_t entref, uint32_t);
void GScr_MissileClearTarget(uint32_t entref, uint32_t);
void GScr_MissileSetFlightModeA(uint32_t entref, uint32_t);
void GScr_MissileSetFlightModeB(uint32_t entref, uint32_t);
void GScr_LaunchWeaponProjectile();
