#pragma once
// Effect registration, effects on tags and weapons, the fatal head-impact effect and exploders.

#include <cstdint>

struct GameEntity;

void GScr_LoadFX();
void GScr_PlayImpactHeadFatalFX();
void GScr_PlayFXOnTag();
void GScr_PlayFXOnTagForClients();
void GScr_PlayFXOnWeapon();
void GScr_StopFXOnTag();
void GScr_KillFXOnTag();
void GScr_StopFXOnTagForClient();
void GScr_KillFXOnTagForClient();
void GScr_StopFXOnWeapon();
void GScr_KillFXOnWeapon();
void GScr_ActivateExploder();
void GScr_ActivateExploderReuse();
void GScr_StopExploder();

// The first live exploder entity of the number (in use, not stopped); null when none.
GameEntity* G_FindLiveExploder(uint32_t number);
