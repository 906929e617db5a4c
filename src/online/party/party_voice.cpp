#include "online/party/party_voice.h"

#include "online/platform/live_session.h"

namespace {

enum MuteStrategy { MUTE_NONE = 0, MUTE_ALL = 1, MUTE_NON_PARTY = 2, MUTE_NON_FRIENDS = 3, UNMUTE_NON_FRIENDS = 4 };
int s_muteStrategy = MUTE_NONE;

uint64_t MemberId(const SessionData* session, int slot) { return session ? session->members[slot].playerId : 0; }

// Sets the strategy, then applies the change to every registered member that passes the test.
void Walk(SessionData* session, int strategy, bool mute, bool (*passes)(const SessionData*, int)) {
  s_muteStrategy = strategy;
  for (int slot = 0; slot < SESSION_VOICE_SLOTS; slot++) {
    if (!Session_IsMemberRegistered(session, slot)) continue;
    if (Session_IsMemberMuted(session, slot) == mute || !Session_CanChangeMute(session, slot)) continue;
    if (!passes(session, slot)) continue;
    if (mute) {
      Session_MuteMember(session, slot);
    } else {
      Session_UnmuteMember(session, slot);
    }
  }
}

bool Anyone(const SessionData*, int) { return true; }
bool NotLocal(const SessionData* s, int slot) { return !Session_IsMemberLocalUser(s, slot); }
bool NotLocalNorParty(const SessionData* s, int slot) {
  return NotLocal(s, slot) && !Party_IsPlayerInParty(MemberId(s, slot));
}
bool NotFriend(const SessionData* s, int slot) { return !Session_IsMemberFriend(s, slot); }
bool NotLocalNorFriend(const SessionData* s, int slot) { return NotLocal(s, slot) && NotFriend(s, slot); }

}  // namespace

void Session_MuteAll(SessionData* session) { Walk(session, MUTE_ALL, true, NotLocal); }
void Session_MuteAllButParty(SessionData* session) { Walk(session, MUTE_NON_PARTY, true, NotLocalNorParty); }
void Session_MuteAllButFriends(SessionData* session) { Walk(session, MUTE_NON_FRIENDS, true, NotFriend); }
void Session_UnmuteAll(SessionData* session) { Walk(session, MUTE_NONE, false, Anyone); }
void Session_UnmuteAllButParty(SessionData* session) { Walk(session, MUTE_NON_PARTY, false, NotLocalNorParty); }
void Session_UnmuteAllButFriends(SessionData* session) { Walk(session, UNMUTE_NON_FRIENDS, false, NotFriend); }
int Session_GetMuteStrategy() { return s_muteStrategy; }

void Session_MuteAllButFriendsAndLocal(SessionData* session) {
  Walk(session, MUTE_NON_FRIENDS, true, NotLocalNorFriend);
}

void Session_MuteJoiningMember(SessionData* session, int slot) {
  // A player never mutes one of this machine's own users by a group rule.
  if (Session_IsMemberLocalUser(session, slot) || Session_IsMemberMuted(session, slot)) return;
  if (!Session_CanChangeMute(session, slot)) return;
  bool mute = false;
  if (s_muteStrategy == MUTE_ALL) mute = true;
  if (s_muteStrategy == MUTE_NON_PARTY) mute = !Party_IsPlayerInParty(MemberId(session, slot));
  if (s_muteStrategy == MUTE_NON_FRIENDS) mute = NotFriend(session, slot);
  if (mute) Session_MuteMember(session, slot);
}

// No platform here keeps a block list: nobody's voice is blocked.
bool Session_IsMemberBlocked(const SessionData*, int) { return false; }
