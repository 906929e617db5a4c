#pragma once
// The player method tables: how a method finds the player or agent it works on, how weapon
// names are read, the rows that do nothing or answer a fixed value, and the weapon and
// ammunition methods. Every handler takes the self reference; refusals are script errors.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// The self as player or agent: class 0 with a client or, failing that, agent data. Anything
// else is a script error (null, and ps untouched, when the error returns).
GameEntity* Scr_GetPlayerOrAgentSelf(uint32_t entref, PlayerState** ps);
PlayerState* Scr_GetPlayerOrAgentState(uint32_t entref);

// A weapon-name argument: "alt_" (any case) selects the alternate mode. With validate the name
// must print back to itself; false after that script error.
struct ScrWeaponArg {
  WeaponValue weapon;
  bool alt;
};
bool Scr_GetWeaponArg(uint32_t index, bool validate, ScrWeaponArg* out);

// Rows that do nothing or answer a fixed value.
void GScr_PlayerNoOp(uint32_t entref, uint32_t);
void GScr_PlayerQueryFalse(uint32_t entref, uint32_t);
void GScr_PlayerQueryFalseNoArgs(uint32_t entref, uint32_t);
void GScr_PlayerQueryFalseOneArg(uint32_t entref, uint32_t);
void GScr_PlayerQueryFalseTwoArgs(uint32_t entref, uint32_t);
void GScr_PlayerQueryEmptyString(uint32_t entref, uint32_t);
void GScr_PlayerQueryZeroVector(uint32_t entref, uint32_t);
void GScr_PlayerQueryZero(uint32_t entref, uint32_t);
void GScr_PlayerQueryOne(uint32_t entref, uint32_t);
void GScr_PlayerQueryZeroUnchecked(uint32_t entref, uint32_t);
void GScr_PlayerQueryPlacementDisabled(uint32_t entref, uint32_t);
void GScr_PlayerAlwaysError(uint32_t entref, uint32_t);
void GScr_PlayerAlwaysErrorChecked(uint32_t entref, uint32_t);

// Weapons and ammunition.
void GScr_GiveWeapon(uint32_t entref, uint32_t);
void GScr_TakeWeapon(uint32_t entref, uint32_t);
void GScr_TakeAllWeapons(uint32_t entref, uint32_t);
void GScr_HasWeapon(uint32_t entref, uint32_t);
void GScr_SwitchToWeapon(uint32_t entref, uint32_t);
void GScr_SwitchToWeaponImmediate(uint32_t entref, uint32_t);
void GScr_SetSpawnWeapon(uint32_t entref, uint32_t);
void GScr_SwitchToOffhand(uint32_t entref, uint32_t);
void GScr_GetCurrentWeapon(uint32_t entref, uint32_t);
void GScr_GetCurrentWeaponBase(uint32_t entref, uint32_t);
void GScr_GetCurrentOffhand(uint32_t entref, uint32_t);
void GScr_GetCurrentWeaponModel(uint32_t entref, uint32_t);
void GScr_GetCurrentWeaponClipAmmo(uint32_t entref, uint32_t);
void GScr_GetWeaponClipAmmo(uint32_t entref, uint32_t);
void GScr_GetWeaponAmmoStock(uint32_t entref, uint32_t);
void GScr_SetWeaponClipAmmo(uint32_t entref, uint32_t);
void GScr_SetWeaponAmmoStock(uint32_t entref, uint32_t);
void GScr_HasWeaponAmmo(uint32_t entref, uint32_t);
void GScr_HasWeaponUsingAmmo(uint32_t entref, uint32_t);
void GScr_GetWeaponAmmoRoom(uint32_t entref, uint32_t);
void GScr_GiveMaxAmmo(uint32_t entref, uint32_t);
void GScr_GiveStartAmmo(uint32_t entref, uint32_t);
void GScr_GetFractionStartAmmo(uint32_t entref, uint32_t);
void GScr_GetFractionMaxAmmo(uint32_t entref, uint32_t);
void GScr_SetWeaponModelVariant(uint32_t entref, uint32_t);
void GScr_GetWeaponOptionFlag(uint32_t entref, uint32_t);
void GScr_SetWeaponOptionFlag(uint32_t entref, uint32_t);
void GScr_GetWeaponsList(uint32_t entref, uint32_t);
void GScr_GetWeaponsListPrimaries(uint32_t entref, uint32_t);
void GScr_GetWeaponsListOffhands(uint32_t entref, uint32_t);
void GScr_GetWeaponsListItems(uint32_t entref, uint32_t);
void GScr_GetWeaponsListExclusives(uint32_t entref, uint32_t);
void GScr_GetWeaponsListByType(uint32_t entref, uint32_t);
void GScr_SetLethalWeapon(uint32_t entref, uint32_t);
void GScr_SetTacticalWeapon(uint32_t entref, uint32_t);
void GScr_GetLethalWeapon(uint32_t entref, uint32_t);
void GScr_GetTacticalWeapon(uint32_t entref, uint32_t);
void GScr_SetActionSlot(uint32_t entref, uint32_t);
void GScr_SetViewModel(uint32_t entref, uint32_t);
void GScr_GetViewModel(uint32_t entref, uint32_t);
void GScr_DropWeaponItem(uint32_t entref, uint32_t);
void GScr_DropScavengerBag(uint32_t entref, uint32_t);
void GScr_SendWeaponToClientList(uint32_t entref, uint32_t);

// Damage, death, last stand and spawning.
void GScr_FinishPlayerDamage(uint32_t entref, uint32_t);
void GScr_Suicide(uint32_t entref, uint32_t);
void GScr_IsGodMode(uint32_t entref, uint32_t);
void GScr_IsEntityFlag4(uint32_t entref, uint32_t);
void GScr_SetEntityFlag2(uint32_t entref, uint32_t);
void GScr_StartLastStand(uint32_t entref, uint32_t);
void GScr_ClearLastStand(uint32_t entref, uint32_t);
void GScr_MarkRecentSpawn(uint32_t entref, uint32_t);
void GScr_DropPrimedGrenade(uint32_t entref, uint32_t);
void GScr_PlayCannotPlantEvent(uint32_t entref, uint32_t);
void GScr_PlayImpactOnPlayer(uint32_t entref, uint32_t);
void GScr_ClonePlayer(uint32_t entref, uint32_t);
