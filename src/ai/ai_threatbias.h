#pragma once
// Threat-bias groups: named groups of sentients and the bias each group's members hold
// against the members of another. Kept with the level's AI state. Server thread only.

#include <cstdint>

struct Sentient;

constexpr int AI_MAX_THREAT_BIAS_GROUPS = 16;
// Entry (a, b) holding it: members of group b ignore members of group a.
constexpr int32_t AI_THREAT_BIAS_IGNORE = INT32_MIN;

void ThreatBias_Reset();
// Lets go of the group names.
void ThreatBias_ClearAll();
// The group's index, -1 when no group has the name (a script string id).
int ThreatBias_FindGroup(uint32_t name);
// Appends the name unless a group has it or every group is taken; the group's index or -1.
int ThreatBias_CreateGroup(uint32_t name);
uint32_t ThreatBias_GroupName(int group);
int32_t ThreatBias_Get(int a, int b);
void ThreatBias_Set(int a, int b, int32_t bias);
void ThreatBias_SetIgnore(int a, int b);
// The whole row of the group: its members' bias against every observer group.
void ThreatBias_SetAgainstAll(int group, int32_t bias);

// Whether the observer leaves the other sentient alone: its ignoreme flag, entity flag 0x4 on
// its entity or that entity's owner, or the ignore entry of the two groups.
bool Sentient_IgnoresSentient(const Sentient* observer, const Sentient* other);
