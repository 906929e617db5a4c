#pragma once
// The nine perk slots of a player (what the client's interface shows): the perk number each
// slot holds, 0 for none. They travel in the networked bytes psMember015..023.

#include <cstdint>

#include "bgame/bg_perks.h"
#include "bgame/bg_state.h"

// slot 0..PERK_SLOT_COUNT - 1.
inline uint8_t& BG_PerkSlot(PlayerState* ps, int slot) {
  static constexpr uint8_t PlayerState::*kSlots[PERK_SLOT_COUNT] = {
      &PlayerState::psMember015, &PlayerState::psMember016, &PlayerState::psMember017,
      &PlayerState::psMember018, &PlayerState::psMember019, &PlayerState::psMember020,
      &PlayerState::psMember021, &PlayerState::psMember022, &PlayerState::psMember023};
  return ps->*kSlots[slot];
}
