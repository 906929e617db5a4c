// Stands in for the agent pool until it is built: no slot is ever usable.
#include "ai/ai_agent.h"

#include "game/g_records.h"

void SV_AgentInit() {}
// A count of zero agrees with the index lookups below, which return null for every index, so a
// loop bounded by it runs no times.
int SV_AgentGetMaxAgents() { return 0; }
int SV_AgentSetMaxAgents() { return 0; }
GameEntity* SV_AgentSentientInit() { return nullptr; }
void SV_AgentSpawn(GameEntity*, const float*, const float*, const char*, const AgentBox*, int, bool, bool) {}
void SV_AgentMakePlayerLike(GameEntity*) {}
void SV_AgentMakeAnimated(GameEntity*) {}
void SV_AgentKilled(int) {}
void SV_AgentFree(GameEntity*) {}
void SV_AgentsResetAll() {}
void SV_AgentsShutdownAll() {}
void SV_AgentClearRecords() {}
bool SV_IsActiveAgentNum(int) { return false; }
bool SV_IsAnimatedAgent(const GameEntity*) { return false; }
bool SV_AgentIsAnimatedNum(int) { return false; }
AgentRecord* SV_AgentRecordByIndex(int) { return nullptr; }
AgentRecord* SV_AgentRecordForEntity(const GameEntity*) { return nullptr; }
bool SV_AgentHasScriptButtons(const GameEntity*) { return false; }
// Answers true where the other predicates here answer false, so a caller asking for permission is
// not held back by agents that do not exist.
bool SV_AnimatedAgentAllowsPass(int, int, const GameEntity*) { return true; }
AgentSlot* SV_AgentSlotByIndex(int) { return nullptr; }
AgentClient* SV_AgentClientByIndex(int) { return nullptr; }
AgentClient* SV_AgentClientForEntity(const GameEntity*) { return nullptr; }
// The answer is -1 because 0 would read as the first slot.
int SV_AgentSlotForEntity(const GameEntity*) { return -1; }
bool Agent_IsActive(const GameEntity*) { return false; }
int Agent_GetNameIndex(const AgentState*) { return 0; }
const char* SV_AgentGetName(const GameEntity*) { return nullptr; }
// The one function here with an effect: it works through the entity's own agent pointer and not
// through a slot. The entity itself must not be null, since only that pointer is tested.
void SV_AgentSetViewAngles(GameEntity* ent, const float* angles) {
  if (!ent->agent) return;
  for (int i = 0; i < 3; i++) ent->agent->ps.viewAngles[i] = angles[i];
}
void SV_AgentSetOrigin(GameEntity*, const float*, bool) {}
int SV_AgentRememberEntity(GameEntity*, int) { return 1; }
void SV_AgentForgetEntity(GameEntity*, int) {}
bool SV_AgentRemembersEntity(const GameEntity*, int) { return false; }
void SV_AgentSetBrainFlag(GameEntity*, bool) {}
void SV_AgentSetWarning(GameEntity*, bool, bool) {}
void SV_AgentNoteShot(GameEntity*, const float*, const float*) {}
void SV_AgentRestoreDestructible(GameEntity*) {}
// Neither the move nor the integer behind the last pointer is written, so a caller must set them
// before reading them back.
int SV_AgentPhysicsStep(GameEntity*, AgentMove*, const float*, int, int, bool, int*) { return 0; }
