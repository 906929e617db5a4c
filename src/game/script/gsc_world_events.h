#pragma once
// World queries (is a spot free, can a box pass), event entities and damage that game type
// scripts send, and a few entity, turret and sound settings.

#include <cstdint>

void GScr_IsPlayerAtPosition();
void GScr_IsPointOutsideSolid();
void GScr_IsBoxPathClear();
void GScr_GetCurrentOrigin(uint32_t entref, uint32_t methodIndex);
void GScr_DropToGround(uint32_t entref, uint32_t methodIndex);
void GScr_FireBlankShot();
void GScr_UseBy(uint32_t entref, uint32_t methodIndex);
// Game-data message 49 to every client: an entity's fraction and a time in ms.
void GScr_SendEntityFractionMessage(uint32_t entref, uint32_t methodIndex);
void GScr_SetStateWordBit(uint32_t entref, uint32_t methodIndex);
void GScr_DamageDirect(uint32_t entref, uint32_t methodIndex);
void GScr_SetTurretMode(uint32_t entref, uint32_t methodIndex);
void GScr_GetTurretMode(uint32_t entref, uint32_t methodIndex);
void GScr_SetLoopSound(uint32_t entref, uint32_t methodIndex);
// Where an animation played from an origin and angles ends.
void GScr_GetAnimEndOrigin();
void GScr_GetAnimEndAngles();
void GScr_GetWeaponExplosionRadius();
void GScr_SpawnPlane();
void GScr_SetModelFromPlayer(uint32_t entref, uint32_t methodIndex);
// A helicopter for the owner, or undefined when no vehicle record is free.
void GScr_SpawnHelicopter();
