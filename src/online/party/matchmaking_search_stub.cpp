#include "online/party/matchmaking_search.h"

#include "online/platform/live_session.h"

// Not built yet: nothing probes over the network, no member has a skill, no data
// centre is forced, and the UI script's state is not read back.
// The lobby search is the session layer's matchmaking search.
void Matchmaking_StartLobbySearch(int controller, int playlist, int skill, uint32_t skillBackoff) {
  Session_StartMatchmakingSearch(controller, playlist, skill, skillBackoff);
}
void Matchmaking_CancelLobbySearch() {}
void Matchmaking_StartQosProbes(int, int) {}
bool Matchmaking_UsesSkillRanges() { return false; }
int Matchmaking_GetMemberSkills(const PartyData*, int16_t*, int) { return 0; }
uint8_t Matchmaking_ComputeAdvertBucket() { return 0; }
bool Matchmaking_MigrationSkipsAdvertDraw() { return false; }
bool Matchmaking_GetForcedDataCenter(uint16_t*) { return false; }
bool Matchmaking_GetScriptState(int*, int*) { return false; }

// Not built yet: the search's skill window, the backoff either side of the lobby's skill.
void Matchmaking_GetSkillRange(int* low, int* high) {
  const MatchmakingGlobals* mm = Matchmaking_GetGlobals();
  const int64_t skill = mm->lobbySkill;
  const int64_t backoff = mm->skillBackoff == MATCHMAKING_SKILL_LIMIT_OFF ? MATCHMAKING_MAX_SKILL : mm->skillBackoff;
  *low = static_cast<int>(skill - backoff < 0 ? 0 : skill - backoff);
  *high = static_cast<int>(skill + backoff > MATCHMAKING_MAX_SKILL ? MATCHMAKING_MAX_SKILL : skill + backoff);
}

namespace {
const char* s_sessionSearchEndReason = nullptr;
}  // namespace

// Not built yet: no matchmaking service answers, so a search holds no remote task and fails at
// its first poll.
void MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query(OnlineTask*, uint32_t, uint32_t, const uint16_t*, int, int) {}
void Matchmaking_StartSessionSearch(OnlineTask*, int, int, uint32_t) {}
void Matchmaking_OnSessionSearchResults(const OnlineTask*) { s_sessionSearchEndReason = nullptr; }
void Matchmaking_OnSessionSearchEnded(const char* reason) { s_sessionSearchEndReason = reason; }
const char* Matchmaking_GetSessionSearchEndReason() { return s_sessionSearchEndReason; }
