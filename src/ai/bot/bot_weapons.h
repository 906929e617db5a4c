#pragma once
// What a bot knows of its weapons: the definition it plays in its mode, ammunition, the range it
// engages at, how far five shots kick its aim, which carried weapon it picks, when it reloads,
// and the launch solution of a throw. Everything is read afresh from the weapon definitions and
// the player state. Server thread only.

#include <cstdint>

#include "bgame/bg_state.h"

struct BotBrain;
struct GameEntity;
struct UserCmd;
struct WeaponDef;

// Keys of the bot values in the weapon definition (unused bytes of the record, part of the
// asset format like the other weapon keys).
constexpr int WEAPON_KEY_BOT_NO_RANGE = 3392;         // f32, exactly 1: no engagement range
constexpr int WEAPON_KEY_BOT_RELOAD_FRACTION = 3396;  // f32, clip fraction of the reload choice
constexpr int WEAPON_KEY_PROJECTILE_GUIDANCE = 3400;  // i32, 1 guided
constexpr int WEAPON_KEY_AIR_LOCK_KIND = 3404;        // i32, 1 or 2 reaches aerial targets
constexpr int WEAPON_KEY_BOT_NO_GUN = 3408;           // u8, bots treat it like a riot shield
constexpr int WEAPON_KEY_LOCK_ON_WEAPON = 3409;       // u8, only against vehicles
constexpr int WEAPON_KEY_AIR_TARGETING = 3410;        // u8, may engage aerial targets
constexpr int WEAPON_KEY_COMBAT_LAUNCHER = 3411;      // u8, a launcher for ordinary combat
constexpr int WEAPON_KEY_MG_BONUS_A = 3604;           // u8, with the next: an mg scores 3 more
constexpr int WEAPON_KEY_MG_BONUS_B = 3605;
constexpr int WEAPON_KEY_MELEE_ALWAYS = 3606;         // u8, a bot in reach always swings it

constexpr float BOT_RANGE_LAUNCHER_AIR = 6000.0f;
constexpr float BOT_RANGE_LAUNCHER = 2000.0f;
constexpr float BOT_RANGE_ALT_LIMIT = 4000.0f;
constexpr float BOT_RANGE_ALT = 2000.0f;
constexpr float BOT_KICK_LIMIT = 10.0f;
constexpr float BOT_THROW_GRAVITY = 800.0f;
constexpr uint32_t BOT_BUTTON_RELOAD = 0x10;

// The definition of the weapon index in the player's mode (its alternate weapon in alternate mode).
const WeaponDef* SV_BotWeaponDef(const PlayerState* ps, uint32_t index);
bool SV_BotWeaponNotGun(const PlayerState* ps, WeaponValue w);
bool SV_BotWeaponUsable(const PlayerState* ps, WeaponValue w);
int32_t SV_BotWeaponAmmo(const PlayerState* ps, WeaponValue w);
int32_t SV_BotWeaponClipAmmo(const PlayerState* ps, WeaponValue w, int hand);
int32_t SV_BotWeaponStockAmmo(const PlayerState* ps, WeaponValue w);
bool SV_BotWeaponIsGun(const PlayerState* ps, WeaponValue w);
bool SV_BotHasShield(const PlayerState* ps);
WeaponValue SV_BotFindWeapon(const PlayerState* ps, uint32_t inventoryType, uint32_t classMask);
bool SV_BotHasCombatLauncher(const BotBrain* brain);
// The weapon's melee flag in the player's mode, attachments applied: within reach such a weapon
// is always swung, loaded or not.
bool SV_BotWeaponFlagA(const PlayerState* ps, WeaponValue w);

// Ranges: the weapon whose ranges stand for w, its engagement range (minimum a quarter of the
// maximum), the launcher and alternate-mode caps and the spread factor (raw: without it).
WeaponValue SV_BotRangeWeapon(const PlayerState* ps, WeaponValue w);
void SV_BotWeaponEngageRange(const PlayerState* ps, WeaponValue w, float* outMin, float* outMax, bool raw);
float SV_BotWeaponMaxRange(const PlayerState* ps, WeaponValue w);
float SV_BotWeaponMaxRangeRaw(const PlayerState* ps, WeaponValue w);
float SV_BotWeaponMinRange(const PlayerState* ps, WeaponValue w);
float SV_BotCapWeaponRange(const PlayerState* ps, WeaponValue w, float range, bool raw);
float SV_BotWeaponSpreadFactor(const PlayerState* ps, WeaponValue w);
float SV_BotWeaponSpread(const PlayerState* ps, WeaponValue w);
// How far five shots throw the aim (0 to -10 x sqrt 2), and one spring step of it.
float SV_BotWeaponKickDrift(const PlayerState* ps, WeaponValue w);
void SV_BotStepKick(int32_t ms, float* velocity, float* position, float rate);
bool SV_BotWeaponReachesTarget(const BotBrain* brain, WeaponValue w);
bool SV_BotActiveWeaponReachesTarget(const BotBrain* brain);

