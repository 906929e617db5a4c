#pragma once
// A player's or agent's shot: its frame and spread, handed to the bullet, beam, projectile or
// grenade code, the script notifies and the public fire event; offhand throws.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;
struct WeaponDef;

// One shot's frame, cleared for every shot.
struct WeaponFireParams {
  float forward[3];
  float right[3];
  float up[3];
  float muzzle[3];
  float aimForward[3];  // the user's view forward when a turret fires for a player
  WeaponValue weapon;
  uint32_t extra;  // passed through to the bullet and damage code
  uint8_t isAlternate;
  const WeaponDef* weaponDef;  // the alternate weapon's when firing in its alternate mode
};

// What a guided projectile flies at.
struct WeaponLockOnTarget {
  GameEntity* entity;
  float offset[3];  // the point when there is no entity
  bool valid;
  bool topAttack;
  bool noOwnerLink;
};

// The per-player and per-agent values of the fire and melee code that no networked member
// carries yet: the lock-on record and its target offset, the throw scales, the active use,
// and the melee state and target.
struct WeaponFireSlot {
  uint32_t lockOnFlags = 0;  // 0x2 locked, 0x4 top attack, 0x40 the target is a position
  uint16_t lockOnTarget = 2047;
  float lockOnPosition[3] = {};
  float lockOnTargetOffset[3] = {};
  float grenadeThrowScale[2] = {};  // 0 or less: unscaled
  uint8_t activeUse = 0;            // 1 using a turret or the like, 2 about to leave it
  uint8_t meleeState = 0;           // 1 swing started, 2 hit a living target, 3 a dead sentient
  uint16_t meleeTarget = 2047;
};

constexpr uint32_t EF_TURRET_PRONE = 0x800;
constexpr uint32_t EF_TURRET_CROUCH = 0x1000;
constexpr uint32_t EF_TURRET_REMOTE = 0x2000;
constexpr uint32_t EF_IN_VEHICLE = 0x200000;
constexpr uint32_t EF_USES_MOUNT = EF_TURRET_PRONE | EF_TURRET_CROUCH | EF_TURRET_REMOTE | EF_IN_VEHICLE;
constexpr uint32_t LOCKON_LOCKED = 0x2;
constexpr uint32_t LOCKON_TOP_ATTACK = 0x4;
constexpr uint32_t LOCKON_POSITION = 0x40;
constexpr float PROJECTILE_PUSHBACK = 64.0f;

// Null for anything but a player or agent entity.
WeaponFireSlot* G_GetWeaponFireSlot(const GameEntity* ent);
void G_ResetWeaponFireSlots();
// What a new life starts without: the melee state and target, the lock-on and the active use
// (the throw scales and the lock-on offset that scripts set stay).
void G_ClearWeaponFireState(const GameEntity* ent);
// The agent's player state when ent is an agent, else the client's; null for neither.
PlayerState* G_GetShooterState(const GameEntity* ent);

void G_FireActiveWeapon(GameEntity* ent, int32_t commandTime, uint32_t event);
void G_CalcWeaponFireFrame(GameEntity* ent, WeaponFireParams* params, int32_t commandTime);
void G_InitWeaponFireParams(WeaponFireParams* params, WeaponValue weapon, bool isAlternate, uint32_t extra);
GameEntity* G_FireProjectile(GameEntity* ent, WeaponValue weapon, float spread, const WeaponFireParams* params,
                             const float* launchVelocity, const WeaponLockOnTarget* lockOn, uint8_t flag);
GameEntity* G_ThrowGrenade(GameEntity* ent, const WeaponFireParams* params);
GameEntity* G_FireGrenadeProjectile(GameEntity* ent, WeaponValue weapon, const WeaponFireParams* params);
GameEntity* G_UseOffhandWeapon(GameEntity* ent, WeaponValue weapon);
void G_AddWeaponFireEvent(GameEntity* ent, uint32_t event, int hitResult);
// The public event that replaces a server-side fire event.
uint32_t G_PublicFireEvent(uint32_t event, bool hit);
void G_AddShieldSplashEvent(GameEntity* ent, float amount, float scale);
