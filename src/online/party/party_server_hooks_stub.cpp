#include "online/party/party_lobby.h"

// Not built yet: there is no lobby party to hand a migrated match to.
void Party_SetHostLeaving(PartyData*, bool) {}
bool Party_HasBackoutPending(const PartyData*) { return false; }
void Party_SetBackoutPair(PartyData*, bool) {}
void Party_AnnounceNewHost(PartyData*, uint64_t) {}
