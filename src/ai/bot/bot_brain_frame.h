#pragma once
// The brain's step that fills one command of a bot or player-like agent, and the few stages an
// agent's caller runs around it. Server thread only.

struct BotBrain;
struct UserCmd;

// One brain step; cmd arrives holding the server time.
void SV_BotBrainFrame(BotBrain* brain, UserCmd* cmd);
// Off the node graph only these two stages run.
void SV_BotUpdateStrafe(BotBrain* brain);
void SV_BotEvadeMove(BotBrain* brain, UserCmd* cmd);
// Last of a step: the player commands the changed buttons stand for.
void SV_BotNotifyButtons(BotBrain* brain, const UserCmd* cmd);
