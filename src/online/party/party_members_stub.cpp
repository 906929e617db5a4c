#include "online/party/party_members.h"

// Not built yet: no party is ever active.
int Party_GetMemberFlagForXuid(uint64_t) { return 0; }
bool Party_IsHostXuid(uint64_t) { return false; }
bool Party_IsTeamBased(const PartyData*) { return false; }
int Party_GetMemberTeam(const PartyData*, uint64_t) { return 0; }
void Party_SetMemberTeam(PartyData*, uint64_t, int) {}
uint32_t Party_GetClientGroupsVersion() { return 0; }
int Party_CopyClientGroups(PartyClientGroup*, int) { return 0; }
