#pragma once
// Turrets: the pool of turret records, spawning from the map and from scripts, a player
// mounting, aiming and firing one and leaving it, and unmanned turrets aiming at the targets
// that scripts give them or that they pick among the sentients of the other team.

#include <cstdint>

#include "ai/ai_enthandle.h"
#include "bgame/bg_state.h"

struct GameEntity;
struct StringTable;
struct WeaponFireParams;

constexpr int G_MAX_TURRETS = 64;
constexpr int G_MAX_TURRET_DEFS = 32;
constexpr int G_TURRET_HINT_SIZE = 64;
constexpr uint8_t ENTITY_HANDLER_TURRET_INIT = 14;
constexpr uint8_t ENTITY_HANDLER_TURRET = 15;
// The table of the turret weapons' own settings, one row per weapon.
constexpr const char* G_TURRET_TABLE = "mp/turretsettings.csv";

constexpr uint32_t TURRET_MOUNTED = 0x1;
constexpr uint32_t TURRET_NO_FIRE = 0x2;
constexpr uint32_t TURRET_AUTO = 0x4;
constexpr uint32_t TURRET_SENTRY = 0x8;
constexpr uint32_t TURRET_FIRE_AT_SCRIPT_TARGET = 0x10;
constexpr uint32_t TURRET_HAS_AIM = 0x20;
constexpr uint32_t TURRET_MISS_CHOSEN = 0x40;
constexpr uint32_t TURRET_SCANNING = 0x80;
constexpr uint32_t TURRET_SCAN_TO_MIN = 0x100;
constexpr uint32_t TURRET_NO_TAKE = 0x200;
constexpr uint32_t TURRET_OFFLINE = 0x400;
constexpr uint32_t TURRET_KEEP_WIND_UP = 0x100000;
constexpr uint32_t TURRET_NO_WIND_UP = 0x200000;
constexpr uint32_t TURRET_REST_AFTER_MODE = 0x400000;
constexpr uint32_t TURRET_MODE_BITS = TURRET_AUTO | TURRET_SENTRY | TURRET_OFFLINE;

// A turret weapon's settings beyond its arcs.
struct TurretDef {
  WeaponValue weapon;  // 0: free row
  int32_t stance;      // 0 standing, 1 crouched, 2 prone
  float yawConvergence;    // s
  float pitchConvergence;  // s
  float range;             // 0 unlimited
  float spread;            // degrees
  float minPitchRate, maxPitchRate, minYawRate, maxYawRate;  // degrees per second
  float scanSpeed;  // degrees per second
  float scanAccel;  // degrees per second squared
  int32_t scanPause;  // ms
  uint8_t windUp;
  float windUpTime, windDownTime;  // s
  char useHint[G_TURRET_HINT_SIZE];
  char dropHint[G_TURRET_HINT_SIZE];
  float userYawStep;  // degrees between the yaw steps of the user's turret animation
  int32_t minPlayerDamage;
};

struct TurretInfo {
  uint8_t inUse;
  uint32_t flags;
  int32_t fireDelay;
  float minPitch, minYaw, maxPitch, maxYaw;
  float idleTurnRate;
  float dropPitch;
  int32_t stance;
  int32_t savedUserStance;
  int32_t fireAnimTime;
  float savedUserOrigin[3];
  float spread;
  int32_t fireState;
  EntHandle target;
  float targetOffset[3];
  EntHandle scriptTarget;
  float scriptTargetOffset[3];
  int32_t targetTime;
  int32_t fireStateTime;
  int32_t modeTime;
  float maxRangeSq;
  int32_t targetCursor;
  int32_t team;
  int32_t pitchConvergenceTime;
  int32_t yawConvergenceTime;
  float aimHeightFraction;
  float missOffset[3];
  float scanSpeed;
  float scanBrakeDistance;
  int32_t scanPauseUntil;
  uint32_t triggerHeld;
  float spare;
  int32_t burstCount;
  float windUp;
  int32_t windUpHold;
  int32_t lastFireTime;
  float lastPitch, pitchSpeed, lastYaw, yawSpeed;
  uint16_t fireLoopSound;
  uint16_t turnLoopSound;
  uint16_t stopSound;
  EntHandle remoteUser;
  uint8_t remoteControl;
  uint8_t detachPending;
  uint8_t notifyReturned;
  GameEntity* ent;
  // The last aim angles a solution produced; a failed aim compares against them.
  float lastGoodAim[2];
  int32_t aimMarker;  // the script mover a user's aim places (2047 none)
};

// The turret entity's networked aim: pitch, yaw and the pitch remainder the turn limit held.
float& G_TurretAimPitch(GameEntity* ent);
float& G_TurretAimYaw(GameEntity* ent);
float& G_TurretPitchRemainder(GameEntity* ent);
int32_t& G_TurretNextFireTime(GameEntity* ent);

