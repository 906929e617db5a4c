#pragma once
// A bot's movement bytes: the sources tried in order (turn delay, script move, evasion, holding
// for a guided shot, the goal point, melee distance, combat movement, the route), the route
// steering with its stuck accounting, the strafe choice that runs before them and the stuck check
// that runs after. The bytes are relative to the yaw the bot is about to face. Server thread only.

#include <cstdint>

struct BotBrain;
struct UserCmd;

constexpr int8_t BOT_MOVE_RUN = 127;
constexpr int8_t BOT_MOVE_FOLLOW = 95;  // behind a teammate walking the same way
constexpr int8_t BOT_MOVE_LINK = 64;    // on a crowded link
constexpr int8_t BOT_MOVE_GOAL = 32;
constexpr int32_t BOT_STRAFE_ROLL_MS = 1000;
constexpr int32_t BOT_STRAFE_CHECK_MS = 351;
constexpr int32_t BOT_EVADE_AFTER_MS = 750;
constexpr int32_t BOT_LADDER_QUIET_MS = 2500;
constexpr float BOT_STUCK_MOVE = 50.0f;
constexpr float BOT_HEIGHT_JUMP = 72.0f;

// Brain flags read and written here.
constexpr uint32_t BOT_BRAIN_TURNING = 0x10;  // the yaw still to turn is 50 degrees or more
constexpr uint32_t BOT_BRAIN_STUCK_HINTS = 0x20 | 0x40;
constexpr uint32_t BOT_BRAIN_HIDE_ROUTE = 0x1000;
constexpr uint32_t BOT_BRAIN_ENGAGE_ROUTE = 0x2000;
constexpr uint32_t BOT_BRAIN_MELEE_SET = 0x20000;
constexpr uint32_t BOT_BRAIN_NO_ENEMY_ROUTE = 0x400000;
// The script flag set while "separation" is off.
constexpr uint32_t BOT_SCRIPT_NO_SEPARATION = 0x1;

// Steers along the route at the speed (route direction, the crowded-link step, the escape
// direction in a stuck phase) and counts the step toward being stuck.
void SV_BotSteerToPath(BotBrain* brain, UserCmd* cmd, int speed);

// The movement sources; each true when it took the step.
bool SV_BotTurnDelay(BotBrain* brain, UserCmd* cmd);
bool SV_BotScriptMove(BotBrain* brain, UserCmd* cmd);
bool SV_BotHoldForShot(BotBrain* brain, UserCmd* cmd);
bool SV_BotMoveToGoalPoint(BotBrain* brain, UserCmd* cmd);
bool SV_BotKeepMeleeDistance(BotBrain* brain, UserCmd* cmd);
bool SV_BotCombatMove(BotBrain* brain, UserCmd* cmd);
bool SV_BotFollowPath(BotBrain* brain, UserCmd* cmd);
// True when taken; the brain step's declaration has no result, so the sources call this one.
bool SV_BotEvadeMoveTaken(BotBrain* brain, UserCmd* cmd);

// The point the bot is about to face (throw point, script throw point, look point); false: none.
bool SV_BotGetFocusPoint(const BotBrain* brain, float* out);
// Drops the route with a "bad_path" notify and stamps when.
void SV_BotAbandonRoute(BotBrain* brain);
// Both of the last two route points lie more than 72 units above, or both below, the bot.
bool SV_BotRouteHeightJump(const BotBrain* brain);
// A traversal of a link is under way.
bool Bot_InTraversal(const BotBrain* brain);
// The forward and right vectors of a yaw in degrees; right of yaw y is (sin y, -cos y).
void Bot_YawFrame(float yawDegrees, float* forward, float* right);
// A horizontal direction into the command's bytes at the speed, in the frame of the yaw.
void Bot_DirectionToBytes(const float* direction, float yawDegrees, float speed, UserCmd* cmd);
