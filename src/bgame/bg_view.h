#pragma once
// The view update: command angles into view angles with their limits, and the lean.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct UserCmd;

// Not built yet: the view takes the command's angles plus the delta angles, without limits or
// lean; a frozen player's view stays.
void PM_UpdateViewAngles(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                         uint8_t module);
