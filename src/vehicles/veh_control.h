#pragma once
// What the script library asks of a vehicle's control: a player seated as its controlling
// owner, its control mode, its idle flag and whether its contacts push players.

#include <cstdint>

struct GameEntity;

constexpr int VEH_CONTROL_SCRIPT_OWNER = 5;

// The seat checks raise their drop errors and return true; the control mode is the drive
// state; an idle vehicle keeps the idle bit of its clip mask.
bool VEH_LinkCommonChecks(GameEntity* vehicle, GameEntity* player);
void VEH_UnlinkPlayer(GameEntity* vehicle, GameEntity* player);
void VEH_SetControlMode(GameEntity* vehicle, int mode);
int VEH_GetControlMode(const GameEntity* vehicle);
void VEH_SetIdle(GameEntity* vehicle, bool idle);
bool VEH_IsIdle(const GameEntity* vehicle);
void VEH_SetPlayerContact(GameEntity* vehicle, uint32_t contact);
uint32_t VEH_GetPlayerContact(const GameEntity* vehicle);
