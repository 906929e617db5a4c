#pragma once
// The scope-transition times of a player's weapon, which the view's aim fade and scope vision
// follow.

#include <cstdint>

struct PlayerState;

constexpr int BG_SCOPE_TRANSITION_TIMES = 6;

// The six times of the predicted weapon (the second set while the hand selector is 1); false
// without a weapon.
bool BG_GetWeaponScopeTransitionTimes(const PlayerState* ps, int32_t* out);
