#pragma once
// General builtins over game entities: lookup by number, spawning, deleting and damaging from
// scripts, the missile test, local-to-world coordinates, the trajectory-type test, the flag
// switches, script turrets, primary lights and the path connections.

#include <cstdint>

// A vector argument with three finite components; false after the script error.
bool Scr_GetFiniteVectorArg(uint32_t index, float* out);

void GScr_GetEntByNum();
void GScr_IsMissile();
void GScr_LocalToWorldCoords(uint32_t entref, uint32_t);
void GScr_IsTrajectoryType12To14(uint32_t entref, uint32_t);
void GScr_Spawn();
void GScr_Delete(uint32_t entref, uint32_t);
void GScr_DoDamage(uint32_t entref, uint32_t);
void GScr_SetEntityFlagE(uint32_t entref, uint32_t);
void GScr_ClearEntityFlagE(uint32_t entref, uint32_t);
void GScr_SetDamageTriggerFlag(uint32_t entref, uint32_t);
void GScr_ClearDamageTriggerFlag(uint32_t entref, uint32_t);
void GScr_SpawnTurret();
void GScr_IsTurretSlotFree();
void GScr_ClearTurretFlag2(uint32_t entref, uint32_t);
void GScr_SetTurretWindUpAllowed(uint32_t entref, uint32_t);
void GScr_SetTurretModeChangeHold(uint32_t entref, uint32_t);
void GScr_GetLightIntensity(uint32_t entref, uint32_t);
void GScr_SetLightIntensity(uint32_t entref, uint32_t);
void GScr_GetLightColor(uint32_t entref, uint32_t);
void GScr_SetLightColor(uint32_t entref, uint32_t);
void GScr_DisconnectPaths(uint32_t entref, uint32_t);
void GScr_ConnectPaths(uint32_t entref, uint32_t);
void GScr_DisconnectNode(uint32_t entref, uint32_t);
void GScr_ConnectNode(uint32_t entref, uint32_t);
void GScr_DisconnectNodePair();
