#pragma once
// What the party tells the interface: a match session member's mute, and the popup that tells
// a player the party has ended or refused something.

#include <cstdint>

struct SessionData;

constexpr int SESSION_VOICE_SLOTS = 18;
// "cl_voice": the player's voice chat is on (a setting the client registers).
constexpr uint32_t VOICE_DVAR_ENABLED = 0x30160EBD;

// The member is muted by a local player.
bool Session_IsMemberMuted(const SessionData* session, int slot);

// Not built yet: the member spoke within the last 300 ms; the local player may change its mute;
// its mute flipped, set or cleared where allowed.
bool Session_IsMemberTalking(const SessionData* session, int slot);
bool Session_CanChangeMute(const SessionData* session, int slot);
// Never: no block list is kept.
bool Session_IsMemberBlocked(const SessionData* session, int slot);
void Session_ToggleMemberMute(SessionData* session, int slot);
void Session_MuteMember(SessionData* session, int slot);
void Session_UnmuteMember(SessionData* session, int slot);
// Not built yet: the member is one of this machine's users, a friend of the local player.
bool Session_IsMemberLocalUser(const SessionData* session, int slot);
bool Session_IsMemberFriend(const SessionData* session, int slot);
// Not built yet: the player id belongs to a member of the local player's party.
bool Party_IsPlayerInParty(uint64_t playerId);

// Every registered member, muted or unmuted by the strategy's test; the strategy decides what a
// joining member gets (0 nothing, 1 muted, 2 muted unless in the party, 3 unless a friend).
void Session_MuteAll(SessionData* session);
void Session_MuteAllButParty(SessionData* session);
void Session_MuteAllButFriends(SessionData* session);
void Session_UnmuteAll(SessionData* session);
void Session_UnmuteAllButParty(SessionData* session);
void Session_UnmuteAllButFriends(SessionData* session);
int Session_GetMuteStrategy();
// The lobby's "all but friends": local users are left unmuted as well (strategy 3).
void Session_MuteAllButFriendsAndLocal(SessionData* session);
// The strategy applied to a member who has just joined (never to a local user).
void Session_MuteJoiningMember(SessionData* session, int slot);

// Tests: the voice state of one member of any session.
struct SessionVoiceForTest {
  bool muted = false, talking = false, locked = false, localUser = false, isFriend = false;
};
void Session_SetMemberVoiceForTest(int slot, const SessionVoiceForTest& voice);
void Party_SetPlayerInPartyForTest(uint64_t playerId, bool inParty);
