#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"

namespace {
bool s_hostingForTest;
}  // namespace

// Not built yet: the lobby record of the party stand-in, or a test's word that it hosts.
bool Party_LobbyHostingFlag() { return s_hostingForTest || Party_IsHosting(Party_GetInstance(PARTY_LOBBY_INSTANCE)); }
void Party_SetLobbyHostingForTest(bool hosting) { s_hostingForTest = hosting; }

int Party_FindMemberByAddress(PartyData*, const NetAdr&) {
  return -1;
}

void Party_RemoveMember(PartyData*, int, int, const char*) {}
