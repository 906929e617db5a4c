#pragma once
// What the party tells the interface: a match session member's mute, and the popup that tells
// a player the party has ended or refused something.

#include <cstdint>

struct SessionData;

constexpr int SESSION_VOICE_SLOTS = 18;
// "cl_voice": the player's voice chat is on (a setting the client registers).
constexpr uint32_t VOICE_DVAR_ENABLED = 0x30160EBD;

// The member is muted by a local player (one of this machine's users that is signed out always is).
bool Session_IsMemberMuted(const SessionData* session, int slot);
// A registered member talks: a remote one had a frame played within the last 300 ms, a local
// one holds the talk button or speaks above the threshold.
bool Session_IsMemberTalking(const SessionData* session, int slot);
// Any member's mute may change but that of a local user who is signed out.
bool Voice_CanChangeMute(const SessionData* session, int slot);
// Never: no block list is kept.
bool Voice_IsBlocked(const SessionData* session, int slot);
// Muted becomes unmuted and the other way, where the mute may be changed.
void Voice_ToggleMute(SessionData* session, int slot);
// Every registered member that may be changed is unmuted (at client start-up); the strategy stays.
void Voice_UnmuteAllRegistered(SessionData* session);
// A member muted in the old session is muted in the new one, found there by player id.
void Voice_CopyMutes(const SessionData* oldSession, SessionData* newSession);
void Session_MuteMember(SessionData* session, int slot);
void Session_UnmuteMember(SessionData* session, int slot);
// The member's player id is one of this machine's users.
bool Session_IsMemberLocalUser(const SessionData* session, int slot);
// The member is on the local player's platform friend list.
bool Session_IsMemberFriend(const SessionData* session, int slot);
// The player id belongs to a member of the local player's party.
bool Party_IsPlayerInParty(uint64_t playerId);

// Every registered member, muted or unmuted by the strategy's test; the strategy decides what a
// joining member gets (0 nothing, 1 muted, 2 muted unless in the party, 3 unless a friend).
void Voice_MuteAll(SessionData* session);
void Voice_MuteAllButParty(SessionData* session);
void Voice_MuteAllButFriends(SessionData* session);
void Voice_UnmuteAll(SessionData* session);
void Voice_UnmuteAllButParty(SessionData* session);
void Voice_UnmuteAllButFriends(SessionData* session);
int Voice_GetMuteStrategy();
// The lobby's "all but friends": local users are left unmuted as well (strategy 3).
void Session_MuteAllButFriendsAndLocal(SessionData* session);
// The strategy applied to a member who has just joined (never to a local user).
void Session_MuteJoiningMember(SessionData* session, int slot);
