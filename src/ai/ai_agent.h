#pragma once
// Script-controlled agents as the match settings limit them, and the networked state that
// snapshots send for each agent.

#include <cstddef>
#include <cstdint>

// The numbered members are in declaration order at the widths the snapshot code sends; the
// record keeps 36 further bytes that never travel.
struct AgentState {
  uint16_t agentNum;  // the agent's entity number; coded as the list index, not as a field
  uint16_t asMember01;
  uint8_t asMember02;
  uint8_t asMember03;
  uint8_t asMember04;
  uint8_t asMember05;
  uint8_t asMember06;
  uint8_t asMember07;
  uint8_t asMember08;
  uint8_t asMember09;
  uint8_t asMember10;
  uint8_t asMember11;
  uint8_t asMember12;
  uint8_t asMember13;
  uint8_t asMember14;
  uint8_t asMember15;
  uint8_t asMember16;
  uint8_t asMember17;
  uint8_t asMember18;
  int16_t asMember19;
  uint16_t asMember20;
  uint16_t asMember21;
  uint16_t asMember22;
  uint16_t asMember23;
  uint16_t asMember24;
  uint16_t asMember25;
  uint16_t asMember26;
  uint16_t asMember27;
  uint16_t asMember28;
  uint16_t asMember29;
  uint16_t asMember30;
  uint16_t asMember31;
  uint16_t asMember32;
  uint16_t asMember33;
  uint16_t asMember34;
  uint16_t asMember35;
  uint16_t asMember36;
  uint16_t asMember37;
  uint16_t asMember38;
  uint16_t asMember39;
  uint32_t asMember40;
  uint32_t asMember41;
  int32_t asMember42;
  uint8_t asMember43;
  uint8_t asMember44;
  uint16_t asMember45;
  uint16_t asMember46;
  uint32_t asMember47;
  uint32_t asMember48;
  uint32_t asMember49;
  uint32_t asMember50;
  int32_t asMember51;
  int32_t asMember52;
  int32_t asMember53;
  int32_t asMember54;
  int32_t asMember55;
  int32_t asMember56;
  int32_t asMember57;
  int32_t asMember58;
  uint8_t unsent[36];
};
static_assert(sizeof(AgentState) == 168, "AgentState is 168 bytes");
static_assert(offsetof(AgentState, asMember19) == 22);
static_assert(offsetof(AgentState, asMember40) == 64);
static_assert(offsetof(AgentState, asMember58) == 128);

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
