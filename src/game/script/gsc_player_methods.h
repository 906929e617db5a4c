/*
 * Declares the handlers that carry script calls to a player or agent. A handler turns the self
 * reference into an entity or PlayerState, reads its arguments by position from the script stack,
 * and pushes an answer if it has one. The resolvers and the weapon-name reader declared first are
 * the shared entry steps; the rest are handlers with one common signature, so they can stand in
 * the same table. Some accept agents and some accept players alone, and that difference lies in
 * the body, not in the signature.
 */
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
// For handlers that need the state but not the entity. On null the caller returns without raising
// another error.
PlayerState* Scr_GetPlayerOrAgentState(uint32_t entref);

// A weapon-name argument: "alt_" (any case) selects the alternate mode. With validate the name
// must print back to itself; false after that script error.
struct ScrWeaponArg {
  // Looked up from the full name, prefix included.
  WeaponValue weapon;
  // Follows from the prefix alone. Without validation it can be true for a weapon that has no
  // alternate mode.
  bool alt;
};
// Read the output just after a true result, since it is also written when the name is refused.
bool Scr_GetWeaponArg(uint32_t index, bool validate, ScrWeaponArg* out);

// Rows that do nothing or answer a fixed value.
void GScr_PlayerNoOp(uint32_t entref, uint32_t);
// Answers 0 for any self; the self reference is not examined.
void GScr_PlayerQueryFalse(uint32_t entref, uint32_t);
// Answers 0 after checking for a player or agent. The argument count is not tested.
void GScr_PlayerQueryFalseNoArgs(uint32_t entref, uint32_t);
// Requires exactly one argument, whose value is ignored; the next row requires two.
void GScr_PlayerQueryFalseOneArg(uint32_t entref, uint32_t);
void GScr_PlayerQueryFalseTwoArgs(uint32_t entref, uint32_t);
void GScr_PlayerQueryEmptyString(uint32_t entref, uint32_t);
// Accepts players alone, as do the two rows after it.
void GScr_PlayerQueryZeroVector(uint32_t entref, uint32_t);
void GScr_PlayerQueryZero(uint32_t entref, uint32_t);
void GScr_PlayerQueryOne(uint32_t entref, uint32_t);
void GScr_PlayerQueryZeroUnchecked(uint32_t entref, uint32_t);
// Keeps the result shape of GScr_TestPlacement for scripts that index the array, but reports no
// valid place.
void GScr_PlayerQueryPlacementDisabled(uint32_t entref, uint32_t);
// ([entity wanted], [distance]): where the player would place a carried object ahead of it: an
// array of "result", "origin", "angles" and, asked for and found, the "entity" it would stand on.
void GScr_TestPlacement(uint32_t entref, uint32_t);
// The array lacks "origin" and "angles" when nothing can be placed, yet may still name the script
// mover found.
void GScr_TestPlacementAtFeet(uint32_t entref, uint32_t);
void GScr_PlayerAlwaysError(uint32_t entref, uint32_t);
// Raises its own error just for a valid player.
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

// Perks.
void GScr_SetPerk(uint32_t entref, uint32_t);
void GScr_HasPerk(uint32_t entref, uint32_t);
void GScr_UnsetPerk(uint32_t entref, uint32_t);
void GScr_ClearPerks(uint32_t entref, uint32_t);

