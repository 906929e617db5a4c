#pragma once
// What the sessions ask of the parties: the party that owns a session, its host, the voice
// talkers of its members and the record of players met.

#include <cstdint>

struct PartyData;
struct SessionData;

// The party that owns a session (the lobby party or the party), or null.
PartyData* Party_FromSession(const SessionData* session);
// 1 when members a and b of the session reach each other directly: either is the owning party's
// host (slot 0 without a party in use), or b is registered and hears a.
int Party_ArePeersConnected(const SessionData* session, int a, int b);
// Not built yet: a party's in-use and hosting flags, its host slot, whether it plays on an
// acquired dedicated server outside a private match, and its members in use.
bool Party_IsInUse(const PartyData* party);
bool Party_IsHosting(const PartyData* party);
int Party_GetHostIndex(const PartyData* party);
bool Party_PlaysOnAcquiredServer(const PartyData* party);
int Party_CountMembersInUse(const PartyData* party);
// A member's voice talker, added for a controller or removed, and all of a session's talkers
// cleared (voice chat's talker registration).
void Party_AddVoiceTalker(int controller, SessionData* session, int slot);
void Party_RemoveVoiceTalker(SessionData* session, int slot);
void Party_ClearVoiceTalkers(SessionData* session);
void Voice_ResetSessionTalkers(SessionData* session);
// Not built yet: matchmaking's record of players met: one met, one who left.
void Party_RecordMetPlayer(uint64_t playerId);
void Party_RecordPlayerLeft(uint64_t playerId);
// Not built yet: the party's maximum number of players.
int Party_GetMaxPlayers(const PartyData* party);
