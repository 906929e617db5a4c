#pragma once
// The cursor-hint words of the player state: the game writes what the player may use, the
// client game's use prompt reads it from the predicted state.

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerHint {
  uint8_t& type;
  int16_t& entity;  // 2047 none
  uint32_t& string;  // a hint-string index; the two values are the prompt's second and third lines
  uint8_t& flag;     // the weapon on offer is a pair
  int32_t& itemValue;
  uint32_t& value0;
  uint32_t& value1;
};

inline PlayerHint BG_PlayerHint(PlayerState* ps) {
  return {ps->psMember002, reinterpret_cast<int16_t&>(ps->psMember032), ps->psMember039, ps->psMember013,
          ps->psMember052, ps->psMember080,                                ps->psMember081};
}