// Movement, button, weapon-state and view.
void GScr_AllowSprint(uint32_t entref, uint32_t);
// The Allow rows take 0 to forbid and any other value to permit.
void GScr_AllowJump(uint32_t entref, uint32_t);
void GScr_AllowStand(uint32_t entref, uint32_t);
void GScr_AllowCrouch(uint32_t entref, uint32_t);
void GScr_AllowProne(uint32_t entref, uint32_t);
// Lean, melee and fire are for players alone; the other movement permissions also accept agents.
void GScr_AllowLean(uint32_t entref, uint32_t);
void GScr_AllowMelee(uint32_t entref, uint32_t);
void GScr_AllowFire(uint32_t entref, uint32_t);
void GScr_AllowMoveFlag29(uint32_t entref, uint32_t);
void GScr_AllowMantle(uint32_t entref, uint32_t);
// Takes no argument and has no counterpart here that ends the sprint.
void GScr_ForceSprint(uint32_t entref, uint32_t);
// Needs exactly one argument. Forbidding also drops a movement flag, which permitting does not
// bring back.
void GScr_AllowWeaponFlag20(uint32_t entref, uint32_t);
// The weapon flag rows come in set and clear pairs and read no arguments.
void GScr_SetWeaponFlag8000(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag8000(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag10000(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag10000(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag80(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag80(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag1000(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag1000(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag200000(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag200000(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag800(uint32_t entref, uint32_t);
void GScr_ClearWeaponFlag800(uint32_t entref, uint32_t);
void GScr_ClearWeaponMotionPercent(uint32_t entref, uint32_t);
// Accepts whole percentages from 0 to 100. Setting 0 is not the same as clearing, because the flag
// stays on.
void GScr_SetWeaponMotionPercent(uint32_t entref, uint32_t);
// Repeating the current state raises no second event.
void GScr_SetNightVision(uint32_t entref, uint32_t);
void GScr_SetClientFlag4(uint32_t entref, uint32_t);
// For agents this clears the stored bit and the clear row sets it, so the raw word must be read by
// kind.
void GScr_SetClientFlag8(uint32_t entref, uint32_t);
void GScr_ClearClientFlag8(uint32_t entref, uint32_t);
void GScr_AttackButtonPressed(uint32_t entref, uint32_t);
void GScr_SprintButtonPressed(uint32_t entref, uint32_t);
void GScr_MeleeButtonPressed(uint32_t entref, uint32_t);
void GScr_UseButtonPressed(uint32_t entref, uint32_t);
void GScr_JumpButtonPressed(uint32_t entref, uint32_t);
void GScr_FragButtonPressed(uint32_t entref, uint32_t);
void GScr_SecondaryOffhandButtonPressed(uint32_t entref, uint32_t);
// An optional nonzero argument asks about the second attack button instead of the aim button.
void GScr_AdsButtonPressed(uint32_t entref, uint32_t);
// Players alone, and just the current command: a press already released is not seen.
void GScr_IsButtonFlag20000000Set(uint32_t entref, uint32_t);
void GScr_IsReloading(uint32_t entref, uint32_t);
void GScr_IsSwitchingWeapon(uint32_t entref, uint32_t);
void GScr_IsInAttackStates(uint32_t entref, uint32_t);
void GScr_IsMeleeing(uint32_t entref, uint32_t);
// With a nonzero argument the answer narrows from eight weapon states to one.
void GScr_IsUsingOffhand(uint32_t entref, uint32_t);
void GScr_IsInOffhandStates19To20(uint32_t entref, uint32_t);
void GScr_IsDualWielding(uint32_t entref, uint32_t);
void GScr_IsOffhandActive(uint32_t entref, uint32_t);
void GScr_IsWeaponFlag8000Clear(uint32_t entref, uint32_t);
void GScr_IsMantling(uint32_t entref, uint32_t);
void GScr_IsSprinting(uint32_t entref, uint32_t);
// True while the jump recovery flag is set and the movement timer stands at 0.
void GScr_IsMoveFlag2000WithoutTimer(uint32_t entref, uint32_t);
void GScr_IsLeaning(uint32_t entref, uint32_t);
void GScr_IsOnGround(uint32_t entref, uint32_t);
void GScr_GetPlayerGroundEntity(uint32_t entref, uint32_t);
void GScr_IsUsingTurret(uint32_t entref, uint32_t);
void GScr_PlayerAds(uint32_t entref, uint32_t);
void GScr_GetViewHeight(uint32_t entref, uint32_t);
void GScr_GetPlayerShortValue(uint32_t entref, uint32_t);
void GScr_GetPlayerAngles(uint32_t entref, uint32_t);
// Gives a zero vector when health is below 1.
void GScr_GetPlayerVelocity(uint32_t entref, uint32_t);
// Forward and right movement as fractions of full deflection; the third component is 0. Captured
// input reads as no movement.
void GScr_GetNormalizedMovement(uint32_t entref, uint32_t);
void GScr_GetLastCommandAngles(uint32_t entref, uint32_t);
void GScr_GetViewKickScale(uint32_t entref, uint32_t);
// The optional second argument defaults to on and is passed to the teleport.
void GScr_SetPlayerOrigin(uint32_t entref, uint32_t);
void GScr_SetVelocity(uint32_t entref, uint32_t);
void GScr_SetPlayerAngles(uint32_t entref, uint32_t);
void GScr_SetViewKickScale(uint32_t entref, uint32_t);
// Accepts 1 to 63; use the reset row to end the override, as 0 is refused.
void GScr_SetSpreadOverride(uint32_t entref, uint32_t);
void GScr_ResetSpreadOverride(uint32_t entref, uint32_t);
void GScr_SetAimSpreadFloor(uint32_t entref, uint32_t);
// Target first, as a position or an entity. Finalize may follow with an offset and a top-attack
// choice.
void GScr_WeaponLockStart(uint32_t entref, uint32_t);
void GScr_WeaponLockFinalize(uint32_t entref, uint32_t);
void GScr_WeaponLockFree(uint32_t entref, uint32_t);
void GScr_SetWeaponLockFlag10(uint32_t entref, uint32_t);
void GScr_SetWeaponLockFlag20(uint32_t entref, uint32_t);
// Optional arguments: position, angles, whether bodies and state checks count, and a drop
// distance. An undefined position or angles means the player's own.
void GScr_CanMantle(uint32_t entref, uint32_t);
// Answers an array even when no ledge is found, so scripts should test "valid" first.
void GScr_GetMantleInfo(uint32_t entref, uint32_t);
void GScr_SetMantleFlag(uint32_t entref, uint32_t);
void GScr_StopMantle(uint32_t entref, uint32_t);
void GScr_DoJump(uint32_t entref, uint32_t);