// Settings of the turret weapons, read from the table at level start; null for a weapon
// without a row.
void G_LoadTurretDefs();
void G_LoadTurretDefsFrom(const StringTable* table);
const TurretDef* G_GetTurretDef(WeaponValue weapon);

// Records and spawning.
void SP_turret(GameEntity* ent);
void G_SpawnTurret(GameEntity* ent, const char* weaponName, bool startDown = false);
bool G_CanSpawnTurret();
void G_ClearTurrets();
void G_FreeTurret(GameEntity* ent);
TurretInfo* G_GetTurretInfo(int index);
void G_TurretFirstThink(GameEntity* ent);
void G_TurretFindDropPitch(GameEntity* ent);
void G_TurretBoneController(const GameEntity* ent, int* partBits);
// Returns false for a mode name scripts may not use.
bool G_TurretModeFromName(uint32_t name, uint32_t* bits);
void G_TurretSetMode(GameEntity* ent, uint32_t bits);
void G_TurretSetOwner(GameEntity* ent, GameEntity* owner);
// 1 when other is the owner, 0 for none; false (a script error for the caller) otherwise.
bool G_TurretSetOwnerLink(GameEntity* ent, GameEntity* other);
void G_TurretSetBuddyFlag(GameEntity* ent, bool on, const char* name);
void G_TurretSetWindUpHold(GameEntity* ent, int32_t ms);
void G_TurretSetKeepWindUp(GameEntity* ent, bool on);
void G_FreeTurretFields(TurretInfo* t);
void G_TurretSetIdleTurnRate(GameEntity* ent, float rate);
void G_TurretResetIdleTurnRate(GameEntity* ent);
void G_TurretSetDropPitch(GameEntity* ent, float pitch);

// Use and fire.
bool G_CanUseTurret(GameEntity* turret, GameEntity* player);
void G_TurretUse(GameEntity* turret, GameEntity* player, GameEntity* activator);
void G_TurretAttachUser(GameEntity* turret, GameEntity* player);
void G_TurretDetachUser(GameEntity* turret);
void G_TurretUpdateUser(GameEntity* turret);
// pitch and yaw may be null: the turret's base angles.
void G_TurretUseFromAfar(GameEntity* turret, GameEntity* player, const float* pitch, const float* yaw);
void G_TurretStopUseFromAfar(GameEntity* turret, GameEntity* player);
void G_PositionTurretUser(GameEntity* user, GameEntity* turret);
void G_TurretUpdateAimMarker(GameEntity* turret, GameEntity* user);
// The turret a player uses, for his end of frame; null when none.
GameEntity* G_GetUsedTurret(GameEntity* player);
void G_TurretTryFire(GameEntity* turret, GameEntity* user);
bool G_TurretCanFire(GameEntity* turret, GameEntity* user);
void G_TurretFire(GameEntity* turret, GameEntity* user);
void G_TurretGetFireParams(GameEntity* turret, GameEntity* shooter, WeaponFireParams* params);
void G_TurretUpdateWindUp(GameEntity* turret, GameEntity* user);
void G_TurretUpdateSounds(GameEntity* turret);
void G_TurretUpdateSpeeds(GameEntity* turret);

// Aiming and targeting.
void G_TurretThink(GameEntity* ent);
void G_TurretThinkAuto(GameEntity* ent);
void G_TurretThinkScriptTarget(GameEntity* ent);
bool G_TurretCalcAimAngles(GameEntity* ent, const float* point, float* outTagOrigin, float* outAngles);
bool G_TurretCheckSentientTarget(GameEntity* ent, GameEntity* target, const float* offset, float* outPoint,
                                 float* outTagOrigin, float* outAngles);
bool G_TurretCheckTarget(GameEntity* ent, GameEntity* target, const float* offset, float* outDistanceSq);
GameEntity* G_TurretChooseTarget(GameEntity* ent, float* outOffset);
GameEntity* G_TurretNextCandidate(GameEntity* ent);
bool G_TurretAimAtSentient(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire,
                           int convergenceTime, float* outAngles);
bool G_TurretTrackSentient(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire,
                           int convergenceTime);
bool G_TurretAimAtEntity(GameEntity* ent, GameEntity* target, const float* offset, bool wantFire);
bool G_TurretTryAimPoint(GameEntity* ent, const float* point, bool wantFire, float* outAngles);
void G_TurretSetTarget(GameEntity* ent, GameEntity* target, const float* offset);
void G_TurretClearTarget(GameEntity* ent);
// angles null: the aim that failed left no angles; the last good aim stands in.
void G_TurretUpdateFireState(GameEntity* ent, bool wantFire, const float* angles);
bool G_TurretTurnTowards(GameEntity* ent, const float* angles, bool converge);
void G_TurretGetTurnRates(GameEntity* ent, const float* angles, float* pitchRate, float* yawRate);
void G_TurretScan(GameEntity* ent);
bool G_TurretReturnToRest(GameEntity* ent, bool automatic);
void G_TurretSnapToTarget(GameEntity* ent);
