#include "online/party/matchmaking_search.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/platform/live_joinable.h"
#include "online/platform/server_acquire.h"

namespace {


MatchmakingGlobals s_mm;

uint32_t ServerAssignedHash() { return Dvar_HashName("mm_server_assigned"); }

int32_t NowMs() { return static_cast<int32_t>(Sys_GetTimeMs()); }

int IntDvar(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetInt(dvar) : fallback;
}


PartyData* LobbyParty() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
}  // namespace

MatchmakingGlobals* Matchmaking_GetGlobals() { return &s_mm; }

void Matchmaking_RegisterDvars() {
  Dvar_RegisterInt(MATCHMAKING_DVAR_RANDOM_DELAY, "mm_search_random_delay", 1000, 0, 60000, 0);
  Dvar_RegisterBool(ServerAssignedHash(), "mm_server_assigned", false, 0);
}

void Matchmaking_ResetForTest() {
  memset(&s_mm, 0, sizeof(s_mm));
  Matchmaking_ResetTelemetry();
  Matchmaking_ResetTimelines();
  Matchmaking_ResetStateForTest();
  memset(Matchmaking_GetSkillState(), 0, sizeof(MatchmakingSkillGlobals));
}

void Matchmaking_ClearSearch() {
  memset(s_mm.results, 0, sizeof(s_mm.results));
  s_mm.resultCount = 0;
  s_mm.searchActive = false;
  s_mm.searchStartTime = s_mm.searchEndTime = s_mm.searchRandomDelay = 0;
}

void Matchmaking_ClearQos() {
  s_mm.qosActive = false;
  s_mm.qosStartTime = s_mm.qosEndTime = s_mm.qosResultCount = 0;
}

void Matchmaking_StartSearch(int controller) {
  memset(s_mm.results, 0, sizeof(s_mm.results));
  s_mm.resultCount = 0;
  s_mm.searchActive = true;
  s_mm.searchStartTime = NowMs();
  s_mm.searchEndTime = 0;
  const int maxDelay = IntDvar(MATCHMAKING_DVAR_RANDOM_DELAY, 1000);
  s_mm.searchRandomDelay = static_cast<int32_t>(Math_RandomFloatRange(0.0f, static_cast<float>(maxDelay)));
  Matchmaking_StartLobbySearch(controller, Party_GetPlaylist(LobbyParty()), Matchmaking_GetLobbySkill(),
                               Matchmaking_GetSkillState()->skillBackoff);
}

void Matchmaking_CancelSearch() {
  if (!s_mm.searchActive) return;
  Matchmaking_CancelLobbySearch();
  s_mm.searchEndTime = NowMs();
  s_mm.searchActive = false;
}

void Matchmaking_StartQos(int controller) {
  s_mm.qosActive = true;
  s_mm.qosStartTime = NowMs();
  s_mm.qosEndTime = 0;
  s_mm.qosResultCount = 0;
  // Probes go to the best hosts first.
  MatchmakingSearchResult* r = s_mm.results;
  for (int i = 1; i < s_mm.resultCount; i++) {
    const MatchmakingSearchResult moving = r[i];
    int j = i;
    for (; j > 0 && r[j - 1].ping > moving.ping; j--) r[j] = r[j - 1];
    r[j] = moving;
  }
  Matchmaking_StartQosProbes(controller, s_mm.resultCount);
}

void Matchmaking_CancelQos() {
  if (!s_mm.qosActive) return;
  Matchmaking_StopQosProbes();
  s_mm.qosActive = false;
  s_mm.qosEndTime = NowMs();
  s_mm.qosResultCount = 0;
}

int Matchmaking_TakeNextJoinCandidate() {
  int best = -1;
  for (int i = 0; i < s_mm.resultCount && i < MATCHMAKING_MAX_SEARCH_RESULTS; i++) {
    const MatchmakingSearchResult& r = s_mm.results[i];
    if (r.state != 1 && r.state != 2) continue;
    if (best < 0 || r.ping < s_mm.results[best].ping) best = i;
  }
  if (best >= 0) s_mm.results[best].state = 0;
  return best;
}

void Matchmaking_AssignServer(int controller, uint16_t server) {
  Party_SetServerAssigned(LobbyParty(), true);
  s_mm.serverValue = server;
  if (Dvar* assigned = Dvar_FindByHash(ServerAssignedHash())) Dvar_SetBool(assigned, server != 0);
  Live_SetJoinable(controller, true, "server assigned");
}

bool Matchmaking_ServerAssignedFlag() { return Dvar_GetBoolByHash(ServerAssignedHash()); }

void Matchmaking_ClearServer(int controller) {
  ServerAcquire_Reset();
  if (Party_HasServerAssigned()) Party_SetServerAssigned(LobbyParty(), false);
  Live_SetJoinable(controller, false, "server cleared");
}
