#pragma once
// Grenades, rockets and other projectiles: launching, the per-frame move, impacts, bounces,
// sticking and detonation; guidance, wobble, attractors and the grenade rest prediction.

#include <cstdint>

#include "collision/cm_trace.h"
#include "game/g_records.h"
#include "game/g_weapon_fire.h"

constexpr uint32_t MISSILE_CLIP_MASK = 0x280e091u;
constexpr uint32_t MISSILE_CONTENTS = 0x2100u;
constexpr uint32_t MISSILE_KIND_CONTENTS = 0x200000u;  // added for weapon kinds 1 and 6
constexpr int MISSILE_MAX_FUSE_MSEC = 60000;
constexpr int MISSILE_DEFAULT_LIFETIME_MSEC = 30000;
constexpr int MISSILE_LINGER_MSEC = 61000;
constexpr uint8_t MISSILE_ROW_GRENADE = 7;
constexpr uint8_t MISSILE_ROW_LINGERING = 8;
constexpr uint8_t MISSILE_ROW_PROJECTILE = 9;
constexpr uint32_t G_DVAR_SLOW_GRENADE_SPEED = 0x73f7c5c3u;
constexpr int MISSILE_SURFACE_TYPES = 64;
constexpr int MAX_MISSILE_ATTRACTORS = 32;

// Missile flags.
constexpr uint32_t MF_WOBBLE = 0x1;
constexpr uint32_t MF_HAS_TARGET = 0x2;
constexpr uint32_t MF_TARGET_ENTITY = 0x4;
constexpr uint32_t MF_TARGET_POINT = 0x8;
constexpr uint32_t MF_PASSED_TARGET = 0x10;
constexpr uint32_t MF_PLAYER_STEERED = 0x80;
constexpr uint32_t MF_FUSE_SET = 0x100;
constexpr uint32_t MF_REMOVED = 0x200;
// Entity flags.
constexpr uint32_t EF_MISSILE_GRENADE = 0x10020u;
constexpr uint32_t EF_BOUNCES = 0x10000u;
constexpr uint32_t EF_NO_WOBBLE = 0x100u;
constexpr uint32_t EF_HAS_ATTRACTORS = 0x2000u;

// Bounce results.
enum MissileBounce : int { MB_NONE, MB_BOUNCE, MB_REST, MB_STICK, MB_ROLL };

// The projectile values of a weapon definition (by role), registered per weapon index.
struct MissileWeaponDef {
  const char* name = "";
  const char* projectileWeaponName = nullptr;  // the grenade's own weapon, when it has one
  uint32_t weaponKind = 0;   // 1, 2, 3 and 6 are special
  uint32_t weaponClass = 0;  // 6 grenade, 7 rocket, 9 throwing knife
  uint32_t explosionType = 0;  // 0/6 grenade, 1 rocket, 2 flash, 3 custom, 4 dud, 5 lingering
  uint32_t explosionEffectKind = 0;
  bool explodesOnImpact = false;
  float armingDistance = 0.0f;
  int32_t damage = 0;
  int32_t impactDamage = 0;
  int32_t explosionInnerDamage = 0;
  int32_t explosionOuterDamage = 0;
  float explosionRadius = 0.0f;
  float explosionConeAngle = 180.0f;
  bool effectFacesUp = false;
  bool effectFacesForward = false;
  bool largeImpactOffset = false;
  float projectileSpeed = 0.0f;
  float lifetime = 0.0f;  // s
  int32_t fuseTime = 0;   // ms, players
  int32_t fuseTimeAi = 0;
  bool timedFuse = false;
  bool fuseRestartsOnStick = false;
  int32_t detonationCount = 1;
  int32_t detonationInterval = 0;
  float flashInnerRadius = 0.0f;
  uint32_t stickKind = 0;
  bool sticksToCharacters = false;
  bool sticksToVehicles = false;
  bool sticksToTurrets = false;
  bool slides = false;
  bool spins = false;
  bool hasAlternate = false;
  bool noHardHit = false;
  bool rollsOnLanding = false;
  bool breaksGlass = false;
  bool passesGlass = false;  // through panes, leaving them as they were
  bool wobbles = false;
  float parallelBounce[MISSILE_SURFACE_TYPES] = {};
  float perpendicularBounce[MISSILE_SURFACE_TYPES] = {};
  bool hasModelBounds = false;
  float modelMins[3] = {};
  float modelMaxs[3] = {};
  // Guidance.
  uint32_t guidanceKind = 0;  // 0/6 none, 1 2 4 lateral, 3 top attack, 5 homing
  float maxSteeringAccel = 0.0f;
  float ignitionDelay = 0.0f;  // s
  float driftAmount = 0.0f;
  float wobbleStartDistance = 0.0f;
  float wobbleInterval = 0.0f;  // s
  float wobbleAmount = 0.0f;
  int32_t climbDelay = 0;  // ms
};

