#pragma once
// The party and matchmaking records as the error recovery uses them.

struct NetAdr;
struct PartyData;

// The lobby party record of this machine.
PartyData* Party_GetLobbyParty();
// Stops a party record (see party_frame.h).
void Party_Stop(PartyData* party);
// Not built yet: cancels a party join in progress.
void PartyJoin_Cancel();
// Whether the private party is in use and running.
bool Party_IsActive();
// Not built yet: ends the lobby party.
// Not built yet: cancels a join into that party; whether a join is in progress; the join's
// password step (0 none, 1 the user is asked, 2 entered).
void PartyJoin_CancelForParty(PartyData* party);
bool PartyJoin_IsActive();
int PartyJoin_GetPasswordState();
void PartyJoin_SetPasswordState(int state);
// Not built yet: the join's state, whether it is addressed to the record of that instance at
// that address, and the key id of the session it joins.
int PartyJoin_GetState();
bool PartyJoin_IsFromHost(int instance, const NetAdr& from);
void PartyJoin_GetSessionKeyId(unsigned char* out);
void Party_EndLobby();
// The party layer's handling of a recovered error (kind: the error level).
void Party_OnErrorRecovery(int kind);
