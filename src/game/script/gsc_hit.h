#pragma once
// A hit as the damage methods of players and agents read it from their eleven arguments
// (inflictor, attacker, damage, flags, means of death, weapon, point, direction, hit location,
// time offset, absorbed fraction).

#include <cstdint>

#include "game/script/gsc_player_methods.h"

struct GameEntity;
struct PlayerState;

struct PlayerHit {
  GameEntity* inflictor;
  GameEntity* attacker;
  int damage;
  uint32_t flags;
  uint32_t meansOfDeath;
  ScrWeaponArg weapon;
  uint32_t weaponName;  // the text as given
  bool hasPoint;
  bool hasDir;
  float point[3];
  float dir[3];  // normalised, zero without one
  uint32_t hitLoc;
  int timeOffset;
  float fraction;
};

// Arguments 0, 1 and 3 to 10; false when the method stops (a script error, or a shield hit).
bool ReadHit(PlayerHit* hit);
// The entity, or the entity it belongs to, is in god mode.
bool ImmuneByGodMode(const GameEntity* ent);
// The hit's knockback and explosive mark on the player state; false when god mode keeps the
// rest of the hit off.
bool PushBackByHit(GameEntity* self, PlayerState* ps, const PlayerHit& hit);
