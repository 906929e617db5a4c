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
// Animation modes 0 to 3 are set by name; 4 a jump, 5 a timed move, 6 an aligned animation, 7
// attached to a tag.
constexpr int AGENT_ANIM_MODE_JUMP = 4;
void Agent_SetState(GameEntity* ent, int state);
// The jump's duration in seconds.
float Agent_StartJump(GameEntity* ent, const float* start, const float* end, float speed);
void Agent_StartTimedMove(GameEntity* ent, const float* start, const float* end, float seconds);
void Agent_PlayAlignedAnim(GameEntity* ent, uint32_t anim, const float* origin, const float* angles);
void Agent_SetAnimMode(GameEntity* ent, int mode);
void Agent_SetOrientMode(GameEntity* ent, int mode);
void Agent_SetPhysicsMode(GameEntity* ent, int mode);
// Whether a jump under way has not landed yet.
bool Agent_InUnfinishedJump(const GameEntity* ent);
// The physics mode's name: "noclip", "no_gravity" or "gravity".
const char* Agent_GetPhysicsModeName(const GameEntity* ent);
void Agent_RequestRepath(GameEntity* ent);
// One frame of an animated agent's movement.
void Agent_MoveThink(GameEntity* ent);
