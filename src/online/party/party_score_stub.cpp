#include "online/party/party_lobby.h"

// Not built yet: there is no lobby party to keep scores or count rounds for.
void Party_SetMemberScore(PartyData*, int, int) {}
bool Party_RoundLimitReached(const PartyData*) { return false; }
