/*
 * Keeps a match-ended flag and an optional hook, called after the flag is set.
 */
#include "server/sv_match_end.h"

std::atomic<uint8_t> MatchEndedFlag{0};

namespace {
void (*s_matchEndHook)() = nullptr;
}  // namespace

void SV_MatchEnd() {
  MatchEndedFlag = 1;
  if (s_matchEndHook) s_matchEndHook();
}

void SV_ClearMatchEnded() { MatchEndedFlag = 0; }
void SV_SetMatchEndHook(void (*hook)()) { s_matchEndHook = hook; }