// Per-missile state beside its entity record.
struct MissileState {
  EntityRef creditedOwner;
  EntityRef platform;
  EntityRef target;
  uint32_t flags;
  int32_t launchTime;
  float launchOrigin[3];  // where it was fired from
  float distance;
  float stuckNormal[3];
  float lastPosition[3];
  int32_t detonationsLeft;
  float rollAngle;
  float drift;
  bool driftChosen;
  float wobbleRate[3];
  int32_t nextWobble;
  float driftVector[3];
  float targetOffset[3];
  float targetPoint[3];
  int32_t climbStage;
  bool directAttack;
  bool climbDone;
  float speed;
  int32_t lingerEndTime;
  int32_t predictionTime;
  float predictionPoint[3];
  int32_t lastDangerTime;
};


// Weapon values: registered by weapon index, null for a weapon without them.
void G_RegisterMissileWeapon(uint32_t weaponIndex, const MissileWeaponDef* def);
void G_ClearMissileWeapons();
const MissileWeaponDef* G_GetMissileWeaponDef(WeaponValue weapon);
MissileState* G_GetMissileState(const GameEntity* ent);
void G_RegisterMissileDvars();

void G_SetGrenadeFuse(GameEntity* missile, const MissileWeaponDef* def, int fuse);
// The entity the shooter stands on (numbers 116..2045 only), for the platform follow.
void G_SetMissilePlatform(GameEntity* owner, GameEntity* missile);
// Glass panes on the path from start to newPos: a missile of 600 units/s or more, or any of a
// weapon that breaks glass, shatters each pane it meets and the trace goes on past it; one of a
// weapon that passes glass goes through and leaves the panes as they were. The trace is left
// as the path continues.
constexpr float MISSILE_GLASS_SPEED = 600.0f;
constexpr int MISSILE_MAX_GLASS_PANES = 16;  // met in one frame's move
void G_MissileHitGlass(GameEntity* missile, TraceResult* trace, const float* start, const float* newPos, uint32_t mask,
                       bool box);
void G_MissileLandingAngles(GameEntity* missile, const MissileWeaponDef* def, const float* normal);
void G_MissileImpactDamage(GameEntity* target, GameEntity* missile, uint32_t hitLocation, uint32_t meansOfDeath,
                           const float* velocity, int damage, const MissileWeaponDef* def, const TraceResult* trace);
GameEntity* G_LaunchGrenade(GameEntity* owner, const float* origin, const float* velocity, WeaponValue weapon,
                            bool tumble, int fuse);
void G_InitGrenadeEntity(GameEntity* owner, GameEntity* missile);
GameEntity* G_LaunchProjectile(GameEntity* owner, WeaponValue weapon, const float* start, const float* direction,
                               const float* addedVelocity, const WeaponLockOnTarget* target, bool noDelay);
void G_UpdateMissileEntity(GameEntity* missile);
void G_RunMissile(GameEntity* missile, bool box);
void G_MissileImpact(GameEntity* missile, const TraceResult* trace, const float* velocity, const float* hitPoint,
                     bool box);
int G_BounceMissile(GameEntity* missile, const TraceResult* trace, const float* hitVelocity, bool box);
bool G_BounceVelocity(float* velocity, float d, const float* normal, uint32_t surface, const MissileWeaponDef* def);
bool G_MissileShouldStick(const MissileWeaponDef* def, const TraceResult* trace, const float* velocity);
bool G_MissileHitsCharacterHard(const GameEntity* missile, const TraceResult* trace, const float* velocity);
void G_DetonateMissile(GameEntity* missile, int mode, const float* direction, GameEntity* other);
void G_MissileThink(GameEntity* missile);
void G_LingeringEffectThink(GameEntity* ent);
void G_MissileTrace(TraceResult* out, const float* start, const float* end, int skipEntity, uint32_t mask,
                    bool box);
uint32_t G_GetSplashMeansOfDeath(const GameEntity* missile);
int G_RenderDelayForSpeed(float speed);

// Guidance, wobble and attractors.
void G_MissileNewPosition(GameEntity* missile, float* out);
void G_GuideMissile(GameEntity* missile);
void G_MissileWobble(GameEntity* missile);
void G_ApplyMissileAttractors(GameEntity* missile);
void G_MissileAIEvents(GameEntity* missile, bool box);
// The point and time at which a live grenade comes to rest, sticks or its fuse ends; false
// without a prediction.
bool G_PredictGrenadePath(const GameEntity* missile, float* point, int* time);
void G_ClearMissileAttractors();
void G_ClearMissileAttractorsOfEntity(const GameEntity* ent);
// The attractor builtins (they have no names): attractor, point attractor, repeller, point
// repeller, delete by index.
void GScr_MissileAttractorEntity();
void GScr_MissileAttractorPoint();
void GScr_MissileRepellerEntity();
void GScr_MissileRepellerPoint();
void GScr_DeleteMissileAttractor();
