// Stands in for the agents' brain and movement: what an agent's movement and animation state do
// when scripts switch it into or out of animation-class animation, and the movement operations
// the animated agents' methods call.
#include "ai/agent_anim.h"

#include <cstdint>

void Agent_SetAnimClassAnimation(GameEntity*, bool) {}
// Not built yet: no movement state keeps a state, a mode or a jump.
uint32_t SV_AgentSetMoveState(GameEntity*, int) { return 0; }
float SV_AgentStartJump(GameEntity*, const float*, const float*, float) { return 0.0f; }
int32_t SV_AgentStartLerp(GameEntity*, const float*, const float*, float) { return 0; }
void SV_AgentStartScriptedAlignment(GameEntity*, uint32_t, const float*, const float*) {}
void SV_AgentSetAnimMode(GameEntity*, int) {}
void SV_AgentSetOrientMode(GameEntity*, int) {}
void SV_AgentSetPhysicsMode(GameEntity*, int) {}
bool SV_AgentJumpUnfinished(const GameEntity*) { return false; }
const char* SV_AgentGetPhysicsModeName(const GameEntity*) { return "gravity"; }
void SV_AgentRequestReplan(GameEntity*) {}
// Not built yet: an animated agent stands where it is.
void SV_AgentMoveFrame(GameEntity*) {}
