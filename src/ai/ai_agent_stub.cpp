#include "ai/ai_agent.h"

void SV_AgentSetMaxAgents() {}
// No agent slots yet.
GameEntity* SV_AgentSentientInit() { return nullptr; }
// Not built yet: no agent runs.
bool Agent_IsActive(const GameEntity*) { return false; }
int Agent_GetNameIndex(const AgentState*) { return 0; }
bool SV_IsAnimatedAgent(const GameEntity*) { return false; }
