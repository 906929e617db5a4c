#include "online/party/party_lobby.h"

// Not built yet: there is no lobby party to keep scores or count rounds for.
void Party_SetMemberScore(PartyData*, int, int) {}
int Party_GetPlaylistRoundCount(const PartyData*) { return 0; }
int Party_GetRoundWins(const PartyData*, int) { return 0; }
void Party_AddRoundWin(PartyData*, int) {}
void Party_SetFinished(PartyData*) {}