// The weapon choice: a carried weapon's score (flagged: a no-gun weapon, the last resort), the
// best in slot order, and the stage that writes the command's weapon.
int SV_BotScoreWeapon(const BotBrain* brain, WeaponValue w, const PlayerState* ps, const GameEntity* enemy, int pass,
                      int* outFlagged);
WeaponValue SV_BotBestWeapon(const BotBrain* brain, const GameEntity* enemy, int pass);

int32_t SV_BotReloadTime(const PlayerState* ps, WeaponValue w);

bool SV_BotOffhandReady(const BotBrain* brain, int slot, WeaponValue* out);
bool SV_BotChooseThrowWeapon(BotBrain* brain, const PlayerState* ps, WeaponValue* out);
// The flatter launch of a throw to a point x ahead and y above: pitch offset, flight time (ms)
// and launch velocity; false for x = 0 or a point out of reach.
bool SV_BotSolveThrow(BotBrain* brain, float x, float y, const float* angles, WeaponValue w, float* outPitch,
                      int32_t* outFlightTime, float* outVelocity);

// The game's weapon-fire event of a bot: the view kick of the shot for the aim.
void SV_BotRecordWeaponKick(int clientNum, const float* kickAngles, const float* kickSpeeds);

// Small questions about one weapon in the player's hands (false or 0 for w = 0).
inline bool SV_BotWeaponIsNone(WeaponValue w) { return w == 0; }
inline WeaponValue SV_BotNoWeapon() { return 0; }
WeaponValue SV_BotActiveWeapon(const PlayerState* ps);
WeaponValue SV_BotWeaponForName(const char* name);
bool SV_BotWeaponClassIs(const PlayerState* ps, WeaponValue w, uint32_t weaponClass);
bool SV_BotWeaponTypeIs(const PlayerState* ps, WeaponValue w, uint32_t type);
uint32_t SV_BotWeaponClassOf(const PlayerState* ps, WeaponValue w);
bool SV_BotWeaponIsProjectile(const PlayerState* ps, WeaponValue w);
bool SV_BotOffhandClassIs(const PlayerState* ps, WeaponValue w, int32_t offhandClass);
bool SV_BotIsThrowableGrenade(const PlayerState* ps, WeaponValue w);
WeaponValue SV_BotEntityGunWeapon(const GameEntity* ent);
WeaponValue SV_BotEntityProjectileWeapon(const GameEntity* ent);
bool SV_BotHoldsGuidedLauncher(const BotBrain* brain);
bool SV_BotWeaponCanHitAir(const GameEntity* ent, const PlayerState* ps, WeaponValue w);
bool SV_BotHoldsDualOrSpread(const PlayerState* ps);
bool SV_BotHasAltGrenadeLauncher(const PlayerState* ps);
bool SV_BotAltGrenadeLauncherReady(const PlayerState* ps);
bool SV_BotAdsNotBlocked(const BotBrain* brain);
// By class: 0.97 rifle, pistol, launcher; 0.98 sniper; 0.87 mg, turret; 0.94 smg; else -1.
float SV_BotWeaponClassFactor(const PlayerState* ps, WeaponValue w);
bool SV_BotOffhandInSlot(const PlayerState* ps, int slot, WeaponValue* out);
uint32_t SV_BotOffhandSlotButton(const PlayerState* ps, WeaponValue w);
bool SV_BotWeaponHasAds(const PlayerState* ps, WeaponValue w);
void SV_BotCopyWeaponToCmd(UserCmd* cmd, const PlayerState* ps);
// Scans of the carried weapons: a type or class of the masks, something for an aerial target.
bool SV_BotHasWeaponKind(const BotBrain* brain, uint32_t typeMask, uint32_t classMask);
bool SV_BotHasAirWeapon(const BotBrain* brain, const GameEntity* target);
// The brain's current enemy seen within 1000 ms and for the reaction time; still firing at a dead one.
bool SV_BotEnemyInSight(const BotBrain* brain);
bool SV_BotFiringAtDead(const BotBrain* brain);
// The bot can hold its breath, and its breath timer is below the limit (4500 ms, longer with the
// two hold-breath perks).
bool SV_BotBreathLasts(const PlayerState* ps);
