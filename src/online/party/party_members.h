#pragma once
// What the lobby party tells about one member, by player id, and the teams and groups the
// server reads and sets.

#include <cstdint>

struct PartyData;

// Not built yet: the value the lobby party keeps for a joined member (0 when none).
int Party_GetMemberFlagForXuid(uint64_t xuid);
// Not built yet: whether the member with that id hosts the party.
bool Party_IsHostXuid(uint64_t xuid);
// Not built yet: whether the party plays in teams, and a member's team by player id.
bool Party_IsTeamBased(const PartyData* party);
int Party_GetMemberTeam(const PartyData* party, uint64_t xuid);
void Party_SetMemberTeam(PartyData* party, uint64_t xuid, int team);

// The party's client groups: pairs {client number, group}. The version changes with every
// change of the table.
constexpr int PARTY_MAX_CLIENT_GROUPS = 18;
struct PartyClientGroup {
  int32_t clientNum;
  int32_t group;
};
// Not built yet: the table's version, and a copy of its pairs (the count copied).
uint32_t Party_GetClientGroupsVersion();
int Party_CopyClientGroups(PartyClientGroup* out, int max);
