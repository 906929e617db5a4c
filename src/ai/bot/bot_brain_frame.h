#pragma once
// The brain's step that fills one command of a bot or player-like agent, its stages in the order
// the step runs them, and the few stages an agent's caller runs around it. Server thread only.

struct BotBrain;
struct GameEntity;
struct UserCmd;

// One brain step; cmd arrives holding the server time.
void SV_BotBrainFrame(BotBrain* brain, UserCmd* cmd);
// The decision stage inside the step: goals, looking, movement, stance, sprint, dive, jump.
void SV_BotThink(BotBrain* brain, UserCmd* cmd);

// Perception, enemy upkeep and lock-on candidates.
void SV_BotRadarAwareness(BotBrain* brain);
void SV_BotScanHardware(BotBrain* brain);
void SV_BotUpdatePerception(BotBrain* brain, UserCmd* cmd);
void SV_BotUpdateEnemy(BotBrain* brain);
void SV_BotUpdateTargetDist(BotBrain* brain);
void SV_BotUpdateShieldTime(BotBrain* brain);
void SV_BotUpdateLockCandidates(BotBrain* brain);
void SV_BotLockOn(BotBrain* brain, UserCmd* cmd);
void SV_BotClearEventListeners(GameEntity* ent);

// Target tracking and aiming.
void SV_BotTrackTarget(BotBrain* brain);
void SV_BotAim(BotBrain* brain, UserCmd* cmd);

// Look choice.
void SV_BotLookAheadOnPath(BotBrain* brain);

// Combat actions, sights, sprint, dive and stance.
void SV_BotUpdateAds(BotBrain* brain, UserCmd* cmd);
void SV_BotSpecialActions(BotBrain* brain, UserCmd* cmd);
void SV_BotHoldBreath(BotBrain* brain, UserCmd* cmd);
void SV_BotToggleZoom(BotBrain* brain, UserCmd* cmd);
void SV_BotSprint(BotBrain* brain, UserCmd* cmd);
void SV_BotDive(BotBrain* brain, UserCmd* cmd);
void SV_BotStance(BotBrain* brain, UserCmd* cmd);
// True while the bot is blinded (the think then only picks a stance).
bool SV_BotBlindedReaction(BotBrain* brain, UserCmd* cmd);

// Movement, route steering, strafing and stuck detection. Off the node graph only
// SV_BotUpdateStrafe and SV_BotEvadeMove run.
void SV_BotMove(BotBrain* brain, UserCmd* cmd);
void SV_BotUpdateStrafe(BotBrain* brain);
void SV_BotEvadeMove(BotBrain* brain, UserCmd* cmd);
void SV_BotCheckStuck(BotBrain* brain);

// Traversals; SV_BotTraverse is true while a traversal is under way.
bool SV_BotTraverse(BotBrain* brain, UserCmd* cmd);
void SV_BotJumpObstacle(BotBrain* brain, UserCmd* cmd);

// Goals and routes for engaging, hunting and hiding.
void SV_BotChooseGoal(BotBrain* brain);
void SV_BotMarkPathNodes(BotBrain* brain, int serverTime);

// Weapon choice (writes the command's weapon) and reload.
void SV_BotChooseWeapon(BotBrain* brain, UserCmd* cmd);
void SV_BotReload(BotBrain* brain, UserCmd* cmd);

// The output steps: requests into buttons, the last bits, then (last of a step) the player
// commands the changed buttons stand for.
void SV_BotApplyButtonRequests(BotBrain* brain, UserCmd* cmd);
void SV_BotFinishCmd(BotBrain* brain, UserCmd* cmd);
void SV_BotNotifyButtons(BotBrain* brain, const UserCmd* cmd);
