#pragma once
// Talking members for interface tests: a slot's last voice frame counts as played a minute
// ahead, so the member talks however long the test takes (times compare by signed difference).

#include <cstdint>

#include "core/platform/sys_time.h"
#include "online/party/voice_capture.h"

namespace q7test {

inline void SetMemberTalking(int slot, bool talking) {
  Voice_SetLastVoiceTimeForTest(slot, talking ? Sys_GetTimeMs() + 60000u : 0u);
}

}  // namespace q7test
