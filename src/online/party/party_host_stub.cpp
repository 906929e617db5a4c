#include "online/party/party_host.h"

// Not built yet: there is no lobby or party record, so nothing starts, stops or is hosted.
void Party_SetDisbandAfterRound(PartyData*, bool) {}
void Party_RefreshMapText() {}
void Party_RefreshGameTypeText() {}
void Party_ResetContentSearchTimer() {}
