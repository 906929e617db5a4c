#include "ai/ai_agent.h"

void SV_AgentSetMaxAgents() {}
