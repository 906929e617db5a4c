#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"

// Not built yet: the lobby is in a party only where a test puts it in one (the party record).
void Party_SetLobbyInPartyForTest(bool inParty) { Party_GetRecordForTest(PARTY_LOBBY_INSTANCE)->inParty = inParty; }
