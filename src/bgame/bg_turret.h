#pragma once
// The shared turret rules: the wind-up of a spinning turret weapon and the fire check of a
// turret used from afar.

#include <cstdint>

#include "bgame/bg_state.h"

// The stored wind-up (0..65535) at the last change of the winding flag, the change's time and
// the flag; the wind-up now, 0..1, rising over upSeconds while winding and falling over
// downSeconds while not (at once for a time that is not positive).
float BG_GetTurretWindUp(float upSeconds, float downSeconds, bool winding, uint32_t storedWindUp, int32_t changeTime,
                         int32_t time);

constexpr uint32_t BG_TURRET_FIRE_DISABLED = 0x2000000;  // entity flag of the turret

// Whether a turret used from afar fires this command: without attack it resets the burst and
// refuses; it refuses for a disabled turret, after the first shot of a single-shot weapon's
// burst, while the fire delay runs, with the frozen move flag or the fire-block button; else
// it adds the shot's fire time to the delay and counts the shot.
bool BG_TurretFireCheck(const PlayerState* ps, const EntityState* turret, uint32_t buttons, int32_t* fireDelay,
                        int32_t* burstCount);
