#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"

// On its own, so that a test of the network layer may answer it for itself.
bool Party_LobbyHostingFlag() { return Party_IsHosting(Party_GetInstance(PARTY_LOBBY_INSTANCE)); }
