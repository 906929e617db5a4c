#include "online/party/party_lobby.h"

int Party_FindMemberByAddress(PartyData*, const NetAdr&) {
  return -1;
}

void Party_RemoveMember(PartyData*, int, int, const char*) {}
