#pragma once
// Small operations on a player state that movement, the weapon code, the game logic and the
// client game share: the ammunition and weapon slot lookups, the event rings, the seeded
// random generator that keeps prediction and server in step, and the player body constants.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapons.h"

constexpr float BG_PLAYER_BOX_HALF_WIDTH = 15.0f;
constexpr float BG_PLAYER_STANDING_HEIGHT = 70.0f;
// Surface flag that marks a surface without a surface type.
constexpr uint32_t SURF_NO_SURFACE_TYPE = 0x2000;

// Ammunition keys of a weapon for a mode.
AmmoKey BG_GetWeaponAmmoType(WeaponValue weapon, bool alt);
ClipKey BG_GetWeaponClipType(WeaponValue weapon, bool alt);

// Slot lookups: the first of the 15 slots that matches; nothing is created here.
int32_t BG_PlayerClipAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, int hand);
int32_t BG_PlayerStockAmmo(const PlayerState* ps, WeaponValue weapon, bool alt);
// None for a weapon whose index is 0.
const PlayerWeaponRecord* BG_GetPlayerWeaponState(const PlayerState* ps, WeaponValue weapon);
// The client game's form, without the index test.
const PlayerWeaponRecord* BG_GetPlayerWeaponStateAnyIndex(const PlayerState* ps,
                                                          WeaponValue weapon);
bool BG_PlayerHasWeapon(const PlayerState* ps, WeaponValue weapon);
uint8_t BG_PlayerWeaponDualWield(const PlayerState* ps, WeaponValue weapon);
bool BG_PlayerInAltMode(const PlayerState* ps);
const WeaponDef* BG_WeaponDefForIndex(uint32_t index, bool alt);
// The knife weapon returns to ready at once after a melee.
bool BG_WeaponSkipsMeleeRecovery(uint32_t index, bool alt);

// Event rings: event 0 is ignored; slot = sequence & 3, the sequence counts in 8 bits.
void PM_AddEvent(uint32_t event, uint32_t parm, PlayerState* ps);
void PM_AddSecondaryEvent(uint32_t event, uint32_t parm, PlayerState* ps);
void BG_AddEntityStateEvent(uint32_t event, uint32_t parm, EntityState* es);
void PM_AddEventNoParm(PlayerState* ps, uint32_t event);

// A hit's damage and direction (null or zero: none) for the view kick and the damage indicator:
// the event counter advances, the amount is capped at 127 and a direction becomes yaw and pitch
// bytes (angle / 360 x 255). Nothing is recorded for damage of 0 or less.
constexpr uint8_t BG_DAMAGE_NO_DIRECTION = 255;
constexpr int BG_DAMAGE_COUNT_MAX = 127;
void BG_AddDamageFeedback(PlayerState* ps, int damage, const float* dir);

// The game generator: seed' = seed * 214013 + 2531011, a draw is bits 17-31 of seed'. Each
// draw advances the caller's seed once.
int32_t BG_SeededRandomInt(int32_t min, int32_t max, uint32_t* seed);
float BG_SeededRandomFloat(float min, float max, uint32_t* seed);
int32_t BG_SeededRandom15(uint32_t* seed);
float BG_SeededRandomUnit(uint32_t* seed);
void BG_AdvanceSeed(uint32_t* seed);
void BG_ReseedRandom(uint32_t* seed);

// Module and body queries.
void PM_SetNearGround(PlayerMoveState* pm, PlayerMoveLocals* pml, int32_t value);
// The surface type a trace's surface flags carry (0 for a surface without one).
uint32_t BG_GetSurfaceType(uint32_t surfaceFlags);
uint32_t PM_GroundSurfaceType(const PlayerMoveLocals* pml);
void BG_GetStandingBox(const PlayerState* ps, Bounds* out);
float BG_GetPlayerBoxHalfWidth(const PlayerState* ps);
float BG_GetPlayerStandingHeight(const PlayerState* ps);
float BG_GetBobSpeed(const PlayerState* ps, int32_t time);
float BG_GetVelocityAlong(const PlayerState* ps, const float* direction2d);
// The view may not be turned by others: status flag 0x2, link flag 0x4 or a turret in use.
bool BG_IsPlayerViewLocked(const PlayerState* ps);
