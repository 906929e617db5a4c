#pragma once
// How a bot follows its enemy and turns its view: the tracked position refreshed only after a
// random reaction delay, the lead along the enemy's velocity spoiled by the bot's inaccuracy,
// the sway that shrinks while it stays engaged, and the turn toward the chosen angles at its
// difficulty's rates, written into the command. Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct UserCmd;

// aimMode values: how the aim point moves while the enemy is unseen.
constexpr int32_t BOT_AIM_SEEN = 0;
constexpr int32_t BOT_AIM_HOLD = 1;
constexpr int32_t BOT_AIM_FOLLOW = 2;
constexpr int32_t BOT_AIM_FOLLOW_THEN_HOLD = 3;

constexpr int32_t BOT_ENEMY_SCORE_NONE = -2147483647;  // -2^31 + 1

// Brain flags kept by the tracking and the turn.
constexpr uint32_t BOT_STATE_BIG_TURN = 0x10;
constexpr uint32_t BOT_STATE_TARGET_HARDWARE = 0x10000;
constexpr uint32_t BOT_STATE_SET_ON_MELEE = 0x20000;
constexpr uint32_t BOT_STATE_RIDES_HELICOPTER = 0x40000;

void SV_BotUpdateSway(BotBrain* brain, bool engaged);
void SV_BotUpdateHipFireRange(BotBrain* brain);
// The new yaw after one step toward desiredYaw; sets or clears the big-turn flag.
float SV_BotTurnYaw(BotBrain* brain, float currentYaw, float desiredYaw, bool ads);
// One step of an angle toward the desired one at rate (the fraction of the gap turned a second),
// wrapped to [-180, 180).
float SV_BotTurnAngle(float current, float desired, float rate);
// angles may be null.
void SV_BotWander(BotBrain* brain, bool wanderWanted, float* angles);
// The aim point of the tracked motion at the level time now (the lead factor taken at now).
void SV_BotTrackedAimPoint(const BotBrain* brain, int32_t now, float* out);

// The bot's perception found the entity's sentient visible at its last check.
bool SV_BotVisibleNow(BotBrain* brain, const GameEntity* ent);
// The bot's node sees the entity's node and the entity faces the bot.
bool SV_BotCanSeeTarget(BotBrain* brain, GameEntity* ent);

// The look choice, called by the aim: fills the desired angles (pitch, yaw, roll) or leaves them.
void SV_BotChooseLook(BotBrain* brain, float* angles);
