#include "online/party/party_voice.h"

namespace {
struct VoiceStandIn {
  SessionVoiceForTest members[SESSION_VOICE_SLOTS];
};
VoiceStandIn s_voice;

SessionVoiceForTest* Member(int slot) {
  return slot >= 0 && slot < SESSION_VOICE_SLOTS ? &s_voice.members[slot] : nullptr;
}
}  // namespace

// Not built yet: whether a slot holds a friend of the local player (a test sets it).
bool Session_IsMemberFriend(const SessionData*, int slot) { return Member(slot) && Member(slot)->isFriend; }

void Session_SetMemberVoiceForTest(int slot, const SessionVoiceForTest& voice) {
  if (SessionVoiceForTest* m = Member(slot)) *m = voice;
}
