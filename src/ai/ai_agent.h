#pragma once
// Script-controlled agents as the match settings limit them, and the networked state that
// snapshots send for each agent.

#include "bgame/bg_agent_state.h"

// Not built yet: recomputes the agent limit into the active match settings.
void SV_AgentSetMaxAgents();
struct GameEntity;
// Not built yet: takes the first free agent slot and makes its entity (number = slot + 18) an
// agent with a sentient; null when every slot is taken.
GameEntity* SV_AgentSentientInit();
// Not built yet: whether the agent system runs the agent of this entity.
bool Agent_IsActive(const GameEntity* ent);
// Not built yet: the agent's name index (a localized name of configstring 541 + index), 0 for
// none: the field is not laid out yet.
int Agent_GetNameIndex(const AgentState* agent);
// Not built yet: whether the agent moves by its animations; no agent does yet.
bool SV_IsAnimatedAgent(const GameEntity* ent);
