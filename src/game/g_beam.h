#pragma once
// Beam weapons: an instant shot from the muzzle inside the spread cone, up to 8192 units,
// passing on through dynamic entities and passable surfaces at most eight times.

#include <cstdint>

#include "bgame/bg_state.h"

struct BulletParams;
struct BulletHitTrace;
struct GameEntity;
struct WeaponFireParams;

constexpr float BEAM_RANGE = 8192.0f;
constexpr int BEAM_MAX_PASSES = 8;
constexpr float BEAM_ADVANCE = 0.135f;

// One beam shot at the command time; the other players and agents are rewound to it.
void G_FireBeam(GameEntity* attacker, float spread, const WeaponFireParams* params, GameEntity* weaponEnt, bool isLeft,
                int32_t time);
void G_BeamTrace(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool isAlternate, GameEntity* attacker,
                 int32_t time);
void G_BeamHit(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool isAlternate, GameEntity* attacker,
               int32_t time);
void G_BeamShieldHitEvents(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon,
                           bool isAlternate, GameEntity* attacker);
void G_BeamAIEvents(const BulletParams* bullet, GameEntity* attacker, const float* hitPos, WeaponValue weapon,
                    bool isAlternate);
