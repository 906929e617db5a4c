#pragma once
// What other clients see of a player: the entity state refreshed from the player state after
// every client frame on the server, and for the predicted local player in the client game.

#include <cstdint>

#include "bgame/bg_state.h"

// What the module keeps of each client's animation between frames.
struct BGPlayerAnimRecord {
  uint8_t drivesAnimWord;  // the record animates the player itself: animWord is left alone
  int16_t meleeChargeEnt;
};

constexpr int32_t EF_DEAD = 0x40000;
constexpr int32_t EF_AIMING = 0x80000;
constexpr uint32_t PLAYER_TYPE_DATA_ON_MOVER = 0x1;  // typeData[8]
constexpr uint32_t PLAYER_TYPE_DATA_C4 = 0x2;        // typeData[2]
constexpr uint32_t PLAYER_TYPE_DATA_CLAYMORE = 0x4;  // typeData[2]

// Trajectories, flags, the weapons shown on the model; with snap set (and off a mover) the
// position and angles become whole numbers.
void BG_PlayerStateToEntityState(const PlayerState* ps, EntityState* es, bool snap);
// Hands both player event rings to the entity: every event is offered to the module's
// player-event slot, and those that others may see enter the entity's ring.
void BG_PlayerStateToEntityStateEvents(PlayerState* ps, EntityState* es, uint8_t module);
// The player's origin within 36 of the entity's position on x and y, at most 18 above and 88
// below it.
bool BG_IsPlayerInEntityBox(const PlayerState* ps, const EntityState* es, int32_t time);
