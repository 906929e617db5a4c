#include "online/party/party_session.h"

// Not built yet: no met-players record is kept.
bool Party_PlaysOnAcquiredServer(const PartyData*) { return false; }
int Party_CountMembersInUse(const PartyData*) { return 0; }
void Party_RecordMetPlayer(uint64_t) {}
void Party_RecordPlayerLeft(uint64_t) {}
int Party_GetMaxPlayers(const PartyData*) { return 18; }
