#pragma once
// The local end of voice chat as the rest of the engine asks it: whether the local player is
// talking now.

// The talk button is held (push-to-talk), or the microphone's level peak is above its threshold.
bool Voice_IsLocalTalking();

// Tests: what the microphone reports.
void Voice_SetLocalTalkingForTest(bool talking);
