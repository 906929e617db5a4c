// Stands in for the agents' brain and movement: what an agent's movement and animation state do
// when scripts switch it into or out of animation-class animation, and the movement operations
// the animated agents' methods call.
#include "ai/agent_anim.h"

#include <cstdint>

void Agent_SetAnimClassAnimation(GameEntity*, bool) {}
// Not built yet: no movement state keeps a state, a mode or a jump.
void Agent_SetState(GameEntity*, int) {}
float Agent_StartJump(GameEntity*, const float*, const float*, float) { return 0.0f; }
void Agent_StartTimedMove(GameEntity*, const float*, const float*, float) {}
void Agent_PlayAlignedAnim(GameEntity*, uint32_t, const float*, const float*) {}
void Agent_SetAnimMode(GameEntity*, int) {}
void Agent_SetOrientMode(GameEntity*, int) {}
void Agent_SetPhysicsMode(GameEntity*, int) {}
bool Agent_InUnfinishedJump(const GameEntity*) { return false; }
const char* Agent_GetPhysicsModeName(const GameEntity*) { return "gravity"; }
void Agent_RequestRepath(GameEntity*) {}
// Not built yet: an animated agent stands where it is.
void Agent_MoveThink(GameEntity*) {}
