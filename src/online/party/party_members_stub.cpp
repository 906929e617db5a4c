#include "online/party/party_members.h"

// Not built yet: no party is ever active.
int Party_GetMemberFlagForXuid(uint64_t) { return 0; }
bool Party_IsHostXuid(uint64_t) { return false; }
bool Party_IsTeamBased(const PartyData*) { return false; }
int Party_GetMemberTeam(const PartyData*, uint64_t) { return 0; }
void Party_SetMemberTeam(PartyData*, uint64_t, int) {}
uint64_t Party_GetMemberId(const PartyData*, int) { return 0; }
bool Party_GetMemberByte(const PartyData*, int, uint8_t*) { return false; }
bool Party_GetMemberAddress(const PartyData*, int, NetAdr*) { return false; }
int Party_GetIndexOfSessionMember(const PartyData*, int) { return 0; }
