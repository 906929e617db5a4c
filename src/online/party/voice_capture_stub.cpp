#include "online/party/voice_capture.h"

namespace {
bool s_localTalking;
}  // namespace

// Not built yet: no microphone is read; the player talks only when a test says so.
bool Voice_IsLocalTalking() { return s_localTalking; }
void Voice_SetLocalTalkingForTest(bool talking) { s_localTalking = talking; }
