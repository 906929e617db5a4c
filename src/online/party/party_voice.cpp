/*
 * Keeps the mute flags of session members and the strategy that decides the mute of whoever joins
 * next. The group commands go through Walk, which stores the strategy and then changes the
 * registered members that pass a test; Session_MuteJoiningMember reads it later. There is one
 * strategy for all sessions. A signed-out local user counts as muted whatever the flag says, so
 * the commands ask Voice_CanChangeMute first, while Session_MuteMember and Session_UnmuteMember
 * write the flag unasked.
 */
#include "online/party/party_voice.h"

#include "core/platform/sys_time.h"
#include "online/party/voice_capture.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"

namespace {

// MUTE_NONE and UNMUTE_NON_FRIENDS both leave a joining member alone; they differ in what
// Voice_GetMuteStrategy reports.
enum MuteStrategy { MUTE_NONE = 0, MUTE_ALL = 1, MUTE_NON_PARTY = 2, MUTE_NON_FRIENDS = 3, UNMUTE_NON_FRIENDS = 4 };
struct VoiceMutes {
  int muteStrategy;  // what a joining member gets
};
VoiceMutes s_mutes;

// Only the session is checked here, so a caller must have made sure of the slot.
uint64_t MemberId(const SessionData* session, int slot) { return session ? session->members[slot].playerId : 0; }

bool IsSlot(const SessionData* session, int slot) { return session && slot >= 0 && slot < SESSION_VOICE_SLOTS; }

// One of this machine's users whose controller has no signed-in user: nobody can speak for it.
bool SignedOutLocal(const SessionData* session, int slot) {
  if (!Session_IsMemberLocalUser(session, slot)) return false;
  const int controller = Live_GetControllerForXuid(MemberId(session, slot));
  // A local user for whom no controller is found does not count as signed out.
  return controller >= 0 && !Live_IsUserSignedIn(controller);
}

// Sets the strategy, then applies the change to every registered member that passes the test.
void Walk(SessionData* session, int strategy, bool mute, bool (*passes)(const SessionData*, int)) {
  s_mutes.muteStrategy = strategy;
  for (int slot = 0; slot < SESSION_VOICE_SLOTS; slot++) {
    if (!Session_IsMemberRegistered(session, slot)) continue;
    // Both tests are needed: a signed-out local user reads as muted, so an unmute would otherwise
    // reach the flag.
    if (Session_IsMemberMuted(session, slot) == mute || !Voice_CanChangeMute(session, slot)) continue;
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

void Voice_MuteAll(SessionData* session) { Walk(session, MUTE_ALL, true, NotLocal); }
void Voice_MuteAllButParty(SessionData* session) { Walk(session, MUTE_NON_PARTY, true, NotLocalNorParty); }
void Voice_MuteAllButFriends(SessionData* session) { Walk(session, MUTE_NON_FRIENDS, true, NotFriend); }
void Voice_UnmuteAll(SessionData* session) { Walk(session, MUTE_NONE, false, Anyone); }
void Voice_UnmuteAllButParty(SessionData* session) { Walk(session, MUTE_NON_PARTY, false, NotLocalNorParty); }
void Voice_UnmuteAllButFriends(SessionData* session) { Walk(session, UNMUTE_NON_FRIENDS, false, NotFriend); }
int Voice_GetMuteStrategy() { return s_mutes.muteStrategy; }

// Stores the same strategy as Voice_MuteAllButFriends, so later joiners are treated alike; only
// this walk passes over local users.
void Session_MuteAllButFriendsAndLocal(SessionData* session) {
  Walk(session, MUTE_NON_FRIENDS, true, NotLocalNorFriend);
}

void Session_MuteJoiningMember(SessionData* session, int slot) {
  // A player never mutes one of this machine's own users by a group rule.
  if (Session_IsMemberLocalUser(session, slot) || Session_IsMemberMuted(session, slot)) return;
  if (!Voice_CanChangeMute(session, slot)) return;
  bool mute = false;
  if (s_mutes.muteStrategy == MUTE_ALL) mute = true;
  if (s_mutes.muteStrategy == MUTE_NON_PARTY) mute = !Party_IsPlayerInParty(MemberId(session, slot));
  if (s_mutes.muteStrategy == MUTE_NON_FRIENDS) mute = NotFriend(session, slot);
  if (mute) Session_MuteMember(session, slot);
}

// No platform here keeps a block list: nobody's voice is blocked.
bool Voice_IsBlocked(const SessionData*, int) { return false; }

// The strategy is left alone, so toggling one member changes nothing for those who join later.
void Voice_ToggleMute(SessionData* session, int slot) {
  if (!Voice_CanChangeMute(session, slot)) return;
  if (Session_IsMemberMuted(session, slot)) {
    Session_UnmuteMember(session, slot);
  } else {
    Session_MuteMember(session, slot);
  }
}

void Voice_UnmuteAllRegistered(SessionData* session) {
  if (!session) return;
  for (int slot = 0; slot < SESSION_VOICE_SLOTS; slot++) {
    if (Session_IsMemberRegistered(session, slot) && Session_IsMemberMuted(session, slot) &&
        Voice_CanChangeMute(session, slot)) {
      Session_UnmuteMember(session, slot);
    }
  }
}

// Mutes are only added here: a member muted in the new session but not in the old one stays muted.
// The search ends at the first slot with the same id, even if its mute may not change.
void Voice_CopyMutes(const SessionData* oldSession, SessionData* newSession) {
  if (!oldSession || !newSession) return;
  for (int from = 0; from < SESSION_VOICE_SLOTS; from++) {
    if (!Session_IsMemberRegistered(oldSession, from) || !Session_IsMemberMuted(oldSession, from)) continue;
    const uint64_t id = oldSession->members[from].playerId;
    for (int to = 0; to < SESSION_VOICE_SLOTS; to++) {
      if (!Session_IsMemberRegistered(newSession, to) || newSession->members[to].playerId != id) continue;
      if (Voice_CanChangeMute(newSession, to)) Session_MuteMember(newSession, to);
      break;
    }
  }
}

bool Session_IsMemberMuted(const SessionData* session, int slot) {
  if (!IsSlot(session, slot)) return false;
  if (SignedOutLocal(session, slot)) return true;
  // The mute belongs to the player, wherever the slot's id sits now.
  const int member = Session_FindMemberByXuid(session, MemberId(session, slot));
  // When the search by id finds nobody, the slot's own flag answers.
  return (member >= 0 ? session->members[member] : session->members[slot]).muted != 0;
}

bool Session_IsMemberTalking(const SessionData* session, int slot) {
  if (!IsSlot(session, slot) || !Session_IsMemberRegistered(session, slot)) return false;
  if (Session_IsMemberLocalUser(session, slot)) return Voice_IsLocalTalking();
  // For a remote member, 0 stands for no voice played yet and must not be taken as a time.
  const uint32_t played = Voice_GetLastVoiceTime(slot);
  // The unsigned subtraction survives the clock's wrap: played at 4294967200 and asked at 100, the
  // difference is 196 ms, which still counts as talking.
  return played != 0 && int32_t(Sys_GetTimeMs() - played) < VOICE_TALKING_MS;
}

bool Voice_CanChangeMute(const SessionData* session, int slot) {
  return IsSlot(session, slot) && !SignedOutLocal(session, slot);
}

// The slot is checked before the member array is indexed, so an invalid slot or a null session is
// simply not local.
bool Session_IsMemberLocalUser(const SessionData* session, int slot) {
  return IsSlot(session, slot) && Live_IsLocalXuid(session->members[slot].playerId);
}

bool Session_IsMemberFriend(const SessionData* session, int slot) {
  return IsSlot(session, slot) && QZSteam_HasFriend(session->members[slot].playerId);
}

void Session_MuteMember(SessionData* session, int slot) {
  if (IsSlot(session, slot)) session->members[slot].muted = 1;
}

void Session_UnmuteMember(SessionData* session, int slot) {
  if (IsSlot(session, slot)) session->members[slot].muted = 0;
}
