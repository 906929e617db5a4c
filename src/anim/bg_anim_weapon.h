#pragma once
// The shared weapon rules that live beside the animation code.

#include <cstdint>

struct PlayerState;
struct EntityState;

// Not built yet: no turret fires; without the attack button the shot counter is reset.
bool BG_TurretFireRule(const PlayerState* ps, const EntityState* turret, uint32_t buttons,
                       int32_t time, int32_t* timer, uint32_t* shotCount);
