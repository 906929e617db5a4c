#pragma once
// Methods on players and agents over the state the client predicts and draws: status bits,
// stance, shell shock, depth of field, the damage indicator, timers and scales, and positions
// from the player state.

#include <cstdint>

struct GameEntity;

// The float pair of a player (in its client) or an agent, which the bot grenade logic reads.
float* G_GrenadePair(GameEntity* ent);

void GScr_SetPlayerStatusFlagA(uint32_t entref, uint32_t);
void GScr_ClearPlayerStatusFlagA(uint32_t entref, uint32_t);
void GScr_SetPlayerStatusFlagB(uint32_t entref, uint32_t);
void GScr_ClearPlayerStatusFlagB(uint32_t entref, uint32_t);
void GScr_GetStance(uint32_t entref, uint32_t);
void GScr_SetStance(uint32_t entref, uint32_t);
void GScr_ShellShock(uint32_t entref, uint32_t);
void GScr_StopShellShock(uint32_t entref, uint32_t);
void GScr_FadeShellShock(uint32_t entref, uint32_t);
void GScr_SetDepthOfField(uint32_t entref, uint32_t);
void GScr_SetViewModelDepthOfField(uint32_t entref, uint32_t);
void GScr_EnablePhysicalDepthOfField(uint32_t entref, uint32_t);
void GScr_DisablePhysicalDepthOfField(uint32_t entref, uint32_t);
void GScr_SetPhysicalDepthOfField(uint32_t entref, uint32_t);
void GScr_SetPhysicalViewModelDepthOfField(uint32_t entref, uint32_t);
void GScr_SetViewPairC(uint32_t entref, uint32_t);
void GScr_SetDamageIndicator(uint32_t entref, uint32_t);
void GScr_SetPlayerTimerEnd(uint32_t entref, uint32_t);
void GScr_SetMoveScale(uint32_t entref, uint32_t);
void GScr_SetGrenadePair(uint32_t entref, uint32_t);
void GScr_HasMoveFlag8(uint32_t entref, uint32_t);
void GScr_GetEye(uint32_t entref, uint32_t);
void GScr_GetViewOrigin(uint32_t entref, uint32_t);
void GScr_GetVelocity(uint32_t entref, uint32_t);
void GScr_GetSystemTime(uint32_t entref, uint32_t);
