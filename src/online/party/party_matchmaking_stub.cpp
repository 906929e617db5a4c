#include "online/party/party_matchmaking.h"

#include "online/platform/live_session.h"

namespace {
const PartyRecordForTest& Lobby() { return *Party_GetRecordForTest(PARTY_LOBBY_INSTANCE); }
}  // namespace

// Not built yet: the lobby's server, joins and vote, answered from the party stand-in's
// records a test fills; joins and migrations are only recorded.
bool Party_HasServerAssigned() { return Lobby().serverAssigned; }
void Party_SetServerAssigned(PartyData* party, bool assigned) {
  if (PartyRecordForTest* r = Party_GetStandInRecord(party)) r->serverAssigned = assigned;
}
bool Party_LobbyUsesAcquiredServer() { return Lobby().acquiredServer; }
int Party_GetServerDataCentre(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->acquiredServer ? r->dataCentre : 0;
}
void Party_MigrateBeforeSearch(PartyData*, int value) { Party_GetActionsForTest()->migrateValue = value; }
bool Party_HasRecentJoiner(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->recentJoiner;
}
bool Party_IsTeamBalancingReady(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->teamsReady;
}
bool Session_IsSetUp(const SessionData*) { return Lobby().sessionSetUp; }
bool Session_IsBusy(const SessionData*) { return Lobby().sessionBusy; }
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && (entry == 0 || entry == 1) ? r->voteEntries[entry] : 0;
}
bool Party_GetVotePassed(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->votePassed;
}
int Party_GetLocalVote(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->voteCast ? 1 : 0;
}

// Both records point to the game session, the one record the voice stand-in answers for.
SessionData* Party_GetSession(const PartyData*) { return Session_GetGameSession(); }
bool Party_CanHostPlayers(int) { return true; }
