#pragma once
// The party and matchmaking records as the error recovery uses them.

struct PartyData;

// Not built yet: the lobby party record of this machine.
PartyData* Party_GetLobbyParty();
// Not built yet: stops the party (system link, after a level-1 error).
void Party_Stop(PartyData* party);
// Not built yet: cancels a party join in progress; whether the party is active; ends the
// lobby party.
void PartyJoin_Cancel();
bool Party_IsActive();
void Party_EndLobby();
// Not built yet: the party layer's handling of a recovered error (levels 1 and 3).
void Party_HandleError(int level);
