#pragma once
// An omnvar's value as the player state and the omnvar tables keep it.

#include <cstdint>

// The per-client omnvars carried in the player state.
constexpr int OMNVAR_MAX_PLAYERSTATE_COUNT = 95;

// One value: a time word and the value word.
struct OmnvarSlot {
  uint32_t time;
  uint32_t value;
};
