#pragma once
// The action buttons a bot's situation turns into: the gate before the fire decision (blindness,
// pending throws, melee, grenades, corner fire, a settled aim), aiming down the sight, holding the
// breath, the zoom, sprinting, diving, the stance and the reaction to a flash. The stages
// themselves are declared with the brain step (bot_brain_frame.h). Server thread only.

#include <cstdint>

struct BotBrain;

// stance bits.
constexpr uint32_t BOT_STANCE_STAND = 1;
constexpr uint32_t BOT_STANCE_CROUCH = 2;
constexpr uint32_t BOT_STANCE_PRONE = 4;
constexpr uint32_t BOT_STANCE_ALL = 7;

// Brain flags of these stages.
constexpr uint32_t BOT_STATE_APPROACH_CROUCHED = 0x1;
constexpr uint32_t BOT_STATE_ZONE_CONTEST = 0x8000;
constexpr uint32_t BOT_STATE_BLINDED = 0x1000000;
constexpr uint32_t BOT_STATE_BLINDED_DIVE = 0x2000000;

// Command buttons the stages press beside the movement's.
constexpr uint32_t BOT_CMD_HOLD_BREATH = 0x2000;
constexpr uint32_t BOT_CMD_CHANGE_ZOOM = 0x4000000;

// Only prone while a dive lasts, unless the bot would rather charge.
bool SV_BotDiving(BotBrain* brain);
// The stances the rest of the route allows (all without a route).
uint32_t SV_BotRouteStances(const BotBrain* brain);
