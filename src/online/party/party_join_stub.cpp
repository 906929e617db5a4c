#include "online/party/party.h"

#include "net/net_adr.h"

// Not built yet: there is no party, so nothing joins, runs or ends.
void PartyJoin_Cancel() {}
void Party_EndLobby() {}
void PartyJoin_CancelForParty(PartyData*) {}
bool PartyJoin_IsActive() { return false; }
int PartyJoin_GetPasswordState() { return 0; }
void PartyJoin_SetPasswordState(int) {}
int PartyJoin_GetState() { return 0; }
bool PartyJoin_IsFromHost(int, const NetAdr&) { return false; }
void PartyJoin_GetSessionKeyId(unsigned char*) {}
