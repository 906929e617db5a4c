#include "online/party/party_lobby.h"

// Not built yet: the lobby never plays on a dedicated server.
uint32_t Party_LobbyGetDataCenterId() { return 0; }
