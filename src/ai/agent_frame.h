#pragma once
// What makes script agents act every server tick: the think of the player-like agents (their
// brain builds a command that runs through the shared player movement, and the player state's
// events become game actions), and the level frame's share: triggers touched, animated agents
// moved, and at the end of the frame the damage feedback, entity state and animation brought up
// to date. Server thread only.

#include <cstdint>

struct GameEntity;
struct PlayerState;
struct UserCmd;
struct PlayerMoveState;

// How far behind the level time a command may run, and the longest think step.
constexpr int AGENT_COMMAND_LAG_MSEC = 1000;
constexpr int AGENT_THINK_MAX_MSEC = 200;
constexpr int AGENT_DAMAGE_FEEDBACK_MSEC = 500;

// The server tick's think of every player-like agent, after the bots and before the level frame.
void SV_AgentsFrame();
void SV_AgentBuildCommand(int slot, UserCmd* cmd);
void SV_AgentRunCommand(int slot, UserCmd* cmd);
void SV_AgentClientThink(GameEntity* ent, UserCmd* cmd);
void SV_AgentUpdateWeaponSway(GameEntity* ent, float frameTime);
// Every event raised since the sequence: at most the ring's last four.
void SV_AgentProcessEvents(GameEntity* ent, uint32_t oldEventSequence);
void SV_AgentEvent(GameEntity* ent, PlayerState* ps, uint32_t event, uint32_t eventParm, int32_t lastCommandTime);
// The touch callbacks of the entities a move touched, each once.
void SV_AgentTouchMoveList(GameEntity* ent, const PlayerMoveState* pm);
// Within the level frame: the triggers of every agent in use, then the animated agents' moves,
// and near the frame's end the end of frame of every agent.
void SV_AgentTouchTriggers(GameEntity* ent);
void SV_AnimatedAgentsFrame();
void SV_AgentEndFrame(GameEntity* ent);
// 1 when anything the clients draw changed.
int SV_AgentUpdateAppearance(GameEntity* ent);
void SV_AgentDamageFeedback(GameEntity* ent);
// The level frame's agent passes over every slot in use.
void SV_AgentsTouchTriggers();
void SV_AgentsEndFrame();
