#include "online/party/party_voice.h"

#include <cstdio>


namespace {
struct VoiceStandIn {
  SessionVoiceForTest members[SESSION_VOICE_SLOTS];
};
VoiceStandIn s_voice;

SessionVoiceForTest* Member(int slot) {
  return slot >= 0 && slot < SESSION_VOICE_SLOTS ? &s_voice.members[slot] : nullptr;
}
}  // namespace

// Not built yet: one voice state per slot for every session (a test sets it); nobody talks or
// is muted, every mute may be changed.
bool Session_IsMemberMuted(const SessionData*, int slot) { return Member(slot) && Member(slot)->muted; }
bool Session_IsMemberTalking(const SessionData*, int slot) { return Member(slot) && Member(slot)->talking; }
bool Voice_CanChangeMute(const SessionData*, int slot) { return Member(slot) && !Member(slot)->locked; }
void Session_MuteMember(SessionData*, int slot) {
  if (SessionVoiceForTest* m = Member(slot)) m->muted = true;
}
void Session_UnmuteMember(SessionData*, int slot) {
  if (SessionVoiceForTest* m = Member(slot)) m->muted = false;
}
bool Session_IsMemberLocalUser(const SessionData*, int slot) { return Member(slot) && Member(slot)->localUser; }
bool Session_IsMemberFriend(const SessionData*, int slot) { return Member(slot) && Member(slot)->isFriend; }

void Session_SetMemberVoiceForTest(int slot, const SessionVoiceForTest& voice) {
  if (SessionVoiceForTest* m = Member(slot)) *m = voice;
}
