#include "online/party/party_session.h"

// Not built yet: no voice or met-players record is kept.
bool Party_PlaysOnAcquiredServer(const PartyData*) { return false; }
int Party_CountMembersInUse(const PartyData*) { return 0; }
void Party_AddVoiceTalker(int, SessionData*, int) {}
void Party_RemoveVoiceTalker(SessionData*, int) {}
void Party_ClearVoiceTalkers(SessionData*) {}
void Voice_ResetSessionTalkers(SessionData*) {}
void Party_RecordMetPlayer(uint64_t) {}
void Party_RecordPlayerLeft(uint64_t) {}
int Party_GetMaxPlayers(const PartyData*) { return 18; }
