#pragma once
// What a bot does with its weapons each tick: where it aims, how its view turns, when it presses
// fire (bursts, sights delays, dual-wielded alternation), melee, corner fire and corner jumps,
// and how it plans, cooks and throws grenades. A bot acts only through the buttons, angles and
// movement bytes of the command it sends. Server thread only.

#include <cstdint>

#include "bgame/bg_state.h"

struct BotBrain;
struct GameEntity;
struct PlayerState;
struct ServerClient;
struct UserCmd;

// The offhand buttons a bot presses (the rest are the player movement's BUTTON_*).
constexpr uint32_t BOT_BUTTON_LETHAL = 0x4000;
constexpr uint32_t BOT_BUTTON_TACTICAL = 0x8000;

// Grenade record flags.
constexpr uint32_t BOT_GRENADE_THROWING = 0x1;
constexpr uint32_t BOT_GRENADE_SCRIPT_TARGET = 0x2;
constexpr uint32_t BOT_GRENADE_PLANNED = 0x4;
constexpr uint32_t BOT_GRENADE_CLEAR = 0x8;
constexpr uint32_t BOT_GRENADE_COOKING = 0x10;

// State flags of the brain that this module keeps.
constexpr uint32_t BOT_STATE_CORNER_AIM_CHOSEN = 0x80;
constexpr uint32_t BOT_STATE_CORNER_AIM_TURNING = 0x100;
constexpr uint32_t BOT_STATE_CORNER_APPROACH = 0x200;
constexpr uint32_t BOT_STATE_CORNER_FIRE = 0x400;
constexpr uint32_t BOT_STATE_DUAL_LEFT_LAST = 0x200000;
constexpr uint32_t BOT_STATE_KEEP_AT_GOAL = 0x4000000;

// The two advance-mode bits (set by the bot think).
constexpr uint32_t BOT_ADVANCE_RUN = 0x1;
constexpr uint32_t BOT_ADVANCE_CLOSE = 0x2;

// Script grenade order kinds.
constexpr int32_t BOT_GRENADE_KIND_NONE = 0;
constexpr int32_t BOT_GRENADE_KIND_LETHAL = 1;
constexpr int32_t BOT_GRENADE_KIND_TACTICAL = 2;

// The aim, fire and grenade part of a brain (cleared with it).
struct BotCombatState {
  // Aim and view turn; angles in degrees (pitch, yaw, roll).
  float turnVelocity[3];
  float wantedChange[3];
  float turnRates[2];  // yaw and pitch limits, degrees a second
  float aimBase[3];    // the target's aim base point, kept by the bot think
  float aimError[3];
  float headAimReduction;  // 0..1
  float engageDist;        // distance to the current target
  int32_t hipFireTime;     // last time the target was within hip-fire distance
  uint32_t advanceModes;
  // Fire.
  int32_t burstStart;
  int32_t burstEnd;
  int32_t fireHoldTime;
  int32_t nextShotTime;
  int32_t adsWantedTime;
  int32_t adsDelayStart;
  uint8_t fullyInSights;
  // Corner fire.
  float cornerPos[3];
  int32_t lastCornerCheck;
  float cornerAim;  // 0: none chosen
  // Grenades.
  float grenadeTarget[3];
  int32_t nextGrenadeTry;
  int32_t grenadeHoldTime;
  int32_t grenadeAimTime;       // last refresh of the aim point
  int32_t lastTrajectoryCheck;
  int32_t cookStart;
  int32_t cookTime;
  float throwDir[3];
  WeaponValue grenadeWeapon;
  float pitchOffset;
  uint32_t grenadeFlags;
  uint8_t grenadeInHand;
  // The script's grenade order.
  float orderPos[3];
  int32_t orderTime;
  int32_t orderKind;
};

// Aim.
void Bot_GetAimPoint(BotBrain* brain, GameEntity* target, float* point);
bool Bot_AimDot(BotBrain* brain, GameEntity* ent, const float* point, float minDot, float* outDot);
void Bot_ApplyTurn(BotBrain* brain, UserCmd* cmd);
bool Bot_LookPoint(BotBrain* brain, float* out);
bool Bot_LookAllowed(BotBrain* brain);
void Bot_LookAtEntity(BotBrain* brain, GameEntity* ent, int32_t durationMs, int32_t priority);
void Bot_LookAtPoint(BotBrain* brain, const float* point, int32_t durationMs, int32_t priority);
void Bot_EyePoint(BotBrain* brain, float* out);
bool Bot_DynamicSurfaceAhead(BotBrain* brain, float distance);
// Degrees to 16-bit angle units, rounded, modulo 65536.
int32_t Bot_AngleToShort(float degrees);

// Fire.
bool SV_BotFireDecision(BotBrain* brain, PlayerState* ps, UserCmd* cmd);
int32_t Bot_NextShotTime(BotBrain* brain, uint32_t fireType, uint32_t weaponClass, bool dual);
bool Bot_FiringAtDead(BotBrain* brain);
bool Bot_AttackHeld(BotBrain* brain, const UserCmd* cmd);
bool Bot_TargetInRange(BotBrain* brain);
float SV_BotMeleeReach(BotBrain* brain);
bool SV_BotMayFireNow(BotBrain* brain);
bool Bot_KeepWeapon(BotBrain* brain, WeaponValue weapon);
bool Bot_WantsAds(BotBrain* brain, const PlayerState* ps);
void SV_BotClearThrow(BotBrain* brain);
bool SV_BotThrowUnderway(BotBrain* brain);
bool Bot_ReloadState(BotBrain* brain);

// Command output.
void Bot_PublishCommand(ServerClient* client, const UserCmd* cmd);

// Closing in.
bool Bot_WantsToAdvance(BotBrain* brain);
bool Bot_RunAndGun(BotBrain* brain);
bool Bot_ShouldCloseIn(BotBrain* brain);

// Corner fire and corner jump.
bool SV_BotCornerAction(BotBrain* brain, UserCmd* cmd);
// The view has come within the weapon's aim cone (less a random slack) of the enemy, or of the
// corner point without one.
bool SV_BotAimSettled(BotBrain* brain, const PlayerState* ps, const float* cornerPoint);

// Melee.
bool SV_BotMeleeAction(BotBrain* brain, const PlayerState* ps, UserCmd* cmd);
bool SV_BotShouldCharge(BotBrain* brain);
bool SV_BotPendingThrow(BotBrain* brain, PlayerState* ps, UserCmd* cmd);

// Grenades.
bool Bot_ConsiderGrenade(BotBrain* brain);
bool Bot_GrenadeTargetAt(BotBrain* brain, WeaponValue grenade, float* out);
bool Bot_GrenadeAimPoint(BotBrain* brain, WeaponValue grenade, const float* target);
bool Bot_GrenadeTrajectory(BotBrain* brain);
bool SV_BotGrenadeAction(BotBrain* brain, UserCmd* cmd);
int32_t Bot_NextActionTime(BotBrain* brain);

