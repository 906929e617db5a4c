#include "online/party/party_lobby.h"

// Not built yet: no party plays on an acquired server.
bool Party_UsesAcquiredServer(const PartyData*) { return false; }
void Party_RemoveAcquiredServerMember(int) {}
int Party_GetServerAcquisitionState() { return 0; }
