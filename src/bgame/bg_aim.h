#pragma once
// Aiming down the sights and the aim spread, as movement updates them every step.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: the spread stays where it is.
void PM_UpdateAimSpreadScale(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: the aiming flag keeps the value the caller gave it.
void PM_UpdateAimDownSightFlag(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: the aim fraction stays where it is.
void PM_UpdateAimDownSightLerp(PlayerMoveState* pm, int32_t msec);
// Not built yet: clears the aiming move flag.
void PM_ClearAdsFlag(PlayerState* ps);
