#include "online/party/party_restart.h"

// Not built yet: the record's state, its start flags and the host's membership, as a test sets them.
namespace {
PartyRestartStandIn s_restart;
}  // namespace

int Party_GetPartyState(const PartyData*) { return s_restart.partyState; }
bool Party_AreStartFlagsSet(const PartyData*) { return s_restart.startFlags[0] && s_restart.startFlags[1]; }
bool Party_IsHostInParty() { return s_restart.hostInParty; }
PartyRestartStandIn* Party_GetRestartStandIn() { return &s_restart; }
