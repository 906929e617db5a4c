#pragma once
// What the lobby's restart asks of a party record.

struct PartyData;

// Not built yet: the party record's state (1 running) and whether both of its start flags are set.
int Party_GetPartyState(const PartyData* party);
bool Party_AreStartFlagsSet(const PartyData* party);
// Not built yet: whether the party's host player is a member of the party.
bool Party_IsHostInParty();

// Tests: what the stand-ins above answer.
struct PartyRestartStandIn {
  int partyState = 0;
  bool startFlags[2] = {};
  bool hostInParty = false;
};
PartyRestartStandIn* Party_GetRestartStandIn();
