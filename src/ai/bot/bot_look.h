#pragma once
// Where a bot wants to look: a fixed ladder of sources from a traversal's own yaw down to idle
// scanning, with the one look point slot several sources fill with a priority and an expiry; the
// search look toward where the enemy vanished, the look ahead along the route and the rear
// cover look while following a friend. Server thread only.

#include <cstdint>

struct BotBrain;

constexpr int BOT_IDLE_LOOK_NODES = 10;
constexpr int32_t BOT_LOOK_ROUTE = 0;
constexpr int32_t BOT_LOOK_IDLE = 1;
constexpr int32_t BOT_LOOK_MISSILE = 3;
constexpr int32_t BOT_LOOK_REAR = 5;
constexpr uint32_t BOT_STATE_LOOK_LAST_KNOWN = 0x200;

// The idle look-around and rear cover of a brain.
struct BotLookState {
  float lookSearchPos[3];
  int32_t nextLookSearchTime;
  int32_t lookSearchTime;
  int32_t idleNode;  // the node the candidates were listed from, + 1 (0 none)
  int32_t idleNodes[BOT_IDLE_LOOK_NODES];
  int32_t idleSeen[BOT_IDLE_LOOK_NODES];
  int32_t idleCount;
  float idleLookPos[3];  // (0, 0, 0): none
  int32_t idleLookUntil;
  int32_t turnDelayUntil;
  float turnAngles[3];
};

// A linear trajectory from the position with the velocity, 100 ms ahead.
void SV_BotPredictPos(const BotBrain* brain, float* out, const float* position, const float* velocity);
// Fills angles (pitch, yaw, roll 0) from the first source taken, or leaves them.
void SV_BotChooseLook(BotBrain* brain, float* angles);
void SV_BotUpdateSearchLook(BotBrain* brain);
bool SV_BotTraverseYaw(BotBrain* brain, float* angles);
bool SV_BotLookAtLookPoint(BotBrain* brain, int32_t minPriority, float* angles);
bool SV_BotLookAtThrowPoint(BotBrain* brain, float* angles);
bool SV_BotLookAtTarget(BotBrain* brain, float* angles);
bool SV_BotLookAtLastKnown(BotBrain* brain, float* angles);
bool SV_BotLookAlongPath(BotBrain* brain, float* angles);
bool SV_BotLookAtEnemyEntity(BotBrain* brain, float* angles);
bool SV_BotLookAtGoalYaw(BotBrain* brain, float* angles);
bool SV_BotLookIdle(BotBrain* brain, float* angles);
bool SV_BotIdleLookPoint(BotBrain* brain);
// Called while following a friendly bot that walks the same way.
void SV_BotLookBehind(BotBrain* brain);
