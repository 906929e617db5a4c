#pragma once
// What the bots' aim, fire and grenade code asks of the rest of the bot think: the target tests
// (bot_perceive.h), the goal tests, and the weapon knowledge of the bot think. Server thread only.

#include <cstdint>

#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "bgame/bg_state.h"

struct BotBrain;
struct GameEntity;
struct PathNode;
struct PlayerState;
struct WeaponDef;

// Goal tests (bot_goals.h).
// When the bot came to its goal.
int32_t Bot_GoalArrivalTime(const BotBrain* brain);

// Weapon knowledge of the bot think (player state, weapon).
bool Bot_WeaponHasAmmo(const PlayerState* ps, WeaponValue weapon);
bool Bot_ClipHasAmmo(const PlayerState* ps, WeaponValue weapon, int hand);
float Bot_WeaponEngageRange(const PlayerState* ps, WeaponValue weapon);
float Bot_WeaponFarRange(const PlayerState* ps, WeaponValue weapon);
float Bot_WeaponNearRange(const PlayerState* ps, WeaponValue weapon);
float Bot_WeaponCornerAim(const PlayerState* ps, WeaponValue weapon);
bool Bot_WeaponScoped(const PlayerState* ps, WeaponValue weapon);
bool Bot_WeaponMustAds(const PlayerState* ps, WeaponValue weapon);
bool Bot_WeaponHasSights(const PlayerState* ps, WeaponValue weapon);
bool Bot_WeaponNeedsLock(const PlayerState* ps, WeaponValue weapon);
bool Bot_WeaponLocked(const PlayerState* ps);
bool Bot_WeaponAllowsCornerFire(const PlayerState* ps, WeaponValue weapon);
bool Bot_GrenadeInHand(const PlayerState* ps);
bool Bot_CookableGrenadeHeld(const PlayerState* ps);
bool Bot_FacingAwayWeaponOk(BotBrain* brain);
bool Bot_FacingTargetGrenadeOk(GameEntity* target, const PlayerState* ps, WeaponValue grenade);
bool Bot_MovingTargetWeapon(const PlayerState* ps, WeaponValue weapon);
bool Bot_PlatformTargetWeaponOk(BotBrain* brain);
bool Bot_GrenadeHitsDirectly(BotBrain* brain, WeaponValue grenade, const float* point);
bool Bot_ThrowSpaceClear(BotBrain* brain, const float* point);
bool Bot_WeaponClassIs(const PlayerState* ps, WeaponValue weapon, uint32_t weaponClass);
bool Bot_WeaponTypeIs(const PlayerState* ps, WeaponValue weapon, uint32_t type);
const WeaponDef* Bot_WeaponDef(const PlayerState* ps, WeaponValue weapon);
uint32_t Bot_GrenadeButton(const PlayerState* ps, WeaponValue weapon);
bool Bot_ThrowGeometry(BotBrain* brain, float distance, float height, const float* angles, WeaponValue grenade,
                       float* outPitchOffset, int32_t* outCookTime, float* outDir);
// The player's pending lethal throws (a throw the game asked for).
int Bot_PendingLethalThrows(const PlayerState* ps);
void Bot_ClearPendingLethalThrows(PlayerState* ps);
// The two rules of the bot think on sights and throw weapons (stand-ins until its stages).
bool SV_BotIsAimingDownSight(BotBrain* brain);
bool SV_BotChooseThrowWeapon(BotBrain* brain, const PlayerState* ps, WeaponValue* out);
