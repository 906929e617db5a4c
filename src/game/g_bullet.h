#pragma once
// Hit-scan fire: each bullet traced from the muzzle with the weapon's spread, damaging what it
// hits, passing thin walls, glass and enemy players while its power lasts, exploding or bouncing
// off riot shields, with the whiz-by notifies of the players it passes.

#include <cstdint>

#include "bgame/bg_state.h"
#include "collision/cm_trace.h"
#include "game/g_weapon_fire.h"

struct GameEntity;
struct WeaponDef;

constexpr float BULLET_RANGE = 8192.0f;
constexpr int BULLET_MAX_SEGMENTS = 12;
constexpr int BULLET_MAX_PENETRATIONS = 5;
constexpr float BULLET_ADVANCE = 0.135f;
constexpr float BULLET_EXIT_ADVANCE = 0.01f;
constexpr float BULLET_WATER_MIN_POWER = 0.2f;
constexpr float BULLET_WHIZBY_MIN_DIST = 64.0f;
constexpr float BULLET_EXIT_NEAR_SQ = 900.0f;  // 30 units
constexpr uint32_t BULLET_CONTENTS = 0x280e831;
constexpr uint32_t BULLET_CONTENTS_GLASS = 0x10;
constexpr uint32_t BULLET_CONTENTS_PASSABLE = 0x20;

constexpr uint32_t G_DVAR_PENETRATION_PERK = 0xfe91d330;
constexpr uint32_t G_DVAR_STRICT_EXIT = 0xcc2a82a1;
constexpr uint32_t G_DVAR_TEAM_WHIZBY = 0xf1ac6694;
constexpr uint32_t G_DVAR_EXPLOSIVE_BULLET_DAMAGE = 0xc7c61a5d;
constexpr uint32_t G_DVAR_EXPLOSIVE_BULLET_RADIUS = 0x8458a4d6;


struct BulletParams {
  uint16_t ignoreEntity;
  uint16_t lastHitEntity;
  float power;
  uint32_t meansOfDeath;
  uint8_t ricochet;
  float origin[3];
  float start[3];
  float end[3];
  float dir[3];
};

// One trace of a bullet path (the shared rules' penetration record is a different one).
struct BulletHitTrace {
  TraceResult trace;
  GameEntity* hitEnt;
  float hitPos[3];
  uint8_t ownHit;
  uint32_t surfaceType;
  int32_t explosiveVictim;  // -1 none
};

// The rifle and pistol priorities of the hit locations for the character-model test.
extern const uint8_t g_rifleHitLocPriority[22];
extern const uint8_t g_pistolHitLocPriority[22];

void G_RegisterBulletDvars();
int Bullet_FireWeapon(GameEntity* shooter, float spread, const WeaponFireParams* wp, GameEntity* ignore, bool leftHand,
                      int shotTime, float rangeOverride);
int Bullet_Fire(GameEntity* shooter, float spread, const WeaponFireParams* wp, GameEntity* ignore, bool leftHand,
                int shotTime, float rangeOverride, bool ricochet);
void Bullet_GetEndPos(uint32_t* seed, float minSpread, float maxSpread, float* end, float* dir, float minAngle,
                      float maxAngle, const WeaponFireParams* wp, float range);
bool Bullet_Trace(BulletParams* bullet, WeaponValue weapon, bool alt, GameEntity* shooter, BulletHitTrace* out,
                  uint32_t previousSurface);
// Moves the start past the hit (and makes the next trace skip the entity hit); false when the
// surface stops the shot.
bool Bullet_Advance(BulletParams* bullet, const BulletHitTrace* trace, float offset, bool force);
int Bullet_CalcDamage(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon, bool alt,
                      const GameEntity* shooter);
// A player using a turret from afar hits through it; anyone else hits for himself.
GameEntity* Bullet_Inflictor(GameEntity* shooter);
bool Bullet_HitEntity(uint32_t* seed, BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt,
                      GameEntity* shooter, uint32_t flags, int shotTime, bool drawImpact);
void Bullet_ImpactEvents(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon, bool alt,
                         GameEntity* shooter);
void Bullet_ShieldImpactEvent(const BulletHitTrace* trace, uint32_t event, GameEntity* victim, GameEntity* shooter,
                              WeaponValue weapon, bool alt);
void Bullet_ShieldHolderEvent(const BulletParams* bullet, const BulletHitTrace* trace, GameEntity* holder,
                              GameEntity* shooter, WeaponValue weapon, bool alt);
uint8_t Bullet_ShieldHitByte(GameEntity* holder, const float* segmentStart, const float* hitPos);
void Bullet_WhizbyNotify(const BulletParams* bullet, const float* end, GameEntity* shooter);
void Bullet_RicochetDir(const float* dir, const float* facing, float* out);
// What the trace leaves of a world glass pane hit: its pane index.
bool Bullet_GlassPane(const BulletHitTrace* trace, uint32_t* pane);
