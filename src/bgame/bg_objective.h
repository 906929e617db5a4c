#pragma once
// An objective slot as each player state carries a copy of it (36 copies, one per level
// slot). The networked members come first in each group; the visibility value and invert flag
// decide on the server who gets the copy and never travel.

#include <cstddef>
#include <cstdint>

constexpr int OBJECTIVE_SLOT_COUNT = 36;

struct ObjectiveSlot {
  uint32_t type;        // 0: unused; 3 bits travel
  int16_t entityNum;    // 2047 none
  int16_t srMember01;
  float origin[3];
  uint32_t srMember02;  // the visibility mode
  uint32_t visibilityValue;
  uint32_t invertFlag;
  uint8_t srMember03;   // low byte of a word cleared when the entity detaches
  uint8_t unsent[3];
};
static_assert(sizeof(ObjectiveSlot) == 36, "ObjectiveSlot is 36 bytes");
static_assert(offsetof(ObjectiveSlot, entityNum) == 4);
static_assert(offsetof(ObjectiveSlot, origin) == 8);
static_assert(offsetof(ObjectiveSlot, srMember02) == 20);
static_assert(offsetof(ObjectiveSlot, srMember03) == 32);
