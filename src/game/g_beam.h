#pragma once
// Beam weapons: a continuous shot traced along its spread cone.

#include <cstdint>

struct GameEntity;
struct WeaponFireParams;

// Not built yet: the beam's traces and damage.
void G_FireBeam(GameEntity* attacker, float spread, const WeaponFireParams* params, GameEntity* inflictor, bool isLeft,
                int32_t commandTime);
