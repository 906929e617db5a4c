// Stands in for the agent frame until it is built: a spawned agent's state stays as spawn left it.
#include "ai/agent/agent_pool.h"

void SV_AgentEndFrame(GameEntity*) {}
void SV_AgentClientThink(GameEntity*, UserCmd*) {}
void Agent_PushObstacles(GameEntity*, const float*, const Bounds*) {}
