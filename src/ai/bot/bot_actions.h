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
struct GameEntity;
struct PlayerState;
struct UserCmd;
// A missile, a small aerial sentient or a turret.
bool SV_BotIsHardwareOrTurret(const GameEntity* ent);
// Sights allowed: the weapon is not flagged against them, and the difficulty allows them, the bot
// holds a "camp" goal or the weapon is a sniper's.
bool SV_BotAdsAllowed(const BotBrain* brain, const PlayerState* ps);
// No crouched approach: on or at a traversal link, or the enemy in sight within melee reach.
bool SV_BotCrouchApproachVeto(BotBrain* brain);
// Blinded by a flash: the throw under way is dropped and no other special action runs.
bool SV_BotBlindedCheck(BotBrain* brain, UserCmd* cmd);
// The blinded stumble: new movement bytes every 1500-3000 ms, held in between.
void SV_BotRandomBlindMove(BotBrain* brain, UserCmd* cmd);
