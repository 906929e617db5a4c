#pragma once
// The eight action slots of a player (the extra buttons the client game draws): each a kind and,
// for kind 1, a weapon. They travel in the networked members psMember124..131 (the kinds, two
// bits each) and psMember132..139 (the weapons).

#include <cstdint>

#include "bgame/bg_state.h"

constexpr int BG_ACTION_SLOT_COUNT = 8;
enum ActionSlotKind : uint32_t {
  ACTIONSLOT_NONE,
  ACTIONSLOT_WEAPON,
  ACTIONSLOT_ALTMODE,
  ACTIONSLOT_NIGHTVISION,
};

// slot 1..8.
inline uint32_t& BG_ActionSlotKind(PlayerState* ps, int slot) {
  static constexpr uint32_t PlayerState::*kKinds[BG_ACTION_SLOT_COUNT] = {
      &PlayerState::psMember124, &PlayerState::psMember125, &PlayerState::psMember126, &PlayerState::psMember127,
      &PlayerState::psMember128, &PlayerState::psMember129, &PlayerState::psMember130, &PlayerState::psMember131};
  return ps->*kKinds[slot - 1];
}
// A slot's material override (a material configstring index, 0 none) travels in
// psMember140..147.
inline int16_t& BG_ActionSlotMaterial(PlayerState* ps, int slot) {
  static constexpr int16_t PlayerState::*kMaterials[BG_ACTION_SLOT_COUNT] = {
      &PlayerState::psMember140, &PlayerState::psMember141, &PlayerState::psMember142, &PlayerState::psMember143,
      &PlayerState::psMember144, &PlayerState::psMember145, &PlayerState::psMember146, &PlayerState::psMember147};
  return ps->*kMaterials[slot - 1];
}
inline WeaponValue& BG_ActionSlotWeapon(PlayerState* ps, int slot) {
  static constexpr uint32_t PlayerState::*kWeapons[BG_ACTION_SLOT_COUNT] = {
      &PlayerState::psMember132, &PlayerState::psMember133, &PlayerState::psMember134, &PlayerState::psMember135,
      &PlayerState::psMember136, &PlayerState::psMember137, &PlayerState::psMember138, &PlayerState::psMember139};
  return ps->*kWeapons[slot - 1];
}
