#pragma once
// A bot's traversals of the links it cannot walk (jumps, mantles, climbs, ladders): their start,
// the jump presses, the ladder grip and leaving it, the abort for combat, the end, the reaction
// to a breakable obstacle ahead, and the jump over a low obstacle met while running. Server
// thread only.

#include <cstdint>

struct BotBrain;
struct UserCmd;

// Traversal state bits beside the kind bits (the brain's traversal word).
constexpr uint32_t BOT_TRAVERSE_JUMP_KINDS = 0x88;
constexpr uint32_t BOT_TRAVERSE_MANTLE_KINDS = 0x104;
constexpr uint32_t BOT_TRAVERSE_CLIMB_KINDS = 0x1c0;
constexpr uint32_t BOT_TRAVERSE_OBSTACLE_AHEAD = 0x400;
constexpr uint32_t BOT_TRAVERSE_OBSTACLE_MET = 0x800;
constexpr uint32_t BOT_TRAVERSE_BREAK_MELEE = 0x2000;
constexpr uint32_t BOT_TRAVERSE_ON_LADDER = 0x8000;
constexpr uint32_t BOT_TRAVERSE_CROUCH = 0x10000;
constexpr uint32_t BOT_TRAVERSE_LINED_UP = 0x20000;
constexpr uint32_t BOT_TRAVERSE_FACING_AWAY = 0x100000;

// Brain flags of the traversals.
constexpr uint32_t BOT_BRAIN_LADDER_MANTLE = 0x2;
constexpr uint32_t BOT_BRAIN_KEEP_TRAVERSAL = 0x4000;

constexpr float BOT_OBSTACLE_MELEE_REACH = 30.0f;
constexpr float BOT_OBSTACLE_FIRE_REACH = 100.0f;
constexpr int32_t BOT_JUMP_GAP_MS = 200;
constexpr int32_t BOT_JUMP_GAP_SPREAD = 200;
constexpr int32_t BOT_LADDER_GRIP_MS = 500;

bool SV_BotTraverseLadder(BotBrain* brain, UserCmd* cmd);
void SV_BotTraverseJump(BotBrain* brain, UserCmd* cmd);
void SV_BotObstacleAction(BotBrain* brain);
// The bot may fire at its enemy now, or the abort-block time has not passed.
bool SV_BotCombatInterrupts(BotBrain* brain);
// The yaw error between the traversal link and the entity, wrapped to [0, 180].
float SV_BotLinkYawError(const BotBrain* brain);
