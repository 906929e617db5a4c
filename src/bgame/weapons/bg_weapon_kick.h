#pragma once
// The kick of a shot and its spring back, the spread of the stance, the aim-idle blend and the
// view animation table of a hand: the same numbers on the server and in prediction.

#include <cstdint>

#include "bgame/bg_state.h"

struct XAnim;

constexpr float BG_KICK_ANGLE_LIMIT = 10.0f;
constexpr int BG_KICK_STEP_MSEC = 5;
// The spring of a player without an active weapon.
constexpr float BG_KICK_SPRING_NO_WEAPON = 2400.0f;
constexpr uint32_t WEAPFLAG_KICK_FIVEFOLD_PITCH = 0x200;
constexpr uint32_t WEAPFLAG_KICK_RECOIL_PERCENT = 0x400;
constexpr uint32_t WEAPFLAG_MODEL_VARIANT_TOGGLE = 0x20000;
constexpr int BG_WEAPON_ANIM_IDLE = 1;
// The view animation whose presence in both weapons lets a switch skip the raise.
constexpr int BG_WEAPON_ANIM_QUICK_SWITCH = 107;

// The view kick (pitch, yaw, roll) and the two kick speeds of one shot; the gun kick of a
// weapon that aims is added to gunKick (pitch, yaw). Draws advance *seed.
void BG_GetWeaponFireKick(const PlayerState* ps, float* gunKick, float* viewKickOut,
                          float* kickSpeedsOut, uint32_t* seed, int hand);
// Springs three kick angles back towards 0 in steps of 5 ms.
void BG_UpdateWeaponKickAngles(const PlayerState* ps, int msec, float* velocities, float* angles,
                               const float* springSpeeds);
void BG_GetWeaponStanceSpread(const PlayerState* ps, float* outMin, float* outMax);
// The hip spread of a given weapon for the player's stance, override and perks.
void BG_GetSpreadForWeapon(const PlayerState* ps, WeaponValue weapon, float* outMin, float* outMax);
float BG_GetWeaponAdsBlendValue(const PlayerState* ps, WeaponValue value, bool altMode);

// An empty entry of the table plays the idle animation.
const XAnim* BG_GetPlayerWeaponAnim(const PlayerState* ps, int hand, bool altMode,
                                    int tableIndex, bool useOwnTable);
bool BG_PlayerWeaponHasAnim(const PlayerState* ps, uint32_t handAnim, int hand, bool useOwnTable);
bool BG_WeaponAnimExists(const PlayerState* ps, int tableIndex, int hand, bool useOwnTable);

// Sets bit 8 of an owned weapon value, re-keys its ammunition and toggles the variant flag.
bool BG_SetPlayerWeaponModelVariant(PlayerState* ps, WeaponValue value, bool variant);
bool BG_WeaponSwitchNeedsNoRaise(const PlayerState* ps, uint32_t flags, WeaponValue from,
                                 WeaponValue to);
