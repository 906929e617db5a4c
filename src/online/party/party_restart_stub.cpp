#include "online/party/party_lobby_members.h"
#include "online/party/party_restart.h"

// Not built yet: the stand-in record's fields.
int Party_GetPartyState(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r ? r->partyState : 0;
}
bool Party_AreStartFlagsSet(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->startFlags[0] && r->startFlags[1];
}
bool Party_IsHostInParty() {
  const PartyRecordForTest* r = Party_GetRecordForTest(PARTY_PRIVATE_INSTANCE);
  return r && r->hostInParty;
}
