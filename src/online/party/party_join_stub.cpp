#include "online/party/party.h"
#include "online/party/party_matchmaking.h"

// Not built yet: there is no party, so nothing joins, runs or ends.
void PartyJoin_Cancel() {}
bool Party_IsActive() {
  const PartyRecordForTest* party = Party_GetRecordForTest(true);
  return party->inParty && party->running;
}
void Party_EndLobby() {}
void PartyJoin_CancelForParty(PartyData*) {}
bool PartyJoin_IsActive() { return false; }
int PartyJoin_GetPasswordState() { return 0; }
void PartyJoin_SetPasswordState(int) {}
