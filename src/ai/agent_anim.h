#pragma once
// The agents' side of animation-class animation, and the agent movement that animated agents'
// script methods drive.

#include <cstdint>

struct GameEntity;

// On: the agent's animation follows its animation class; off: its movement and animation state
// are reset from its agent record.
void Agent_SetAnimClassAnimation(GameEntity* ent, bool on);

// Movement states, by the names the state-change callback hears.
enum AgentMoveStateId : int { AGENT_STATE_NONE, AGENT_STATE_IDLE, AGENT_STATE_MOVE, AGENT_STATE_TRAVERSE,
                              AGENT_STATE_MELEE, AGENT_STATE_SCRIPTED };
// Returns the id of the state-change thread it starts.
uint32_t SV_AgentSetMoveState(GameEntity* ent, int state);
// The jump's duration in seconds.
float SV_AgentStartJump(GameEntity* ent, const float* start, const float* end, float speed);
// Returns the level time the move ends at.
int32_t SV_AgentStartLerp(GameEntity* ent, const float* start, const float* end, float seconds);
void SV_AgentStartScriptedAlignment(GameEntity* ent, uint32_t anim, const float* origin, const float* angles);
void SV_AgentSetAnimMode(GameEntity* ent, int mode);
void SV_AgentSetOrientMode(GameEntity* ent, int mode);
void SV_AgentSetPhysicsMode(GameEntity* ent, int mode);
// Whether a jump under way has not landed yet.
bool SV_AgentJumpUnfinished(const GameEntity* ent);
// The physics mode's name: "noclip", "no_gravity" or "gravity".
const char* SV_AgentGetPhysicsModeName(const GameEntity* ent);
void SV_AgentRequestReplan(GameEntity* ent);
// One frame of an animated agent's movement.
void SV_AgentMoveFrame(GameEntity* ent);
