#pragma once
// Script-controlled agents as the match settings limit them.

// Not built yet: recomputes the agent limit into the active match settings.
void SV_AgentSetMaxAgents();
