#include "online/party/party_lobby.h"

namespace {
bool s_inParty;
}  // namespace

// Not built yet: the lobby is in a party only where a test puts it in one.
bool Party_LobbyInPartyFlag() { return s_inParty; }
void Party_SetLobbyInPartyForTest(bool inParty) { s_inParty = inParty; }
