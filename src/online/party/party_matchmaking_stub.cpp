#include "online/party/party_matchmaking.h"

#include "online/party/party_data.h"
#include "online/platform/live_session.h"

// Not built yet: the lobby's server, joins and game session, answered from what a test sets;
// the migrate-before-search step is only recorded.
namespace {
PartyMatchmakingStandIn s_mm;
}  // namespace

bool Party_HasServerAssigned() { return s_mm.serverAssigned; }
void Party_SetServerAssigned(PartyData* party, bool assigned) {
  if (party == Party_GetLobbyParty()) s_mm.serverAssigned = assigned;
}
bool Party_LobbyUsesAcquiredServer() { return s_mm.acquiredServer; }
int Party_GetServerDataCentre(const PartyData* party) {
  return party == Party_GetLobbyParty() && s_mm.acquiredServer ? s_mm.dataCentre : 0;
}
bool Party_HasRecentJoiner(const PartyData* party) { return party == Party_GetLobbyParty() && s_mm.recentJoiner; }
bool Session_IsSetUp(const SessionData*) { return s_mm.sessionSetUp; }
bool Session_IsBusy(const SessionData*) { return s_mm.sessionBusy; }
PartyMatchmakingStandIn* Party_GetMatchmakingStandIn() { return &s_mm; }

// Both records point to the game session, the one record the voice stand-in answers for.
SessionData* Party_GetSession(const PartyData*) { return Session_GetGameSession(); }
bool Party_CanHostPlayers(int) { return true; }
