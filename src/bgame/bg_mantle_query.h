#pragma once
// What the weapon state machine asks of the ledge mantle.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;

// Not built yet: the weapon may be used while not mantling.
bool BG_MantleAllowsWeapon(const PlayerState* ps);
// Not built yet: no mantle runs, so its duration is 0.
int32_t BG_GetMantleDuration(const PlayerState* ps);
// Not built yet: -1, as when not mantling.
int32_t BG_GetMantleElapsed(const PlayerMoveState* pm);
