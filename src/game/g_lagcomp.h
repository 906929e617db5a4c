#pragma once
// Lag compensation: the other players and agents moved back to where the shooter saw them for
// the traces of one shot, one swing or one missile step, and put back before the call returns.

#include <cstdint>

struct GameEntity;

constexpr int LAGCOMP_SLOTS = 42;  // client slots 0 to 17, then the agent entities

// The caller's record of one rewind. Damage and death callbacks run inside the window and may
// release a moved entity, so each slot keeps the entity's number and use count and the restore
// leaves alone what is no longer the entity it moved.
struct LagCompState {
  float savedOrigin[LAGCOMP_SLOTS][3];
  float savedAngles[LAGCOMP_SLOTS][3];
  uint8_t moved[LAGCOMP_SLOTS];
  uint16_t savedNumber[LAGCOMP_SLOTS];
  uint32_t savedUseCount[LAGCOMP_SLOTS];
  // The server's rewind time before this rewind set its own; 1 in rewound while it is set.
  int32_t outerTime;
  uint8_t rewound;
};

void G_LagCompRewind(int32_t time, int shooterNum, LagCompState* state);
// Returns the number of agents of the level.
int G_LagCompRestore(LagCompState* state);
void G_LagCompRewindForEntity(int entityNum, LagCompState* state);
// How many rewinds are in force (nested ones counted).
int G_LagCompDepth();

// Restores on every way out of a scope, a drop error included.
struct LagCompScope {
  LagCompScope(int32_t time, int shooterNum) { G_LagCompRewind(time, shooterNum, &state); }
  ~LagCompScope() { G_LagCompRestore(&state); }
  LagCompScope(const LagCompScope&) = delete;
  LagCompScope& operator=(const LagCompScope&) = delete;
  LagCompState state;
};
