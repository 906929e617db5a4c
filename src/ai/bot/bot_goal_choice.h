#pragma once
// Where a bot's route should lead, chosen once a step by the AI entity holding the planning
// turn: its script goal, a route toward its enemy, a search for an enemy it lost, a node hidden
// from a threat or a node to shoot an aircraft from; and the marks each route leaves on its
// nodes for the bot and its team. Server thread only.

#include <cstdint>

struct BotBrain;
struct PathNode;

constexpr int32_t BOT_ROUTE_KEEP_MS = 750;
constexpr int32_t BOT_ROUTE_KEEP_RANDOM_MIN = 300;
constexpr int32_t BOT_ROUTE_KEEP_RANDOM_MAX = 500;
constexpr float BOT_HIDE_KEEP_DIST = 100.0f;
constexpr float BOT_HIDE_ISLAND_RADIUS = 300.0f;
constexpr float BOT_SEARCH_RESTART_DIST = 256.0f;
constexpr float BOT_SEARCH_NODE_RADIUS = 4000.0f;
constexpr float BOT_SEARCH_ARRIVAL = 5.0f;
constexpr uint16_t BOT_SEARCH_MAX_NODES = 8;
constexpr float BOT_ENGAGE_DIST = 256.0f;
constexpr float BOT_ENGAGE_NODE_RADIUS = 300.0f;
constexpr float BOT_AERIAL_NODE_RADIUS = 750.0f;
constexpr int BOT_GOAL_NODE_LIST = 512;

// Brain state bits of these steps.
constexpr uint32_t BOT_STATE_HIDE_ROUTE = 0x1000;
constexpr uint32_t BOT_STATE_ENGAGE_ROUTE = 0x2000;
constexpr uint32_t BOT_STATE_VEHICLE_TARGET = 0x10000;
constexpr uint32_t BOT_STATE_NO_ENEMY_ROUTE = 0x400000;

// The AI entity that may plan routes this step.
int SV_BotPlanningTurn();

bool SV_BotGoalReached(BotBrain* brain);
bool SV_BotHideGoal(BotBrain* brain);
bool SV_BotHuntGoal(BotBrain* brain);
bool SV_BotAerialTargetGoal(BotBrain* brain);
bool SV_BotEngageGoal(BotBrain* brain);

// Whether the node is on the bot's current route.
bool SV_BotOnRoute(const BotBrain* brain, const PathNode* node);
