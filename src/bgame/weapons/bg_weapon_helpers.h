#pragma once
// Small weapon rules over a player state and a weapon's definition that the game, the client
// game and the weapon code share.

#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"

struct WeaponDef;

// Impact types of bullets.
constexpr uint32_t BG_IMPACT_BULLET_SMALL = 1;
constexpr uint32_t BG_IMPACT_BULLET_LARGE = 2;
constexpr uint32_t BG_IMPACT_EXPLOSIVE = 3;
constexpr uint32_t BG_IMPACT_FORCED_EXPLOSIVE = 4;
constexpr uint32_t BG_IMPACT_SHIELD = 9;
constexpr uint32_t BG_BULLET_HIT_FATAL = 0x4;

// An entity linked to a turret of a helicopter or vehicle answers for that one.
int BG_ResolveOwnerEntityNumber(uint8_t module, int entityNum);
uint32_t BG_GetWeaponAutoReload(uint32_t index, bool altMode);
uint32_t BG_GetWeaponFireBarrels(uint32_t index, bool altMode);
// 25, 15 or 8 degrees by the weapon's zoom level; 0 without a variable zoom.
float BG_GetWeaponVariableZoomFov(const PlayerState* ps, WeaponValue value);
bool BG_WeaponField1392InRange(WeaponValue value);
bool BG_IsWeaponIndexValid(WeaponValue value);
bool BG_WeaponHasAkimboAnims(const WeaponDef* def);

bool BG_IsPlayerWeaponDualWield(const PlayerState* ps);
bool BG_IsActiveWeaponDualWield(const PlayerState* ps);
void BG_SetWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand);
void BG_ClearWeaponNeedsRechamber(PlayerState* ps, WeaponValue value, int hand);
void BG_SetWeaponAltReloadFlag(PlayerState* ps, WeaponValue value, int state);
bool BG_GetWeaponAltReloadFlag(const PlayerState* ps, WeaponValue value);
bool BG_IsWeaponScopeToggleActive(WeaponValue value, const PlayerState* ps);
// Both scope-toggle flags: the weapon toggles its thermal sight.
bool BG_WeaponHasThermalSwitch(WeaponValue value, bool altMode);
// The variable-zoom flag: the weapon cycles its zoom levels.
bool BG_WeaponCanChangeZoom(WeaponValue value, bool altMode);
bool BG_HasPlacedDevice(WeaponValue value, const PlayerState* ps);
bool BG_WeaponUsableInStance(const PlayerState* ps, uint32_t index);
bool BG_WeaponCanHoldBreath(const PlayerState* ps);
bool BG_WeaponHoldBreathBlocked(const PlayerState* ps);
bool BG_IsHoldingBreath(const PlayerState* ps);
bool BG_IsAdsBeyondThreshold(const PlayerState* ps);
bool BG_IsCarryingBall(const PlayerState* ps, WeaponValue value, bool altMode);

bool BG_IsLeftHandWeaponEvent(uint32_t event);
bool BG_IsLastShotWeaponEvent(uint32_t event);
uint32_t BG_GetBulletHitEvent(uint32_t impactType);
uint32_t BG_GetBulletHitClientEvent(uint32_t impactType, uint32_t flags);
// perks are the shooter's four perk words.
uint32_t BG_GetWeaponImpactType(const uint32_t* perks, WeaponValue value, bool altMode);
// The means of death of the weapon's bullets for the shooter's perks: explosive, rifle or pistol.
uint32_t BG_GetBulletMeansOfDeath(WeaponValue value, bool altMode, const uint32_t* perks);
bool BG_GetForcedImpactType(const uint32_t* perks, uint32_t* out);
bool BG_CanWeaponPenetrate(const uint32_t* perks, WeaponValue value, bool altMode);
bool BG_IsPelletWeapon(const uint32_t* perks, WeaponValue value, bool altMode);
float BG_GetWeaponDamageForce(WeaponValue value, bool altMode);
float BG_GetWeaponForceScale(WeaponValue value, bool altMode);
bool BG_HasLinkedEntity(const PlayerState* ps);
// A shield hit in shield-local coordinates (forward, side, up) as one byte: 16 side cells over
// -14..14, 8 height cells over -25..20, the front flag in the low bit.
uint8_t BG_PackShieldHit(const float* local, bool front);
