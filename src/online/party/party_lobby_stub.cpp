#include "online/party/party_lobby.h"

bool Party_LobbyHostingFlag() {
  return false;
}

int Party_FindMemberByAddress(PartyData*, const NetAdr&) {
  return -1;
}

void Party_RemoveMember(PartyData*, int, int, const char*) {}

bool Party_LobbyIsActive() {
  return false;
}
