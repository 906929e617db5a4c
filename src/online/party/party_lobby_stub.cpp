#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"

namespace {
bool s_hostingForTest;
}  // namespace

bool Party_LobbyHostingFlag() {
  return s_hostingForTest;
}

void Party_SetLobbyHostingForTest(bool hosting) { s_hostingForTest = hosting; }

int Party_FindMemberByAddress(PartyData*, const NetAdr&) {
  return -1;
}

void Party_RemoveMember(PartyData*, int, int, const char*) {}

bool Party_LobbyIsActive() {
  const PartyRecordForTest* lobby = Party_GetRecordForTest(false);
  return lobby->inParty && lobby->running;
}
