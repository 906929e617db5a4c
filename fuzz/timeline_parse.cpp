// Timeline texts of a downloaded settings file: parsed into a timeline and looked up at every
// step, and all five settings parsed together (a failure restores the defaults).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config/dvar.h"
#include "online/party/matchmaking_timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Matchmaking_RegisterTimelineSettings();
    ready = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  MatchmakingTimeline t{};
  if (Matchmaking_ParseTimeline(text.c_str(), 0, 255, &t) &&
      (t.count < 0 || t.count > MATCHMAKING_TIMELINE_STEPS)) {
    __builtin_trap();
  }
  Dvar_SetStringByHash(Dvar_HashName("mm_ping_timeline_0"), "mm_ping_timeline_0", text.c_str());
  Dvar_SetStringByHash(Dvar_HashName("mm_skill_factor_timeline"), "mm_skill_factor_timeline", text.c_str());
  Matchmaking_ParseTimelines();
  for (int32_t s = -1; s < 64; s += 7) {
    const uint64_t key = Matchmaking_TimelineKey(0, s);
    Matchmaking_IndexPingTimeline(key);
    Matchmaking_EndOfPingTimeline(key);
    Matchmaking_IndexSkillTimeline(key);
    Matchmaking_GetTimelineMaxPing(key);
    Matchmaking_GetPingTimelineStep(key);
  }
  for (int n = -1; n <= MATCHMAKING_TIMELINE_STEPS; n++) Matchmaking_GetSkillTimelineStep(n);
  return 0;
}
